#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

/// The dialogs of the query panel, each a replaceable function so that tests can answer them.
/// `Interactive()` runs the real file dialogs, colour dialog and message boxes.
struct QueryBuilderPrompts
{
    /// A warning box with a single Ok button.
    using Warning = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
    /// An open-file dialog remembering its folder under settingsKey; empty when cancelled.
    using OpenPath = std::function<QString(QWidget* parent, const QString& caption,
        const QString& filter, const QString& settingsKey)>;
    /// A save-file dialog with the suffix forced; empty when cancelled.
    using SavePath = std::function<QString(QWidget* parent, const QString& caption,
        const QString& filter, const QString& settingsKey, const QString& suffix)>;
    /// A colour dialog preset with initial; nothing when cancelled.
    using Color = std::function<std::optional<QColor>(const QColor& initial)>;

    Warning warning;
    OpenPath openPath;
    SavePath savePath;
    Color color;

    /** The real dialogs and boxes. */
    static QueryBuilderPrompts Interactive();
};
