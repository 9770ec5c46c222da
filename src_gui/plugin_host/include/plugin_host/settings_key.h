#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

namespace sapla {

/// One settings key with its default. Each owner declares its keys in one place (a `Keys`
/// namespace in its header), and every reader and writer, the preferences dialog included,
/// goes through that declaration instead of repeating the literal and the default.
///
///     namespace Keys {
///     inline const SettingsKey<int> Timeout{"Settings::zmq_timeout", 5000};
///     }
///     int ms = Keys::Timeout.read();
template <typename T> struct SettingsKey
{
    QString key;
    T defaultValue;

    T read() const { return read(QSettings()); }
    T read(const QSettings& settings) const
    {
        // A missing key, or a value that does not read as T (a hand-edited file), is the default.
        QVariant value = settings.value(key);
        if (!value.isValid() || !value.convert(QMetaType::fromType<T>()))
            return defaultValue;
        return value.value<T>();
    }
    void write(const T& value) const { QSettings().setValue(key, QVariant::fromValue(value)); }
    void remove() const { QSettings().remove(key); }
};

} // namespace sapla
