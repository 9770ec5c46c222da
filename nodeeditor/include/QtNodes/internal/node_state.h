/*
 * Keeps the flags, the press position and the draft reference of one node item between its events;
 * the inline setters only store, so a caller that wants the change to show must ask for the
 * repaint itself.
 */
#pragma once

#include <QPointF>
#include <QPointer>

namespace QtNodes {

class NodeGraphicsObject;
class ConnectionGraphicsObject;

/** Interaction state of one node item. */
class NodeState
{
public:
    explicit NodeState(NodeGraphicsObject& ngo);

    bool hovered() const { return _hovered; }
    void setHovered(bool hovered) { _hovered = hovered; }

    bool locked() const { return _locked; }
    void setLocked(bool locked) { _locked = locked; }

    bool isRoot() const { return _root; }
    void setRoot(bool root) { _root = root; }

    bool resizing() const { return _resizing; }
    void setResizing(bool resizing) { _resizing = resizing; }

    QPointF pressedPos() const { return _pressedPos; }
    void setPressedPos(const QPointF& pos) { _pressedPos = pos; }

    /** The draft connection now over the node, or null once that item is gone. */
    ConnectionGraphicsObject* connectionForReaction() const;
    void storeConnectionForReaction(const ConnectionGraphicsObject* cgo);
    void resetConnectionForReaction();

private:
    NodeGraphicsObject& _ngo;
    bool _hovered = false;
    bool _locked = false;
    bool _root = false;
    bool _resizing = false;
    QPointF _pressedPos;
    // A guarded pointer, which Qt sets to null when the connection item is destroyed, so a draft
    // freed later from the event loop leaves no dangling address here.
    QPointer<ConnectionGraphicsObject> _connectionForReaction;
};

} // namespace QtNodes
