/*
 * Holds the look of connections, reads and writes it as JSON, and computes a colour for a data
 * type. Both constructors begin with the defaults, and JSON then overrides just the keys it
 * contains. Two tables tie key names to fields and drive reading and writing alike, so the two
 * directions stay in step.
 */
#include "connection_style.h"

#include "style_collection.h"
#include "style_json.h"

#include <QHash>
#include <QJsonObject>

#include <array>
#include <random>
#include <utility>

namespace QtNodes {

namespace {

using ColorField = std::pair<const char*, QColor ConnectionStyle::*>;
using NumberField = std::pair<const char*, float ConnectionStyle::*>;

// A new colour needs a row here and a larger array size, and is then both loaded and saved.
const std::array<ColorField, 5> ColorFields { {
    { "ConstructionColor", &ConnectionStyle::ConstructionColor },
    { "NormalColor", &ConnectionStyle::NormalColor },
    { "SelectedColor", &ConnectionStyle::SelectedColor },
    { "SelectedHaloColor", &ConnectionStyle::SelectedHaloColor },
    { "HoveredColor", &ConnectionStyle::HoveredColor },
} };

const std::array<NumberField, 3> NumberFields { {
    { "LineWidth", &ConnectionStyle::LineWidth },
    { "ConstructionLineWidth", &ConnectionStyle::ConstructionLineWidth },
    { "PointDiameter", &ConnectionStyle::PointDiameter },
} };

const QString ObjectName = QStringLiteral("ConnectionStyle");
const QString FlagName = QStringLiteral("UseDataDefinedColors");

// Missing keys and nulls leave the field as it is.
bool present(const QJsonValue& value)
{
    return !value.isUndefined() && !value.isNull();
}

} // namespace

ConnectionStyle::ConnectionStyle()
{
    loadDefaultStyle();
}

ConnectionStyle::ConnectionStyle(QString jsonText)
{
    loadDefaultStyle();
    loadJsonText(jsonText);
}

void ConnectionStyle::setConnectionStyle(QString jsonText)
{
    // Builds on the defaults rather than the current style, so keys left out of the text return to
    // their default values.
    StyleCollection::setConnectionStyle(ConnectionStyle(jsonText));
}

void ConnectionStyle::loadJson(const QJsonObject& json)
{
    // If the object is absent or of another type, toObject() yields an empty one and every field
    // keeps its value.
    const QJsonObject object = json[ObjectName].toObject();
    for (const auto& field : ColorFields) {
        const QJsonValue value = object[field.first];
        if (present(value)) {
            this->*field.second = readStyleColor(value);
        }
    }
    for (const auto& field : NumberFields) {
        const QJsonValue value = object[field.first];
        if (present(value)) {
            this->*field.second = readStyleNumber(value);
        }
    }
    const QJsonValue flag = object[FlagName];
    if (present(flag)) {
        // A value that is present but not boolean counts as false.
        UseDataDefinedColors = flag.toBool(false);
    }
}

QJsonObject ConnectionStyle::toJson() const
{
    QJsonObject object;
    for (const auto& field : ColorFields) {
        object[field.first] = (this->*field.second).name();
    }
    for (const auto& field : NumberFields) {
        object[field.first] = double(this->*field.second);
    }
    object[FlagName] = UseDataDefinedColors;
    QJsonObject root;
    root[ObjectName] = object;
    return root;
}

QColor ConnectionStyle::normalColor(QString typeId) const
{
    // The fixed seed avoids Qt's per-process hash seed, which would change the colours from run to
    // run.
    const std::uint64_t h = qHash(typeId, 0);
    std::mt19937 generator(static_cast<std::uint32_t>(h));
    // Rejection sampling by hand: the standard distribution's method differs between libraries.
    std::uint32_t x = generator();
    // The limit is 256 * 16777215. Dropping the 256 values from there up leaves equally many for
    // each hue.
    while (x >= 4294967040u) {
        x = generator();
    }
    // Yields 0 to 255; x = 100000000 gives 5. Saturation runs from 120 to 248: h = 300 leaves 42
    // and gives 162. Lightness is fixed, so types differ by hue and saturation alone.
    const int hue = int(x / 16777215u);
    const int saturation = int(120 + h % 129);
    return QColor::fromHsl(hue, saturation, 160);
}

} // namespace QtNodes
