#pragma once

#include "definitions.h"

#include <QJsonObject>
#include <QPointF>
#include <QUndoCommand>

#include <unordered_set>

namespace QtNodes {

class BasicGraphicsScene;

/** Shifts the "position" of every node object of a fragment by `diff`. */
void offsetNodeGroup(QJsonObject& sceneJson, const QPointF& diff);

/** Creates a node of a type at a point; undo deletes it, redo restores it. */
class CreateCommand : public QUndoCommand
{
public:
    CreateCommand(BasicGraphicsScene* scene, QString name, const QPointF& mouseScenePos);
    void undo() override;
    void redo() override;

private:
    BasicGraphicsScene* _scene;
    NodeId _nodeId = InvalidNodeId;
    QJsonObject _sceneJson;
};

/** Deletes the selected nodes and connections, keeping them as a fragment for undo. */
class DeleteCommand : public QUndoCommand
{
public:
    explicit DeleteCommand(BasicGraphicsScene* scene);
    void undo() override;
    void redo() override;

private:
    BasicGraphicsScene* _scene;
    QJsonObject _sceneJson;
};

/** Puts the selection on the clipboard; never stays on the stack. */
class CopyCommand : public QUndoCommand
{
public:
    explicit CopyCommand(BasicGraphicsScene* scene);
};

/** Inserts the clipboard's fragment with new ids around a scene point. */
class PasteCommand : public QUndoCommand
{
public:
    PasteCommand(BasicGraphicsScene* scene, const QPointF& mouseScenePos);
    void undo() override;
    void redo() override;

    QJsonObject takeSceneJsonFromClipboard();
    /** Gives every node a fresh id and remaps the connections between them. */
    QJsonObject makeNewNodeIdsInScene(const QJsonObject& sceneJson);

private:
    BasicGraphicsScene* _scene;
    QPointF _mouseScenePos;
    QJsonObject _newSceneJson;
};

/** Adds a connection drawn by the user. */
class ConnectCommand : public QUndoCommand
{
public:
    ConnectCommand(BasicGraphicsScene* scene, ConnectionId connId);
    void undo() override;
    void redo() override;

private:
    BasicGraphicsScene* _scene;
    ConnectionId _connId;
};

/** Removes a connection detached by the user. */
class DisconnectCommand : public QUndoCommand
{
public:
    DisconnectCommand(BasicGraphicsScene* scene, ConnectionId connId);
    void undo() override;
    void redo() override;

private:
    BasicGraphicsScene* _scene;
    ConnectionId _connId;
};

/** Moves the selected nodes; consecutive moves of one selection merge. */
class MoveNodeCommand : public QUndoCommand
{
public:
    MoveNodeCommand(BasicGraphicsScene* scene, const QPointF& diff);
    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;

private:
    void moveBy(const QPointF& diff);

    BasicGraphicsScene* _scene;
    std::unordered_set<NodeId> _selectedNodes;
    QPointF _diff;
};

} // namespace QtNodes
