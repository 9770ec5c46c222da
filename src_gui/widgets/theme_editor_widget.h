#pragma once

#include "plugin_host/settings_key.h"

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <vector>

class ColorSelectorWidget;

namespace Ui {
class ThemeEditorWidget;
} // namespace Ui

namespace Keys {
/// The folder in which theme files were last imported or exported.
inline const sapla::SettingsKey<QString> ThemeFolder { "Settings::Theme", {} };
} // namespace Keys

/// The page on which the user recolours a theme: 18 swatches, from which further colours of
/// the theme document are derived, two resets to the built-in themes, and theme files
/// (".btthm") to import and export. Every change is announced with the whole new document.
class ThemeEditorWidget : public QWidget
{
    Q_OBJECT

public:
    /** Starts with the theme named "dark", "light" or "custom" (the stored custom document). */
    explicit ThemeEditorWidget(const QString& theme, QWidget* parent = nullptr);
    ~ThemeEditorWidget() override;

    /** Loads the named theme; emits nothing. */
    void setTheme(const QString& theme);
    /** Loads a theme document (a text that is not a JSON object counts as empty); emits
        nothing. */
    void setThemeJson(const QString& json);
    /** Writes the swatches, and the colours derived from them, into the held document and
        returns it as indented JSON. Members the editor does not manage stay as loaded. */
    QString themeJson();

    /** `from` moved the fraction `ratio` of the way towards `to`, channel by channel (the
        alpha of `from`). */
    static QColor fadeColor(QColor from, QColor to, float ratio);

signals:
    void changed(QString json);

public slots:
    void onColorChanged();
    void onResetRequested();
    void on_buttonResetDark_clicked();
    void on_buttonResetLight_clicked();
    void onImportRequested();
    void onExportRequested();

private:
    /// One swatch and the member of the document it shows.
    struct Swatch
    {
        ColorSelectorWidget* widget = nullptr;
        QString object;
        QString key;
    };

    void connectForm();
    QColor swatchColor(int index) const;

    Ui::ThemeEditorWidget* ui = nullptr;
    std::vector<Swatch> _swatches;
    QJsonObject _json;
    bool _is_base_theme_dark = true;
    bool _loading = true;
};
