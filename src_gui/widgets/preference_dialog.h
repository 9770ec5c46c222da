#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QAbstractButton;

namespace Ui {
class PreferenceDialog;
} // namespace Ui

/// What Cancel puts back: the theme keys as they were when the dialog opened.
struct PreferenceDialogImpl
{
    QString themeName = QStringLiteral("dark");
    QString customTheme;
};

/// The program's preferences in one modal dialog. The theme choice and the custom theme are
/// stored the moment they change (the caller previews them from the store on `themeChanged`);
/// everything else is stored on OK. Cancel puts the theme back as it was at opening.
class PreferenceDialog : public QDialog
{
    Q_OBJECT

public:
    /** Builds the form and shows every preference as stored. */
    explicit PreferenceDialog(QWidget* parent = nullptr);
    ~PreferenceDialog() override;

    /** Shows a tab: 0 General, 1 Editor, 2 Monitor, 3 Telemetry. */
    void setTab(int index);

signals:
    /** The theme keys in the store changed while the dialog is open. */
    void themeChanged();

public slots:
    void on_PreferenceDialog_accepted();
    void on_PreferenceDialog_rejected();
    /** Opens the theme editor; its edits are stored and previewed at once. */
    void onEditThemeRequested();
    /** Shows, hides and labels the Custom choice for the stored custom theme text. */
    void onCustomThemeChanged(const QString& custom_style_text);

private:
    void loadSettings();
    void onThemeButtonToggled(QAbstractButton* button, bool checked);
    /** Stores a custom theme document and announces it; false when it can't be used. */
    bool storeCustomTheme(const QString& json);
    void restoreCustomTheme(const QString& json);
    QString currentThemeName() const;
    void selectTheme(const QString& theme);

    Ui::PreferenceDialog* ui = nullptr;
    PreferenceDialogImpl _p;
};

/** Runs the dialog modally, without a parent, at tab `tab`; `themeChanged` is called on every
    live theme change. True when the user pressed OK. The main window's preferences runner. */
bool RunPreferenceDialog(int tab, const std::function<void()>& themeChanged);
