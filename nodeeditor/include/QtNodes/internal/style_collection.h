#pragma once

#include "connection_style.h"
#include "graphics_view_style.h"
#include "node_style.h"

namespace QtNodes {

/** The process-wide current style records, filled from the built-in document on first use. */
class StyleCollection
{
public:
    /** The current global node style; the reference stays valid across setNodeStyle. */
    static const NodeStyle& nodeStyle();
    /** The current global connection style. */
    static const ConnectionStyle& connectionStyle();
    /** The current global canvas style. */
    static const GraphicsViewStyle& flowViewStyle();

    /** Copies every field into the held record. */
    static void setNodeStyle(NodeStyle nodeStyle);
    static void setConnectionStyle(ConnectionStyle connectionStyle);
    static void setGraphicsViewStyle(GraphicsViewStyle flowViewStyle);

    /** Sets all three records from one style document, but only when it parses as an object
        with the members "NodeStyle", "ConnectionStyle" and "GraphicsViewStyle", each an object.
        Otherwise nothing changes and the text of what is wrong is returned (empty on success). */
    static QString applyStyleDocument(const QByteArray& document);

    StyleCollection(const StyleCollection&) = delete;
    StyleCollection& operator=(const StyleCollection&) = delete;

private:
    StyleCollection() = default;
    static StyleCollection& instance();

    NodeStyle _nodeStyle;
    ConnectionStyle _connectionStyle;
    GraphicsViewStyle _flowViewStyle;
};

} // namespace QtNodes
