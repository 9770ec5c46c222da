/*
 * Converts the three colours of the graphics view between members and JSON. The constructors fill
 * them from the default style or from the given text, and setStyle hands an object built from text
 * to StyleCollection.
 */
#include "graphics_view_style.h"

#include "style_collection.h"
#include "style_json.h"

namespace QtNodes {

namespace {

const QString ObjectName = QStringLiteral("GraphicsViewStyle");

} // namespace

GraphicsViewStyle::GraphicsViewStyle()
{
    loadDefaultStyle();
}

GraphicsViewStyle::GraphicsViewStyle(QString jsonText)
{
    loadJsonText(jsonText);
}

void GraphicsViewStyle::setStyle(QString jsonText)
{
    StyleCollection::setGraphicsViewStyle(GraphicsViewStyle(jsonText));
}

void GraphicsViewStyle::loadJson(const QJsonObject& json)
{
    const QJsonObject object = json[ObjectName].toObject();
    BackgroundColor = readStyleColor(object["BackgroundColor"]);
    FineGridColor = readStyleColor(object["FineGridColor"]);
    CoarseGridColor = readStyleColor(object["CoarseGridColor"]);
}

// QColor::name() writes #rrggbb, so alpha is not stored: a red with alpha 128 becomes #ff0000. The
// colours sit under ObjectName because loadJson looks for them there.
QJsonObject GraphicsViewStyle::toJson() const
{
    QJsonObject object;
    object["BackgroundColor"] = BackgroundColor.name();
    object["FineGridColor"] = FineGridColor.name();
    object["CoarseGridColor"] = CoarseGridColor.name();
    QJsonObject root;
    root[ObjectName] = object;
    return root;
}

} // namespace QtNodes
