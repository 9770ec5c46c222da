#include "widgets/node_models_popup.h"

#include "utils/filtermodel.h"
#include "widgets/nodes_tree_model.h"

#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItem>
#include <QTreeView>
#include <QWidgetAction>

namespace {

/// Shows one widget inside its menu without owning it. A default widget would belong to the
/// action, and so to the menu, while the pop-up owns that menu: each would delete the other.
class LentWidgetAction : public QWidgetAction
{
public:
    LentWidgetAction(QWidget* widget, QObject* parent)
        : QWidgetAction(parent)
        , _widget(widget)
    {
    }

protected:
    QWidget* createWidget(QWidget* parent) override
    {
        _widget->setParent(parent);
        return _widget;
    }
    void deleteWidget(QWidget* widget) override
    {
        widget->hide();
        widget->setParent(nullptr);
    }

private:
    QWidget* _widget;
};

// Room for the filter line and a dozen rows, whatever the list's own hint says.
constexpr QSize kPopupSize { 300, 420 };

} // namespace

NodeModelsPopup::NodeModelsPopup(NodesTreeModel* model, QWidget* parent)
    : NodeModelsWidget(model, parent)
{
    editorFrame()->hide();
    treeView()->setContextMenuPolicy(Qt::NoContextMenu);
    treeView()->setDragEnabled(false);
    resize(kPopupSize);
    setMinimumSize(kPopupSize);

    _scene_model_action = new LentWidgetAction(this, &_scene_model_menu);
    _scene_model_menu.addAction(_scene_model_action);

    connect(this, &NodeModelsPopup::nodeRequested, &_scene_model_menu, &QMenu::close);
    connect(treeView(), &QAbstractItemView::doubleClicked, this, &NodeModelsPopup::onDoubleClicked);
}

NodeModelsPopup::~NodeModelsPopup()
{
    // Takes the list out of its menu before the menu goes with the members.
    _scene_model_menu.removeAction(_scene_model_action);
}

void NodeModelsPopup::popup(TreeID treeId, QPoint pos, QtNodes::NodeId outNodeId)
{
    if (_scene_model_menu.isVisible())
        return; // one request at a time
    filterEdit()->clear();
    resetView();
    _requester_tree = std::move(treeId);
    _out_nodeId = outNodeId;
    _global_pos = pos;
    _scene_model_menu.exec(pos);
}

void NodeModelsPopup::keyPressEvent(QKeyEvent* event)
{
    // Only the keys the filter line and the list leave alone arrive here; every key stops here,
    // so that the hosting menu never acts on one.
    QTreeView* view = treeView();
    switch (event->key()) {
    case Qt::Key_Escape:
        _scene_model_menu.close();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QModelIndexList selected = view->selectionModel()->selectedIndexes();
        if (selected.size() == 1)
            requestNode(selected.front().data(Qt::DisplayRole).toString());
        else
            selectFirstItem();
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (filterEdit()->hasFocus()) {
            if (view->currentIndex().isValid())
                focus(view->currentIndex());
            else if (event->key() == Qt::Key_Down)
                selectFirstItem();
            else
                selectLastItem();
        } else if (view->hasFocus()) {
            // The list passes the arrows on only at its first or last row.
            resetView();
        }
        break;
    default:
        break;
    }
}

void NodeModelsPopup::selectFirstItem()
{
    treeView()->clearSelection();
    for (int row = 0; row < _proxy->rowCount(); ++row) {
        const QModelIndex category = _proxy->index(row, 0);
        if (_proxy->rowCount(category) > 0) {
            selectItem(_proxy->index(0, 0, category));
            return;
        }
    }
}

void NodeModelsPopup::selectLastItem()
{
    treeView()->clearSelection();
    for (int row = _proxy->rowCount() - 1; row >= 0; --row) {
        const QModelIndex category = _proxy->index(row, 0);
        if (const int children = _proxy->rowCount(category); children > 0) {
            selectItem(_proxy->index(children - 1, 0, category));
            return;
        }
    }
}

void NodeModelsPopup::selectItem(const QModelIndex& index)
{
    treeView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    focus(index);
}

void NodeModelsPopup::focus(const QModelIndex& index)
{
    treeView()->scrollTo(index);
    treeView()->setFocus(Qt::OtherFocusReason);
}

void NodeModelsPopup::resetView()
{
    QTreeView* view = treeView();
    view->clearSelection();
    // A row left current by the last opening would take the first arrow key from the filter.
    view->selectionModel()->clearCurrentIndex();
    if (_proxy->rowCount() > 0)
        view->scrollTo(_proxy->index(0, 0), QAbstractItemView::PositionAtTop);
    filterEdit()->setFocus(Qt::OtherFocusReason);
}

void NodeModelsPopup::requestNode(const QString& modelName)
{
    emit nodeRequested(_requester_tree, modelName, _global_pos, _out_nodeId);
}

void NodeModelsPopup::onDoubleClicked(const QModelIndex& index)
{
    const QStandardItem* item = _model->itemFromIndex(_proxy->mapToSource(index));
    const QString name = item ? item->data(NodesTreeModel::ModelNameID).toString() : QString();
    if (!name.isEmpty()) // category rows carry no model name
        requestNode(name);
}
