#pragma once

#include "abstract_graph_model.h"
#include "style_collection.h"

#include <QFontMetrics>
#include <QRectF>
#include <QWidget>

#include <algorithm>

// Rules shared by the two node layouts; everything is read from the model afresh.
namespace QtNodes::geometry {

inline unsigned int portCount(const AbstractGraphModel& model, NodeId nodeId, PortType portType)
{
    const NodeRole role = portType == PortType::In ? NodeRole::InPortCount : NodeRole::OutPortCount;
    return model.nodeData(nodeId, role).toUInt();
}

/** The port's caption when it is shown, else the name of its data type. */
inline QString portLabel(
    const AbstractGraphModel& model, NodeId nodeId, PortType portType, PortIndex index)
{
    if (model.portData(nodeId, portType, index, PortRole::CaptionVisible).toBool()) {
        return model.portData(nodeId, portType, index, PortRole::Caption).toString();
    }
    return model.portData(nodeId, portType, index, PortRole::DataType).value<NodeDataType>().name;
}

inline QRectF portTextRect(const AbstractGraphModel& model, const QFontMetrics& metrics,
    NodeId nodeId, PortType portType, PortIndex index)
{
    return QRectF(metrics.boundingRect(portLabel(model, nodeId, portType, index)));
}

inline unsigned int maxPortsTextAdvance(
    const AbstractGraphModel& model, const QFontMetrics& metrics, NodeId nodeId, PortType portType)
{
    unsigned int widest = 0;
    const unsigned int n = portCount(model, nodeId, portType);
    for (PortIndex i = 0; i < n; ++i) {
        const int advance = metrics.horizontalAdvance(portLabel(model, nodeId, portType, i));
        widest = std::max(widest, unsigned(std::max(advance, 0)));
    }
    return widest;
}

inline QRectF captionRect(
    const AbstractGraphModel& model, const QFontMetrics& boldMetrics, NodeId nodeId)
{
    if (!model.nodeData(nodeId, NodeRole::CaptionVisible).toBool()) {
        return QRectF(0, 0, 0, 0);
    }
    return QRectF(boldMetrics.boundingRect(model.nodeData(nodeId, NodeRole::Caption).toString()));
}

inline QSize nodeSize(const AbstractGraphModel& model, NodeId nodeId)
{
    return model.nodeData(nodeId, NodeRole::Size).value<QSize>();
}

inline QWidget* nodeWidget(const AbstractGraphModel& model, NodeId nodeId)
{
    return model.nodeData(nodeId, NodeRole::Widget).value<QWidget*>();
}

/** Room for hovered port circles around the node: 1.2 x diameter + hovered pen, truncated. */
inline unsigned int boundingMargin()
{
    const NodeStyle& style = StyleCollection::nodeStyle();
    return unsigned(1.2 * double(style.ConnectionPointDiameter) + double(style.HoveredPenWidth));
}

/** Port i of n spread evenly along an edge of the given length. */
inline unsigned int portOffset(unsigned int length, unsigned int n, PortIndex i)
{
    return (i + 1) * (length / (n + 1));
}

/** The widget's y: under the caption when it expands, else centred below it. */
inline double widgetY(const QWidget& widget, unsigned int height, unsigned int captionHeight)
{
    const auto policy = widget.sizePolicy().verticalPolicy();
    if (policy & QSizePolicy::ExpandFlag) {
        return captionHeight;
    }
    return (int(height) + int(captionHeight) - widget.height()) / 2;
}

} // namespace QtNodes::geometry
