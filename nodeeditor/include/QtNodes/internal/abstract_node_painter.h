#pragma once

class QPainter;

namespace QtNodes {

class NodeGraphicsObject;

/** Draws one node item; the scene owns one painter shared by all its node items. */
class AbstractNodePainter
{
public:
    virtual ~AbstractNodePainter() = default;

    /** Draws the node of `ngo` in the item's local coordinates. */
    virtual void paint(QPainter* painter, NodeGraphicsObject& ngo) const = 0;
};

} // namespace QtNodes
