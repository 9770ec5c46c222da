#pragma once

#include "style.h"

#include <QColor>
#include <QMetaType>
#include <QVariant>
#include <QVariantMap>

namespace QtNodes {

/** How a node's body, boundary, ports and text look. */
class NodeStyle : public Style
{
public:
    /** The built-in defaults. */
    NodeStyle();
    /** Only what the text's "NodeStyle" member defines; the rest invalid or 0. */
    explicit NodeStyle(QString jsonText);
    /** Only what the document's "NodeStyle" member defines. */
    explicit NodeStyle(const QJsonObject& json);
    /** A copy of the held NodeStyle, or a style document given as a variant map. */
    explicit NodeStyle(const QVariant& value);
    NodeStyle(const NodeStyle& other) = default;
    NodeStyle& operator=(const NodeStyle& other);
    ~NodeStyle() override = default;

    /** Replaces the global node style by the one the theme text defines. */
    static void setNodeStyle(QString jsonText);

    void loadJson(const QJsonObject& json) override;
    QJsonObject toJson() const override;

    /** One entry per field, keyed by the field name. */
    QVariantMap toVariantMap() const;
    /** Reads the flat map of toVariantMap; missing entries give invalid colours or 0. */
    void fromVariantMap(const QVariantMap& map);

    QColor DashedBoundaryColor;
    QColor NormalBoundaryColor;
    QColor SelectedBoundaryColor;
    QColor GradientColor0;
    QColor GradientColor1;
    QColor GradientColor2;
    QColor GradientColor3;
    QColor ShadowColor;
    QColor FontColor;
    QColor FontColorFaded;
    QColor ConnectionPointColor;
    QColor FilledConnectionPointColor;
    QColor WarningColor;
    QColor ErrorColor;

    float PenWidth = 0.0f;
    float HoveredPenWidth = 0.0f;
    float ConnectionPointDiameter = 0.0f;
    float Opacity = 0.0f;
};

} // namespace QtNodes

Q_DECLARE_METATYPE(QtNodes::NodeStyle)
