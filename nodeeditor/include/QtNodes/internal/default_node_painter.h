#pragma once

#include "abstract_node_painter.h"
#include "definitions.h"
#include "node_style.h"

namespace QtNodes {

/** The framework's node look: body, ports, caption, labels and resize handle. */
class DefaultNodePainter : public AbstractNodePainter
{
public:
    /** Runs the six drawing steps in order on the same painter state. */
    void paint(QPainter* painter, NodeGraphicsObject& ngo) const override;

    void drawNodeRect(QPainter* painter, NodeGraphicsObject& ngo) const;
    void drawConnectionPoints(QPainter* painter, NodeGraphicsObject& ngo) const;
    void drawFilledConnectionPoints(QPainter* painter, NodeGraphicsObject& ngo) const;
    void drawNodeCaption(QPainter* painter, NodeGraphicsObject& ngo) const;
    void drawEntryLabels(QPainter* painter, NodeGraphicsObject& ngo) const;
    void drawResizeRect(QPainter* painter, NodeGraphicsObject& ngo) const;

private:
    /** The node's style; read once per paint, as every step draws with the same one. */
    NodeStyle styleOf(const NodeGraphicsObject& ngo) const;
    /** The node's port count on one side; read once per paint too. */
    unsigned int portCountOf(const NodeGraphicsObject& ngo, PortType side) const;

    /// What every step of one paint reads alike, kept for the length of that paint.
    struct PaintData
    {
        const NodeStyle* style = nullptr;
        unsigned int inPorts = 0;
        unsigned int outPorts = 0;
    };
    mutable const PaintData* _paint = nullptr;
};

} // namespace QtNodes
