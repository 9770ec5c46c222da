/*
 * Implements undo steps that restore whole document snapshots instead of reversing single edits.
 * Each step holds the state before and after plus a delta between them, and undo and redo hand one
 * of the states with that delta to the graph model's loadState. Steps are created after the edit
 * is done, so the first redo changes nothing. Reorder and move steps can also absorb a following
 * step of their kind, keeping the first "before" and taking the latest "after".
 */
#include "canvas/tree_undo_commands.h"

#include "canvas/behavior_tree_instance_graph_model.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace QtNodes {

QString UndoText(UndoType type)
{
    switch (type) {
    case ADD_NODE:
        return QCoreApplication::translate("UndoCommand", "Add node");
    case REMOVE_SELECTION:
        return QCoreApplication::translate("UndoCommand", "Delete selection");
    case REORDER:
        return QCoreApplication::translate("UndoCommand", "Reorder");
    case EDIT_NODE:
        return QCoreApplication::translate("UndoCommand", "Edit node");
    case ADD_CONNECTION:
        return QCoreApplication::translate("UndoCommand", "Connecting nodes");
    case REMOVE_CONNECTION:
        return QCoreApplication::translate("UndoCommand", "Disconnecting nodes");
    case MOVE_NODE:
        return QCoreApplication::translate("UndoCommand", "Move node");
    }
    // Reached only by a value outside the cases above; the step then has an empty text.
    return {};
}

UndoadbleCommand::UndoadbleCommand(BehaviorTreeInstanceGraphModel* model,
    const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
    QUndoCommand* parent)
    : QUndoCommand(parent)
    , _graphModel(model)
    , _current(current)
    , _previous(before)
    , _delta(SnapshotDelta::between(before, current))
{
    // A step is made for the edit just done: the canvas shows `current`.
    if (_graphModel)
        _graphModel->snapshotTaken();
}

UndoadbleCommand::~UndoadbleCommand() = default;

void UndoadbleCommand::undo()
{
    _graphModel->loadState(_previous, _delta.get());
}

// QUndoStack::push calls redo at once, but the canvas already shows the edit. The first call
// therefore only sets the flag, and later calls load the state.
void UndoadbleCommand::redo()
{
    if (_initialized)
        _graphModel->loadState(_current, _delta.get());
    _initialized = true;
}

AddCommand::AddCommand(BehaviorTreeInstanceGraphModel* model, NodeId nodeId,
    const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
    QUndoCommand* parent)
    : UndoadbleCommand(model, before, current, parent)
    , _nodeId(nodeId)
{
    // QUndoCommand::text() is not virtual, so the undo stack sees only what setText stored. The
    // other commands do the same.
    setText(text());
}

QString AddCommand::text() const
{
    return UndoText(ADD_NODE);
}

EditCommand::EditCommand(BehaviorTreeInstanceGraphModel* model, NodeId nodeId,
    const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
    QUndoCommand* parent)
    : UndoadbleCommand(model, before, current, parent)
    , _nodeId(nodeId)
{
    setText(text());
}

QString EditCommand::text() const
{
    return UndoText(EDIT_NODE);
}

SimpleCommand::SimpleCommand(BehaviorTreeInstanceGraphModel* model, const QString& text,
    const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
    QUndoCommand* parent)
    : UndoadbleCommand(model, before, current, parent)
    , _text(text)
{
    setText(_text);
}

QString SimpleCommand::text() const
{
    return _text;
}

ReorderCommand::ReorderCommand(BehaviorTreeInstanceGraphModel* model,
    const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
    QUndoCommand* parent)
    : UndoadbleCommand(model, before, current, parent)
{
    setText(text());
}

QString ReorderCommand::text() const
{
    return UndoText(REORDER);
}

// The stack tries to merge two neighbouring steps only when their ids are equal and not -1.
int ReorderCommand::id() const
{
    return ReorderMergeId;
}

// Turns A to B followed by B to C into A to C. The cast relies on the stack offering only commands
// with the same id. The delta is computed again because the old one led to B.
bool ReorderCommand::mergeWith(const QUndoCommand* other)
{
    const auto* reorder = static_cast<const ReorderCommand*>(other);
    _current = reorder->_current;
    _delta = SnapshotDelta::between(_previous, _current);
    // A series of rearrangements that ends where it began leaves no step behind.
    if (_previous && _current && *_previous == *_current)
        setObsolete(true);
    return true;
}

MoveCommand::MoveCommand(BehaviorTreeInstanceGraphModel* model, NodeId nodeId,
    const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
    QUndoCommand* parent)
    : UndoadbleCommand(model, before, current, parent)
    , _nodeId(nodeId)
{
    setText(text());
}

QString MoveCommand::text() const
{
    return UndoText(MOVE_NODE);
}

int MoveCommand::id() const
{
    return MoveMergeId;
}

// Joins successive moves of one node in one model into a single step. Returning false for another
// node or model keeps the moves as separate steps. Unlike a reorder, a move that ends where it
// began stays on the stack.
bool MoveCommand::mergeWith(const QUndoCommand* other)
{
    const auto* move = static_cast<const MoveCommand*>(other);
    if (move->_graphModel != _graphModel || move->_nodeId != _nodeId)
        return false;
    _current = move->_current;
    _delta = SnapshotDelta::between(_previous, _current);
    return true;
}

} // namespace QtNodes
