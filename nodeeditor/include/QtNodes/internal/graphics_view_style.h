#pragma once

#include "style.h"

#include <QColor>

namespace QtNodes {

/** Canvas background and grid colours. */
class GraphicsViewStyle : public Style
{
public:
    /** The built-in defaults. */
    GraphicsViewStyle();
    /** Only what the text's "GraphicsViewStyle" member defines. */
    explicit GraphicsViewStyle(QString jsonText);
    ~GraphicsViewStyle() override = default;

    /** Replaces the global view style by the one the theme text defines. */
    static void setStyle(QString jsonText);

    void loadJson(const QJsonObject& json) override;
    QJsonObject toJson() const override;

    QColor BackgroundColor;
    QColor FineGridColor;
    QColor CoarseGridColor;
};

} // namespace QtNodes
