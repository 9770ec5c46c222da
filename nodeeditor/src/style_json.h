#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonValue>

namespace QtNodes {

/** A colour from [r, g, b] (components 0..255) or a colour name; invalid otherwise. */
inline QColor readStyleColor(const QJsonValue& value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // Non-integral or out-of-int-range elements count as 0.
        const int r = array.at(0).toInt(0);
        const int g = array.at(1).toInt(0);
        const int b = array.at(2).toInt(0);
        auto inRange = [](int c) { return c >= 0 && c <= 255; };
        if (!inRange(r) || !inRange(g) || !inRange(b)) {
            return {};
        }
        return QColor(r, g, b);
    }
    return QColor::fromString(value.toString());
}

/** A style number: the value as a double, 0 when it isn't a number. */
inline float readStyleNumber(const QJsonValue& value)
{
    return float(value.toDouble(0.0));
}

} // namespace QtNodes
