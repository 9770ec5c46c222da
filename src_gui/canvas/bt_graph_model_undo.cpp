// Tree-level undo of the graph model: every recorded edit becomes one step holding the snapshots
// before and after it.
#include "canvas/behavior_tree_instance_graph_model.h"

#include "canvas/node_widget.h"
#include "canvas/tree_undo_commands.h"

#include <memory>

namespace QtNodes {

void BehaviorTreeInstanceGraphModel::saveUndoState(UndoType type, QVariant data)
{
    if (!_undo_stack_enabled)
        return;
    auto after = std::make_shared<QJsonDocument>(saveCurrentState());
    const std::shared_ptr<QJsonDocument> before = _currentState;
    const NodeId nodeId = data.toUInt();

    QUndoCommand* command = nullptr;
    switch (type) {
    case ADD_NODE:
        command = new AddCommand(this, nodeId, before, after);
        break;
    case EDIT_NODE:
        command = new EditCommand(this, nodeId, before, after);
        break;
    case MOVE_NODE:
        command = new MoveCommand(this, nodeId, before, after);
        break;
    case REMOVE_SELECTION:
    case ADD_CONNECTION:
    case REMOVE_CONNECTION:
        command = new SimpleCommand(this, UndoText(type), before, after);
        break;
    case REORDER:
        // A rearrangement that moved nothing is no step.
        if (before && *after == *before)
            return;
        command = new ReorderCommand(this, before, after);
        break;
    default:
        return;
    }
    // The commands set their text once, from their kind; push runs the first redo, which only
    // marks the command as done, and may fold it into the step below.
    _undoStack.push(command);
    _currentState = after;
}

void BehaviorTreeInstanceGraphModel::onNodeInstanceUpdated(NodeId nodeId)
{
    NodeInfo* info = findInfo(nodeId);
    if (!info)
        return;
    refreshWidget(nodeId, *info);
    commitNodeEdit(nodeId);
}

void BehaviorTreeInstanceGraphModel::commitNodeEdit(NodeId nodeId)
{
    // The write-back that the widget queues at each keystroke runs before the value is committed
    // and finds nothing new: the committed value is written back here, or it never reaches the
    // file.
    emit nodeUpdated(nodeId);
    updateTree();
    saveUndoState(EDIT_NODE, nodeId);
}

} // namespace QtNodes
