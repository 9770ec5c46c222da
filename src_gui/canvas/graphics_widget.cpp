/*
 * Runs the canvas of one tree: it builds the graph model, a scene on that model and a view on that
 * scene, then routes signals between them and on to the widget's own listeners. Loading a tree
 * happens with write-back, undo, the item index and widget builds suspended, so that filling the
 * canvas does not count as an edit. Later changes go through the model, while the view's smallest
 * scale is lowered as the drawing grows. The view's transform and scene rectangle are saved when
 * it hides and put back when it shows again.
 */
#include "canvas/graphics_widget.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/node_widget.h"
#include "canvas/view_controller.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>
#include <QtNodes/internal/style_collection.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QUndoStack>

#include <algorithm>

using QtNodes::BehaviorTreeInstanceGraphModel;
using QtNodes::NodeRole;

GraphicsWidget::GraphicsWidget(
    ProjectData* instances, ViewController* viewController, QWidget* parent)
    : QWidget(parent)
{
    // The scene takes the model by reference and the view takes the scene, which fixes this order
    // of creation.
    _graphModel = new BehaviorTreeInstanceGraphModel(instances, viewController);
    _scene = new QtNodes::DropGraphicsScene(*_graphModel, nullptr);
    _view = new QtNodes::GraphicsView(_scene, this);
    // Lets eventFilter see the view's show, hide and focus events.
    _view->installEventFilter(this);
    _view->setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(
        this, &GraphicsWidget::insertNodeRequested, this, &GraphicsWidget::onInsertNodeRequested);

    // Needs both the model's undo stack and the view, so it cannot move above their creation.
    createActions(viewController->modeFlags());

    _view->setMinimumSize(200, 200);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);

    wireScene();
    onStyleUpdated();
}

GraphicsWidget::~GraphicsWidget()
{
    // The scene and its items hold the model by reference but never touch it when they go.
    delete _graphModel;
    // Detached first, the view is not told of every item that goes with the scene.
    _view->setScene(nullptr);
    delete _scene;
    // The view is also a child of this widget; deleting it here takes it off the parent's list, so
    // the base destructor does not delete it again.
    delete _view;
}

// Undo, redo and reorder exist only under the UndoRedo flag. Without it their pointers stay null,
// so callers of undoAction() and redoAction() must expect null. Unlike reorder and save image,
// undo and redo are not added to the view here.
void GraphicsWidget::createActions(const ModeFlags& flags)
{
    if (flags.testFlag(CopyPaste))
        createClipboardActions();
    if (flags.testFlag(UndoRedo)) {
        _undoAction = _graphModel->undoStack().createUndoAction(this);
        _undoAction->setShortcut(QKeySequence::Undo);
        _undoAction->setIcon(QIcon(":/resources/icons_svg/undo.svg"));
        _redoAction = _graphModel->undoStack().createRedoAction(this);
        _redoAction->setShortcut(QKeySequence::Redo);
        _redoAction->setIcon(QIcon(":/resources/icons_svg/redo.svg"));

        _reorderAction = new QAction(tr("&Reorder"), this);
        _reorderAction->setIcon(QIcon(":/resources/icons_svg/magic-wand.svg"));
        connect(_reorderAction, &QAction::triggered, this, [this] { reorder(true); });
        _view->addAction(_reorderAction);
    }
    _saveImageAction = new QAction(tr("&Save Image"), this);
    _saveImageAction->setIcon(QIcon(":/resources/icons_svg/camera.svg"));
    _saveImageAction->setToolTip(tr("Save the current tree as either SVG, PNG or JPG"));
    connect(_saveImageAction, &QAction::triggered, this, &GraphicsWidget::saveImage);
    _view->addAction(_saveImageAction);
}

void GraphicsWidget::wireScene()
{
    connect(_scene, &QtNodes::BasicGraphicsScene::nodeContextMenu, this,
        &GraphicsWidget::onNodeContextMenu);
    connect(_scene, &QtNodes::BasicGraphicsScene::connectionContextMenu, this,
        &GraphicsWidget::onConnectionContextMenu);
    // An id for which the model has no info is ignored.
    connect(_scene, &QtNodes::BasicGraphicsScene::nodeSelected, this, [this](QtNodes::NodeId id) {
        if (const auto* info = _graphModel->getNodeInfo(id))
            info->widget->setFocus(Qt::OtherFocusReason);
    });
    connect(_view, &QtNodes::GraphicsView::voidPressed, _graphModel,
        &BehaviorTreeInstanceGraphModel::clearPortsHighlight);
    connect(_graphModel, &BehaviorTreeInstanceGraphModel::selectNodeRequested, _scene,
        &QtNodes::BasicGraphicsScene::selectNode);
    connect(_scene, &QtNodes::BasicGraphicsScene::nodeInsertRequested, this,
        [this](QPointF scenePos, QtNodes::NodeId outNodeId) {
            const QPoint global = _view->mapToGlobal(_view->mapFromScene(scenePos));
            emit insertNodePopupRequested(loadedTree(), global, outNodeId);
        });
    // Queued, so the bounds are measured from the event loop once the handlers of the move have
    // returned, not in the middle of them.
    connect(
        _scene, &QtNodes::BasicGraphicsScene::nodeMoved, this, [this] { updateZoomRange(); },
        Qt::QueuedConnection);
    connect(_graphModel, &BehaviorTreeInstanceGraphModel::openSubtree, this,
        &GraphicsWidget::openSubtreeRequested);
    connect(_graphModel, &BehaviorTreeInstanceGraphModel::showCompleter, this,
        &GraphicsWidget::onShowCompleter);
}

TreeID GraphicsWidget::loadedTree() const
{
    return _graphModel->loadedTree();
}

void GraphicsWidget::loadFromTree(const TreeID& treeId)
{
    // Switched off before the scene is cleared, so that neither the clearing nor the new nodes are
    // written back to the store or recorded as undo steps.
    _graphModel->setTreeSyncEnabled(false);
    _graphModel->setUndoStackEnabled(false);
    _scene->clearScene();
    // The load lets events through for its progress; its nodes are not laid out until its end.
    _scene->holdWidgetBuilds(true);
    _scene->holdItemIndex(true);
    _graphModel->initializeTree(treeId);
    // The holds are released in reverse order, and write-back and undo return last, when the whole
    // tree is in place.
    _scene->holdItemIndex(false);
    _scene->holdWidgetBuilds(false);
    _graphModel->setTreeSyncEnabled(true);
    _graphModel->setUndoStackEnabled(true);
}

void GraphicsWidget::onTreeIdModified(TreeID newId)
{
    _graphModel->modifyTreeId(newId);
}

// The extra factor is applied after the fit, so a value below 1 leaves a margin: 0.9 shrinks the
// fitted rectangle to nine tenths of its size.
void GraphicsWidget::fitRect(const QRectF& rect, double scale)
{
    _view->setSceneRect(rect);
    _view->fitInView(rect, Qt::KeepAspectRatio);
    _view->scale(scale, scale);
}

void GraphicsWidget::zoomHome()
{
    QRectF rect = _scene->itemsBoundingRect();
    // Pads the height by a fifth, with a floor of 300, so that a single small node is not blown up
    // to fill the view: 100 becomes 300 and 400 becomes 480. setHeight keeps the top edge, so the
    // room is added below.
    rect.setHeight(std::max(1.2 * rect.height(), 300.0));
    fitRect(rect, 0.9);
}

// Lowers the smallest allowed scale until the whole tree can take at most three quarters of the
// view's width and half its height; the range is not narrowed again. A view of 800 by 600 and a
// tree of 3000 by 1000 give 0.2 and 0.3, so 0.2 becomes the minimum if the present one is larger.
void GraphicsWidget::updateZoomRange()
{
    const QRectF bounds = _scene->itemsBoundingRect();
    // An empty scene has an empty rectangle, and the divisions below need both sides above zero.
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return;
    const double candidate
        = std::min(0.75 * _view->width() / bounds.width(), 0.5 * _view->height() / bounds.height());
    double minimum = 0;
    double maximum = 0;
    _view->getScaleRange(minimum, maximum);
    if (candidate < minimum)
        _view->setScaleRange(candidate, maximum);
}

void GraphicsWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateZoomRange();
}

void GraphicsWidget::reorder(bool saveUndo)
{
    {
        // The lock lasts for this inner block, so updateTree and saveUndoState run after it has
        // ended.
        QtNodes::FlagsLockHelper lock(_graphModel, true, true);
        _scene->holdItemIndex(true);
        _graphModel->autoArrangeNodes(_graphModel->getRootNodeId());
        _scene->holdItemIndex(false);
        zoomHome();
    }
    // Siblings that shared a coordinate now have an order; the store follows it at once.
    _graphModel->updateTree();
    if (saveUndo)
        _graphModel->saveUndoState(QtNodes::REORDER, QVariant());
}

void GraphicsWidget::setPortsLayout(QtNodes::PortLayout layout)
{
    // An unchanged layout skips the rebuild, but the view is still fitted again below.
    if (layout != _graphModel->portLayout()) {
        // The rebuild swaps the axes of every position first, which keeps every sibling order
        // under the new layout's axis, then re-places the nodes with the new geometry's sizes.
        _graphModel->setPortLayout(layout);
        _graphModel->reload(true);
    }
    zoomHome();
    updateZoomRange();
}

void GraphicsWidget::focusOnUID(sapla::UID uid)
{
    const auto nodeId = _graphModel->nodeIdWithUID(uid);
    if (!nodeId)
        return;
    const QPointF pos = _graphModel->nodeData(*nodeId, NodeRole::Position).toPointF();
    const QSizeF size = _graphModel->nodeData(*nodeId, NodeRole::Size).toSize().toSizeF();
    // Three times the node's size, with the node in the middle: 100 by 40 at (200, 100) gives the
    // rectangle from (100, 60) to (400, 180). The final scale of 0.7 zooms out a little more, to
    // show the surroundings.
    const QRectF rect(pos - QPointF(size.width(), size.height()), 3 * size);
    _view->setSceneRect(rect);
    _view->fitInView(rect, Qt::KeepAspectRatio);
    _view->centerOn(rect.center());
    _view->scale(0.7, 0.7);
}

QGraphicsProxyWidget* GraphicsWidget::addWidgetToScene(QWidget* widget)
{
    // Widget and proxy share one life: deleting either deletes the other. The scene can embed only
    // a widget that has no ordinary parent.
    QGraphicsProxyWidget* proxy = _scene->addWidget(widget);
    proxy->setZValue(50);
    proxy->hide();
    return proxy;
}

void GraphicsWidget::onStatusChange(const BT::NodeStatusMap& statusMap)
{
    _graphModel->setNodeStatus(statusMap);
}

void GraphicsWidget::onStyleUpdated()
{
    // The signal goes out in the model's name, so whatever listens there restyles itself; the
    // background belongs to the view and is set directly.
    emit _graphModel->styleUpdated();
    _view->setBackgroundBrush(QBrush(QtNodes::StyleCollection::flowViewStyle().BackgroundColor));
}

void GraphicsWidget::pushViewportState()
{
    _savedGraphicsViewState = GraphicsViewState { _view->transform(), _view->sceneRect() };
}

// Needs a saved state, which eventFilter checks before it calls. Clearing the state afterwards
// makes one hide serve one show.
void GraphicsWidget::popViewportState()
{
    // With false the saved matrix replaces the current one instead of being multiplied into it.
    _view->setTransform(_savedGraphicsViewState->transform, false);
    _view->setSceneRect(_savedGraphicsViewState->sceneRect);
    _savedGraphicsViewState.reset();
}

// Consumes the view's Hide, and its Show when a state is saved, so the view's own handling of
// these two is skipped. A Show with nothing saved passes through.
bool GraphicsWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view) {
        if (event->type() == QEvent::Hide) {
            pushViewportState();
            return true;
        }
        if (event->type() == QEvent::Show && _savedGraphicsViewState) {
            popViewportState();
            return true;
        }
    }
    // The type is tested first because the cast relies on it. Focus gained by keyboard or from
    // code is not reported.
    if (event->type() == QEvent::FocusIn
        && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
        emit focusRequested();
    return QWidget::eventFilter(watched, event);
}

void GraphicsWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // itemAt works in the view's coordinates, while the event carries this widget's.
    const QPoint point = _view->mapFrom(this, event->position().toPoint());
    if (_view->itemAt(point)) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    emit insertNodePopupRequested(loadedTree(), _view->mapToGlobal(point), QtNodes::InvalidNodeId);
}

void GraphicsWidget::onInsertNodeRequested(
    TreeID treeId, QString modelName, QPoint pos, QtNodes::NodeId outNodeId)
{
    // Every canvas hears the answer of the pop-up; only the one that asked acts.
    if (treeId != loadedTree())
        return;
    // The position is in screen coordinates; going from global to view to scene reverses the
    // mapping with which the pop-up was requested.
    const QPointF scenePos = _view->mapToScene(_view->mapFromGlobal(pos));
    _graphModel->dropNode(modelName, scenePos, outNodeId);
}

void GraphicsWidget::onShowCompleter(QCompleter* completer, QRect rect)
{
    // Comes first because it shows the popup and sets its geometry, which the lines below
    // override. Only the corner of `rect` is mapped from the scene; the width is used unscaled,
    // and the popup's own height is kept.
    completer->complete(QRect());
    QAbstractItemView* popup = completer->popup();
    QFont font = popup->font();
    font.setPointSize(14);
    popup->setFont(font);
    const QPoint topLeft = _view->mapToGlobal(_view->mapFromScene(rect.topLeft()));
    popup->setGeometry(topLeft.x(), topLeft.y(), rect.width(), popup->height());
}
