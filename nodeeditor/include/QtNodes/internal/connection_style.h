#pragma once

#include "style.h"

#include <QColor>

namespace QtNodes {

/** How connections look. */
class ConnectionStyle : public Style
{
public:
    /** The built-in defaults. */
    ConnectionStyle();
    /** The built-in defaults, overridden by the keys the text's "ConnectionStyle" holds. */
    explicit ConnectionStyle(QString jsonText);
    ~ConnectionStyle() override = default;

    /** Replaces the global connection style by the one the theme text defines. */
    static void setConnectionStyle(QString jsonText);

    void loadJson(const QJsonObject& json) override;
    QJsonObject toJson() const override;

    QColor constructionColor() const { return ConstructionColor; }
    QColor normalColor() const { return NormalColor; }
    /** The type colour of a data type id; the same id always gives the same colour. */
    QColor normalColor(QString typeId) const;
    QColor selectedColor() const { return SelectedColor; }
    QColor selectedHaloColor() const { return SelectedHaloColor; }
    QColor hoveredColor() const { return HoveredColor; }
    float lineWidth() const { return LineWidth; }
    float constructionLineWidth() const { return ConstructionLineWidth; }
    float pointDiameter() const { return PointDiameter; }
    bool useDataDefinedColors() const { return UseDataDefinedColors; }

    QColor ConstructionColor;
    QColor NormalColor;
    QColor SelectedColor;
    QColor SelectedHaloColor;
    QColor HoveredColor;

    float LineWidth = 0.0f;
    float ConstructionLineWidth = 0.0f;
    float PointDiameter = 0.0f;

    bool UseDataDefinedColors = false;
};

} // namespace QtNodes
