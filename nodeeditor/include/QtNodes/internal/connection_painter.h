#pragma once

#include <QPainterPath>

class QPainter;

namespace QtNodes {

class ConnectionGraphicsObject;

/** Draws connection items and gives them their hit-test band. Stateless. */
class ConnectionPainter
{
public:
    /** Draws halo, sketch or line, and the two end circles, in item coordinates. */
    static void paint(QPainter* painter, const ConnectionGraphicsObject& connection);

    /** A band 10 units wide around a 20-segment polyline of the curve. */
    static QPainterPath getPainterStroke(const ConnectionGraphicsObject& connection);
};

} // namespace QtNodes
