/*
 * Shows the shared node-model list as a filtered tree and turns clicks into requests for its host.
 * The view works on a proxy over the source model, so an index from the view has to go through
 * mapToSource() before its item can be looked up. The item's data roles then supply the model name
 * and the flags that decide which signal or menu entry applies. Nothing here edits the list:
 * changes made to the source model reach the view through the proxy, whose signals also keep new
 * rows expanded.
 */
#include "widgets/node_models_widget.h"

#include "ui_node_models_widget.h"
#include "utils/filtermodel.h"
#include "widgets/nodes_tree_model.h"

#include <QIcon>
#include <QMenu>
#include <QStandardItem>

namespace {

// Compared with the text of the category rows, so it has to match the name NodesTreeModel gives
// that row and must not be translated.
const QString kSubTree = QStringLiteral("SubTree");

} // namespace

NodeModelsWidget::NodeModelsWidget(NodesTreeModel* model, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::NodeModelsWidget)
    , _model(model)
{
    ui->setupUi(this);
    _proxy = new FilterModel(this);
    _proxy->setSourceModel(_model);
    ui->treeView->setModel(_proxy);
    ui->treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->treeView->expandAll();
    // Rows added later (the editor fills the list after construction) show expanded too: the
    // row they join and what they bring are expanded, not every row again at each one.
    connect(_proxy, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid())
                ui->treeView->expand(parent);
            // Both ends of the range are inclusive. Rows without children have nothing to expand
            // and are skipped.
            for (int row = first; row <= last; ++row) {
                const QModelIndex index = _proxy->index(row, 0, parent);
                if (_proxy->hasChildren(index))
                    ui->treeView->expandRecursively(index);
            }
        });
    connect(_proxy, &QAbstractItemModel::layoutChanged, ui->treeView, &QTreeView::expandAll);
}

NodeModelsWidget::~NodeModelsWidget()
{
    // The proxy goes while `ui` still exists, because the rowsInserted handler uses the form; the
    // view lets go of it first. The source model is shared and is not deleted here.
    ui->treeView->setModel(nullptr);
    delete _proxy;
    delete ui;
}

void NodeModelsWidget::setupEditConnections()
{
    // Until this runs, double-clicks and right-clicks send no request. A second call would double
    // each connection, and one click would then ask twice.
    connect(
        ui->treeView, &QWidget::customContextMenuRequested, this, &NodeModelsWidget::onCustomMenu);
    connect(ui->treeView, &QAbstractItemView::doubleClicked, this,
        &NodeModelsWidget::onTreeViewEditRequest);
    connect(ui->buttonImport, &QPushButton::clicked, this, &NodeModelsWidget::importModelRequested);
    // The button belongs to no category, so the type is empty; the context menu passes the
    // category's text instead.
    connect(ui->buttonCustomModel, &QPushButton::clicked, this,
        [this] { emit createCustomModelRequested(QString()); });
}

QFrame* NodeModelsWidget::editorFrame() const
{
    return ui->editorFrame;
}

QLineEdit* NodeModelsWidget::filterEdit() const
{
    return ui->leFilter;
}

QTreeView* NodeModelsWidget::treeView() const
{
    return ui->treeView;
}

std::set<QString> NodeModelsWidget::getExistingSubtrees() const
{
    std::set<QString> names;
    for (int row = 0; row < _model->rowCount(); ++row) {
        const QStandardItem* category = _model->item(row);
        if (category->text() != kSubTree)
            continue;
        for (int child = 0; child < category->rowCount(); ++child)
            names.insert(category->child(child)->text());
        break;
    }
    return names;
}

// setupUi() connects this slot by its name, so renaming it or the leFilter field cuts the
// connection without a compile error. The tree is expanded again so that hits in categories closed
// by hand show.
void NodeModelsWidget::on_leFilter_textChanged(const QString& text)
{
    _proxy->setFilter(text);
    ui->treeView->expandAll();
}

void NodeModelsWidget::onTreeViewEditRequest(const QModelIndex& index)
{
    const QStandardItem* item = _model->itemFromIndex(_proxy->mapToSource(index));
    if (!item)
        return;
    // Category rows carry no model name, so a double-click on one ends at the empty check.
    const QString name = item->data(NodesTreeModel::ModelNameID).toString();
    if (name.isEmpty())
        return;
    if (item->data(NodesTreeModel::ModelEditable).toBool())
        emit editModelRequested(name);
    else
        emit viewModelRequested(name);
}

void NodeModelsWidget::onCustomMenu(QPoint pos)
{
    // `pos` is in the viewport's coordinates, which indexAt() expects; for the same reason the
    // viewport, not this widget, maps it to the screen.
    const QModelIndex index = ui->treeView->indexAt(pos);
    if (!index.isValid())
        return;
    const QPoint globalPos = ui->treeView->viewport()->mapToGlobal(pos);
    const QStandardItem* item = _model->itemFromIndex(_proxy->mapToSource(index));
    if (!item)
        return;

    QMenu menu(this);
    if (index.parent().isValid()) {
        const QString name = item->data(NodesTreeModel::ModelNameID).toString();
        const bool editable = item->data(NodesTreeModel::ModelEditable).toBool();
        const bool builtin = item->data(NodesTreeModel::ModelBuiltin).toBool();
        const QString category = index.parent().data(Qt::DisplayRole).toString();
        // A built-in model can be duplicated but not removed. A SubTree entry allows neither,
        // which leaves it just Edit or View.
        const bool cloneAvailable = category != kSubTree;
        const bool removeAvailable = category != kSubTree && !builtin;

        if (editable) {
            menu.addAction(QIcon(":/resources/icons_svg/pencil-2.svg"), tr("Edit..."), this,
                [this, name] { emit editModelRequested(name); });
        } else {
            menu.addAction(tr("View..."), this, [this, name] { emit viewModelRequested(name); });
        }
        if (cloneAvailable) {
            menu.addAction(QIcon(":/resources/icons_svg/copy.svg"), tr("Duplicate..."), this,
                [this, name] { emit cloneModelRequested(name); });
        }
        if (removeAvailable) {
            menu.addSeparator();
            menu.addAction(QIcon(":/resources/icons_svg/delete_bin.svg"), tr("Remove"), this,
                [this, name] { emit removeModelRequested(name); });
        }
    } else {
        const QString text = item->text();
        if (text != kSubTree) {
            menu.addAction(QIcon(":/resources/icons_svg/note_add.svg"),
                tr("Add %1 Model").arg(text), this,
                [this, text] { emit createCustomModelRequested(text); });
        } else {
            menu.addAction(QIcon(":/resources/icons_svg/tree-delete.svg"), tr("Remove orphans"),
                this, [this] { emit removeSubtreeOrphansRequested(); });
        }
    }
    // The chosen entry's signal is emitted while exec() runs, and a listener may remove the item.
    // The actions therefore hold copies of the text they send, and `item` and `index` are not used
    // after this.
    menu.exec(globalPos);
}
