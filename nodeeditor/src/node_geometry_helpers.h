#pragma once

#include "abstract_graph_model.h"
#include "style_collection.h"

#include <QFontMetrics>
#include <QHash>
#include <QRectF>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <unordered_map>

// Rules shared by the two node layouts; everything is read from the model afresh.
namespace QtNodes::geometry {

/**
 * Text measurements of one font. They are a pure function of font and text, so they are kept
 * per (font key, text) for every geometry of the process (scenes are rebuilt with the same
 * captions); no node data is held. GUI thread only. Bounded: a full table starts over.
 */
class TextMeasures
{
public:
    TextMeasures(const QFont& font, const QFontMetrics& metrics)
        : _metrics(metrics)
        , _entries(table(font.key()))
    {
    }

    int horizontalAdvance(const QString& text) const
    {
        Entry& e = entry(text);
        if (!e.hasAdvance) {
            e.advance = _metrics.horizontalAdvance(text);
            e.hasAdvance = true;
        }
        return e.advance;
    }

    QRect boundingRect(const QString& text) const
    {
        Entry& e = entry(text);
        if (!e.hasBounds) {
            e.bounds = _metrics.boundingRect(text);
            e.hasBounds = true;
        }
        return e.bounds;
    }

private:
    struct Entry
    {
        int advance = 0;
        QRect bounds;
        bool hasAdvance = false;
        bool hasBounds = false;
    };
    using Table = QHash<QString, Entry>;

    static constexpr qsizetype MaxEntries = 8192;

    // Node-based map: a table's address stays valid while other fonts are added.
    static Table& table(const QString& fontKey)
    {
        static std::unordered_map<QString, Table> tables;
        return tables[fontKey];
    }

    Entry& entry(const QString& text) const
    {
        auto it = _entries.find(text);
        if (it == _entries.end()) {
            if (_entries.size() >= MaxEntries) {
                _entries.clear();
            }
            it = _entries.insert(text, Entry());
        }
        return it.value();
    }

    const QFontMetrics& _metrics;
    Table& _entries;
};

/** The measures of the label font and of the bold caption font of one geometry. */
struct FontMeasures
{
    FontMeasures(const QFont& labelFont, const QFontMetrics& labels, const QFont& captionFont,
        const QFontMetrics& captions)
        : label(labelFont, labels)
        , caption(captionFont, captions)
    {
    }

    TextMeasures label;
    TextMeasures caption;
};

/** The application font in bold, for node captions. */
inline QFont boldFont()
{
    QFont font;
    font.setWeight(QFont::Bold);
    return font;
}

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

inline QRectF portTextRect(const AbstractGraphModel& model, const TextMeasures& metrics,
    NodeId nodeId, PortType portType, PortIndex index)
{
    return QRectF(metrics.boundingRect(portLabel(model, nodeId, portType, index)));
}

inline unsigned int maxPortsTextAdvance(
    const AbstractGraphModel& model, const TextMeasures& metrics, NodeId nodeId, PortType portType)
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
    const AbstractGraphModel& model, const TextMeasures& boldMetrics, NodeId nodeId)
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

/** The node's widget when it exists; a model that builds widgets on demand is not made to. */
inline QWidget* builtNodeWidget(const AbstractGraphModel& model, NodeId nodeId)
{
    const QVariant built = model.nodeData(nodeId, NodeRole::WidgetBuilt);
    if (built.isValid() && !built.toBool()) {
        return nullptr;
    }
    return model.nodeData(nodeId, NodeRole::Widget).value<QWidget*>();
}

/** The room the node's widget takes, without building it; nothing when there is none. */
inline std::optional<QSize> widgetSize(const AbstractGraphModel& model, NodeId nodeId)
{
    const QVariant known = model.nodeData(nodeId, NodeRole::WidgetSize);
    if (known.isValid()) {
        return known.toSize();
    }
    if (QWidget* widget = model.nodeData(nodeId, NodeRole::Widget).value<QWidget*>()) {
        return widget->size();
    }
    return std::nullopt;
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

/** The widget's y: under the caption when it expands, else centred below it. A widget not
 *  built yet is taken as not expanding vertically. */
inline double widgetY(const AbstractGraphModel& model, NodeId nodeId, int widgetHeight,
    unsigned int height, unsigned int captionHeight)
{
    if (QWidget* widget = builtNodeWidget(model, nodeId)) {
        if (widget->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) {
            return captionHeight;
        }
    }
    return (int(height) + int(captionHeight) - widgetHeight) / 2;
}

} // namespace QtNodes::geometry
