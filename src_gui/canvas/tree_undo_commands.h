#pragma once

#include <QtNodes/internal/definitions.h>

#include <QJsonObject>
#include <QString>
#include <QUndoCommand>

#include <memory>
#include <vector>

class QJsonDocument;

namespace QtNodes {

class BehaviorTreeInstanceGraphModel;

/// The kinds of tree-level undo step.
enum UndoType {
    ADD_NODE = 0,
    REMOVE_SELECTION = 1,
    REORDER = 2,
    EDIT_NODE = 3,
    ADD_CONNECTION = 4,
    REMOVE_CONNECTION = 5,
    MOVE_NODE = 6,
};

/// Merge ids of the steps that fold into their predecessor; every other step answers -1.
enum TreeUndoMergeId {
    ReorderMergeId = 1,
    MoveMergeId = 2,
};

/** The fixed text of a kind of step, as the undo and redo actions show it. */
QString UndoText(UndoType type);

/// What differs between two full-canvas snapshots: the node objects that are not the same in
/// both (or are in one only) and the connections that are in one only. Undo and redo of a step
/// touch only these; the documents must outlive the delta.
struct SnapshotDelta
{
    struct Node
    {
        NodeId id = InvalidNodeId;
        int firstIndex = -1; ///< place in the first document's node array; -1: absent
        int secondIndex = -1;
        QJsonObject first;
        QJsonObject second;
    };
    struct Link
    {
        ConnectionId id;
        bool inFirst = false;
        bool inSecond = false;
    };

    const QJsonDocument* first = nullptr;
    const QJsonDocument* second = nullptr;
    bool sameLayout = true; ///< both documents were saved in the same port layout
    std::vector<Node> nodes; ///< by id
    std::vector<Link> connections; ///< in connection order

    /** The delta of two snapshots; null when either is missing. */
    static std::shared_ptr<const SnapshotDelta> between(
        const std::shared_ptr<QJsonDocument>& first, const std::shared_ptr<QJsonDocument>& second);
};

/// One step of a canvas's history: the full-canvas snapshots before and after an edit. Undo and
/// redo bring the canvas to one of them; the documents are shared and never modified.
class UndoadbleCommand : public QUndoCommand
{
public:
    UndoadbleCommand(BehaviorTreeInstanceGraphModel* model,
        const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
        QUndoCommand* parent = nullptr);
    ~UndoadbleCommand() override;

    void undo() override;
    void redo() override;
    /** The step's fixed text. */
    virtual QString text() const = 0;

protected:
    BehaviorTreeInstanceGraphModel* _graphModel = nullptr; // not owned
    std::shared_ptr<QJsonDocument> _current;
    std::shared_ptr<QJsonDocument> _previous;
    /** Taken when the step is made and whenever `_current` changes by a merge. */
    std::shared_ptr<const SnapshotDelta> _delta;
    bool _initialized = false; // the first redo is the edit itself, already on the canvas
};

/// A node was added (dropped, pasted or inserted).
class AddCommand : public UndoadbleCommand
{
public:
    AddCommand(BehaviorTreeInstanceGraphModel* model, NodeId nodeId,
        const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
        QUndoCommand* parent = nullptr);
    QString text() const override;

private:
    NodeId _nodeId = InvalidNodeId;
};

/// A node's content was edited in its widget, its dialog or by a model change.
class EditCommand : public UndoadbleCommand
{
public:
    EditCommand(BehaviorTreeInstanceGraphModel* model, NodeId nodeId,
        const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
        QUndoCommand* parent = nullptr);
    QString text() const override;

private:
    NodeId _nodeId = InvalidNodeId;
};

/// A deletion or a connection change; carries the text of its kind.
class SimpleCommand : public UndoadbleCommand
{
public:
    SimpleCommand(BehaviorTreeInstanceGraphModel* model, const QString& text,
        const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
        QUndoCommand* parent = nullptr);
    QString text() const override;

private:
    QString _text;
};

/// A rearrangement; consecutive ones fold into one step, which vanishes when it ends where it
/// began.
class ReorderCommand : public UndoadbleCommand
{
public:
    ReorderCommand(BehaviorTreeInstanceGraphModel* model,
        const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
        QUndoCommand* parent = nullptr);
    QString text() const override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;
};

/// A node dragged to a new place; consecutive drags of the same node fold into one step.
class MoveCommand : public UndoadbleCommand
{
public:
    MoveCommand(BehaviorTreeInstanceGraphModel* model, NodeId nodeId,
        const std::shared_ptr<QJsonDocument>& before, const std::shared_ptr<QJsonDocument>& current,
        QUndoCommand* parent = nullptr);
    QString text() const override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    NodeId _nodeId = InvalidNodeId;
};

} // namespace QtNodes
