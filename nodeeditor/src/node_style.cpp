/*
 * Moves the node style between its members, JSON and variant maps. Two tables pair each key with a
 * pointer to member, and assignment, loading and saving all loop over them, so the forms share one
 * set of keys. The JSON form wraps the fields in an object named by ObjectName, while the variant
 * map form is flat.
 */
#include "node_style.h"

#include "style_collection.h"
#include "style_json.h"

#include <QJsonObject>

#include <array>
#include <utility>

namespace QtNodes {

namespace {

using ColorField = std::pair<const char*, QColor NodeStyle::*>;
using NumberField = std::pair<const char*, float NodeStyle::*>;

// A new colour member needs an entry here and a larger array size; otherwise assignment skips it
// and neither JSON nor variant maps carry it. The same holds for numbers in the next table.
const std::array<ColorField, 14> ColorFields { {
    { "DashedBoundaryColor", &NodeStyle::DashedBoundaryColor },
    { "NormalBoundaryColor", &NodeStyle::NormalBoundaryColor },
    { "SelectedBoundaryColor", &NodeStyle::SelectedBoundaryColor },
    { "GradientColor0", &NodeStyle::GradientColor0 },
    { "GradientColor1", &NodeStyle::GradientColor1 },
    { "GradientColor2", &NodeStyle::GradientColor2 },
    { "GradientColor3", &NodeStyle::GradientColor3 },
    { "ShadowColor", &NodeStyle::ShadowColor },
    { "FontColor", &NodeStyle::FontColor },
    { "FontColorFaded", &NodeStyle::FontColorFaded },
    { "ConnectionPointColor", &NodeStyle::ConnectionPointColor },
    { "FilledConnectionPointColor", &NodeStyle::FilledConnectionPointColor },
    { "WarningColor", &NodeStyle::WarningColor },
    { "ErrorColor", &NodeStyle::ErrorColor },
} };

const std::array<NumberField, 4> NumberFields { {
    { "PenWidth", &NodeStyle::PenWidth },
    { "HoveredPenWidth", &NodeStyle::HoveredPenWidth },
    { "ConnectionPointDiameter", &NodeStyle::ConnectionPointDiameter },
    { "Opacity", &NodeStyle::Opacity },
} };

const QString ObjectName = QStringLiteral("NodeStyle");

} // namespace

NodeStyle::NodeStyle()
{
    loadDefaultStyle();
}

NodeStyle::NodeStyle(QString jsonText)
{
    loadJsonText(jsonText);
}

NodeStyle::NodeStyle(const QJsonObject& json)
{
    loadJson(json);
}

// Accepts a variant map or a stored NodeStyle. The map goes through loadJson, so its fields must
// be nested under ObjectName, as in toJson, and not flat as toVariantMap returns them.
NodeStyle::NodeStyle(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        loadJson(QJsonObject::fromVariantMap(value.toMap()));
        return;
    }
    // A foreign or empty variant gives the built-in defaults.
    *this = value.value<NodeStyle>();
}

// Copies exactly the members listed in the two tables. Self-assignment only writes each value back
// to itself.
NodeStyle& NodeStyle::operator=(const NodeStyle& other)
{
    for (const auto& field : ColorFields) {
        this->*field.second = other.*field.second;
    }
    for (const auto& field : NumberFields) {
        this->*field.second = other.*field.second;
    }
    return *this;
}

void NodeStyle::setNodeStyle(QString jsonText)
{
    StyleCollection::setNodeStyle(NodeStyle(jsonText));
}

void NodeStyle::loadJson(const QJsonObject& json)
{
    // A missing or non-object entry gives an empty object, so every field below is then read from
    // an undefined value.
    const QJsonObject object = json[ObjectName].toObject();
    for (const auto& field : ColorFields) {
        this->*field.second = readStyleColor(object[field.first]);
    }
    for (const auto& field : NumberFields) {
        this->*field.second = readStyleNumber(object[field.first]);
    }
}

QJsonObject NodeStyle::toJson() const
{
    QJsonObject object;
    for (const auto& field : ColorFields) {
        // HexArgb keeps the alpha channel, placed first: a red with alpha 128 is written as
        // #80ff0000.
        object[field.first] = (this->*field.second).name(QColor::HexArgb);
    }
    for (const auto& field : NumberFields) {
        object[field.first] = double(this->*field.second);
    }
    QJsonObject root;
    root[ObjectName] = object;
    return root;
}

QVariantMap NodeStyle::toVariantMap() const
{
    QVariantMap map;
    for (const auto& field : ColorFields) {
        // Colours stay QColor and numbers stay float here, with no text form in between;
        // fromVariantMap reads them back with the same types.
        map[field.first] = this->*field.second;
    }
    for (const auto& field : NumberFields) {
        map[field.first] = this->*field.second;
    }
    return map;
}

// Overwrites every listed field even when the map lacks its key: a missing colour becomes an
// invalid QColor and a missing number 0, so a map without Opacity sets it to 0 and does not keep
// the old value.
void NodeStyle::fromVariantMap(const QVariantMap& map)
{
    for (const auto& field : ColorFields) {
        this->*field.second = map.value(field.first).value<QColor>();
    }
    for (const auto& field : NumberFields) {
        this->*field.second = map.value(field.first).value<float>();
    }
}

} // namespace QtNodes
