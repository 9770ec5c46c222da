/*
 * Ties a tree canvas to the edits made on it: moves, removals and connection changes reported by
 * the base scene become undo states in the graph model, and a model name dropped from a drag
 * becomes a new node there. For the menu of the empty canvas it lends out the view's own actions.
 * createSceneMenu fits their enabled state to the selection and the clipboard, and
 * cleanupSceneMenu has to follow it, to restore the shared actions and delete the menu.
 */
#include "canvas/drop_graphics_scene.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "widgets/nodes_tree_model.h"

#include <QtNodes/internal/graphics_view.h>

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGraphicsSceneDragDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace QtNodes {

namespace {

const QString kModelFormat = QString::fromLatin1(NodesTreeModel::ModelNameFormat);

// Goes by the end of the visible text, so "Delete Selection" passes and "&Copy" does not.
bool IsSelectionAction(const QAction* action)
{
    return action->text().endsWith(QLatin1String("Selection"));
}

// Translates in the context of GraphicsWidget, so the result equals what tr() gives inside that
// class and can be compared with the text of its actions.
QString CanvasText(const char* text)
{
    return QCoreApplication::translate("GraphicsWidget", text);
}

bool ClipboardHasNodes()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(QStringLiteral("nodedata"));
}

} // namespace

DropGraphicsScene::DropGraphicsScene(BehaviorTreeInstanceGraphModel& graphModel, QObject* parent)
    : BasicGraphicsScene(graphModel, parent)
    , _behaviorGraphModel(graphModel)
{
    auto* model = &_behaviorGraphModel;
    connect(this, &BasicGraphicsScene::nodeMoved, this, [model](NodeId nodeId, const QPointF&) {
        model->saveUndoState(MOVE_NODE, QVariant::fromValue(unsigned(nodeId)));
    });
    connect(this, &BasicGraphicsScene::selectionRemoved, this,
        [model] { model->saveUndoState(REMOVE_SELECTION, QVariant()); });
    connect(this, &BasicGraphicsScene::connectionAdded, this,
        [model] { model->saveUndoState(ADD_CONNECTION, QVariant()); });
    connect(this, &BasicGraphicsScene::connectionRemoved, this,
        [model] { model->saveUndoState(REMOVE_CONNECTION, QVariant()); });
}

void DropGraphicsScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(event->mimeData()->hasFormat(kModelFormat));
}

void DropGraphicsScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(event->mimeData()->hasFormat(kModelFormat));
}

void DropGraphicsScene::dragLeaveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(event->mimeData()->hasFormat(kModelFormat));
}

void DropGraphicsScene::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    // Without the DropNode flag the event is left as it came, neither accepted nor refused here.
    if (!_behaviorGraphModel.flags().testFlag(DropNode))
        return;
    const bool accepted = event->mimeData()->hasFormat(kModelFormat);
    event->setAccepted(accepted);
    if (!accepted)
        return;
    // An unknown name finds no model, and the model adds nothing.
    const QString modelName = QString::fromUtf8(event->mimeData()->data(kModelFormat));
    _behaviorGraphModel.dropNode(modelName, event->scenePos(), InvalidNodeId);
}

QMenu* DropGraphicsScene::createSceneMenu(QPointF scenePos)
{
    auto* menu = new QMenu();
    const bool anySelected = !selectedItems().isEmpty();
    const bool nodesSelected = !selectedNodes().empty();
    // Only views of the framework's own type lend their actions; with none of them the menu comes
    // back empty.
    for (QGraphicsView* view : views()) {
        if (!qobject_cast<GraphicsView*>(view))
            continue;
        for (QAction* action : view->actions()) {
            if (IsSelectionAction(action)) {
                action->setEnabled(anySelected);
            } else if (action->text() == CanvasText("&Copy")) {
                action->setEnabled(nodesSelected);
            } else if (action->text() == CanvasText("&Paste")) {
                action->setEnabled(ClipboardHasNodes());
                // The click position travels in the action's data, in scene coordinates, until
                // cleanupSceneMenu clears it.
                action->setData(scenePos);
            }
            // A menu does not take ownership of an action added this way, so deleting the menu
            // leaves the view's actions alive.
            menu->addAction(action);
        }
    }
    return menu;
}

void DropGraphicsScene::cleanupSceneMenu(QMenu* menu)
{
    if (!menu)
        return;
    // The actions are the view's: its shortcuts must work whatever the menu showed.
    for (QAction* action : menu->actions()) {
        if (IsSelectionAction(action) || action->text() == CanvasText("&Copy"))
            action->setEnabled(true);
        if (action->text() == CanvasText("&Paste")) {
            action->setEnabled(true);
            action->setData(QVariant());
        }
    }
    delete menu;
}

} // namespace QtNodes
