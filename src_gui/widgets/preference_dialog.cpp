/*
 * Shows the stored preferences in a form and writes them back by two routes. A theme choice or
 * custom theme goes to the store at once, followed by themeChanged, so that a listener can redraw
 * from the store; the other fields wait for the accepted slot. The constructor fills the writer
 * list, loads the stored values and only then connects the theme buttons. Documents from the theme
 * editor pass through storeCustomTheme, which checks or completes them before writing, while _p
 * holds the theme values read at opening.
 */
#include "preference_dialog.h"

#include "data_controller.h"
#include "data_prompts.h"
#include "hub_keys.h"
#include "log_writer_plugin.h"
#include "plugin_host/plugins_registry.h"
#include "plugin_host/preference_keys.h"
#include "stylesheet.h"
#include "theme.h"
#include "ui_preference_dialog.h"
#include "utils/online_services.h"
#include "utils/tree_node_style.h"
#include "widgets/theme_editor_widget.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kDark = QStringLiteral("dark");
const QString kLight = QStringLiteral("light");
const QString kCustom = QStringLiteral("custom");

const QString kAsk = QStringLiteral("ask");
const QString kAlways = QStringLiteral("always");
const QString kNever = QStringLiteral("never");

// The node widgets read the two split switches as on when they are absent; this dialog shows
// them off until the user decides.
const sapla::SettingsKey<bool> kSplitPorts { Keys::MultirowPorts.key, false };
const sapla::SettingsKey<bool> kSplitAdaptive { Keys::MultirowAdaptive.key, false };

/** The document with what it lacks taken from its base theme. */
QString CompletedText(const QString& json)
{
    const QJsonObject completed
        = CompleteThemeDocument(QJsonDocument::fromJson(json.toUtf8()).object());
    return QString::fromUtf8(QJsonDocument(completed).toJson(QJsonDocument::Indented));
}

/** The document as it can be applied: itself, or completed from its base theme when it lacks
    members; nothing when even that can't be applied (`error` then says why). */
std::optional<QString> UsableThemeDocument(const QString& json, QString* error)
{
    *error = CheckThemeDocument(json);
    if (error->isEmpty())
        return json;
    const QString completed = CompletedText(json);
    // The message of this second check is dropped, so on failure the caller is told what was wrong
    // with the document it passed in, not with the completed one.
    if (!CheckThemeDocument(completed).isEmpty())
        return std::nullopt;
    error->clear();
    return completed;
}

} // namespace

PreferenceDialog::PreferenceDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::PreferenceDialog)
{
    ui->setupUi(this);
    // The names must be in the list before loadSettings runs, because it looks the stored writer
    // up among them.
    for (const auto& [name, writer] : PluginRegistry<LogWriter>::instance().registered())
        ui->comboBoxLoggerPlugins->addItem(name);
    loadSettings();

    connect(ui->buttonEditCustomTheme, &QPushButton::clicked, this,
        &PreferenceDialog::onEditThemeRequested);
    // Last, so that showing the stored theme above neither stores nor announces anything.
    connect(ui->buttonGroupTheme, &QButtonGroup::buttonToggled, this,
        &PreferenceDialog::onThemeButtonToggled);
}

PreferenceDialog::~PreferenceDialog()
{
    delete ui;
}

void PreferenceDialog::loadSettings()
{
    // Both theme values are kept in _p before the user can change anything, since later choices
    // overwrite the stored ones.
    _p.themeName = Keys::NodeEditorTheme.read();
    selectTheme(_p.themeName);
    _p.customTheme = Keys::UserCustomStyle.read();
    onCustomThemeChanged(_p.customTheme);

    const QString autoload = Keys::AutoloadIncludes.read();
    if (autoload == kAsk)
        ui->radioAutoloadAsk->setChecked(true);
    else if (autoload == kAlways)
        ui->radioAutoloadAlways->setChecked(true);
    else if (autoload == kNever)
        ui->radioAutoloadNever->setChecked(true);

    ui->checkBoxShowPorts->setChecked(Keys::PortsShow.read());
    ui->checkBoxShowPrePost->setChecked(Keys::PrepostShow.read());
    ui->checkBoxSplitPorts->setChecked(kSplitPorts.read());
    ui->checkBoxSplitAdaptive->setChecked(kSplitAdaptive.read());
    ui->checkBoxIndentXML->setChecked(Keys::IndentXML.read());
    ui->checkBoxDeprecatedXML->setChecked(Keys::OldXML.read());
    ui->checkBoxOmitEmptyPort->setChecked(Keys::OmitEmpty.read());
    ui->checkBoxTelemetry->setChecked(OnlineKeys::AllowTelemetry.read());

    ui->spinBoxTimeout->setValue(Keys::MonitorTimeout.read()); // the spin box clamps

    // An unknown name leaves the first writer current, which OK then stores.
    if (const QString logger = Keys::MonitorCurrentLogger.read(); !logger.isEmpty()) {
        if (const int index = ui->comboBoxLoggerPlugins->findText(logger); index >= 0)
            ui->comboBoxLoggerPlugins->setCurrentIndex(index);
    }

    // Just 3 selects V3. A stored 4, or another number such as 7, shows as V4, and OK then stores
    // 4.
    const bool v3 = Keys::FormatGeneration.read() == 3;
    ui->radioButtonV3->setChecked(v3);
    ui->radioButtonV4->setChecked(!v3);
}

void PreferenceDialog::setTab(int index)
{
    ui->tabWidget->setCurrentIndex(index);
}

QString PreferenceDialog::currentThemeName() const
{
    if (ui->radioDarkTheme->isChecked())
        return kDark;
    if (ui->radioLightTheme->isChecked())
        return kLight;
    return kCustom;
}

// Checks the matching radio button. Once the constructor has connected the group, this also stores
// and announces the theme through onThemeButtonToggled; selecting the button that is already
// checked does neither.
void PreferenceDialog::selectTheme(const QString& theme)
{
    if (theme == kDark)
        ui->radioDarkTheme->setChecked(true);
    else if (theme == kLight)
        ui->radioLightTheme->setChecked(true);
    else
        ui->radioCustomTheme->setChecked(true);
}

void PreferenceDialog::onThemeButtonToggled(QAbstractButton*, bool checked)
{
    // Going from dark to light toggles two buttons. The one switched off is skipped, so the choice
    // is written and announced once.
    if (!checked)
        return;
    Keys::NodeEditorTheme.write(currentThemeName());
    emit themeChanged();
}

void PreferenceDialog::onCustomThemeChanged(const QString& custom_style_text)
{
    if (custom_style_text.isEmpty()) {
        ui->radioCustomTheme->hide();
        return;
    }
    const QString base = QJsonDocument::fromJson(custom_style_text.toUtf8())
                             .object()
                             .value(QStringLiteral("theme"))
                             .toString();
    if (base.isEmpty())
        qWarning("PreferenceDialog: invalid custom theme loaded.");
    ui->radioCustomTheme->setText(
        tr("Custom (%1)").arg(base == kDark ? QStringLiteral("Dark") : QStringLiteral("Light")));
    ui->radioCustomTheme->show();
}

bool PreferenceDialog::storeCustomTheme(const QString& json)
{
    // A theme the program can't apply is never stored: the next start would meet it too.
    QString error;
    const std::optional<QString> usable = UsableThemeDocument(json, &error);
    if (!usable) {
        qWarning("PreferenceDialog: custom theme not stored: %s", qUtf8Printable(error));
        DataPrompts::current().warning(this, tr("Theme not stored"),
            tr("The custom theme can't be used: %1.\nThe previous theme is kept.").arg(error),
            QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    restoreCustomTheme(*usable);
    return true;
}

// Writes the text unchecked, so a new document has to come through storeCustomTheme. An empty text
// is accepted here: that is how cancelling the editor returns to having no custom theme.
void PreferenceDialog::restoreCustomTheme(const QString& json)
{
    Keys::UserCustomStyle.write(json);
    onCustomThemeChanged(json);
    emit themeChanged();
}

void PreferenceDialog::onEditThemeRequested()
{
    QDialog dialog;
    dialog.setWindowTitle(tr("Customize Theme"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(4, 4, 4, 4);
    const QString previousTheme = currentThemeName();
    auto* editor = new ThemeEditorWidget(previousTheme, &dialog);
    layout->addWidget(editor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Read before the first store below overwrites it; cancelling needs the old text, even an
    // empty one.
    const QString previousCustom = Keys::UserCustomStyle.read();
    // A stored custom theme that lacks members (an older or hand-edited one) is edited with
    // those members taken from its base theme, so that every edit is a theme that can be applied.
    if (const QString opened = ThemeJsonText(previousTheme, kStyleResourcePrefix);
        !CheckThemeDocument(opened).isEmpty())
        editor->setThemeJson(CompletedText(opened));

    // Opening the editor already turns the shown theme into the custom one.
    const bool stored = storeCustomTheme(editor->themeJson());
    // The document is already in the store when the custom choice is announced, so a listener
    // finds the matching text. If the document was refused, the former choice stays.
    if (stored)
        selectTheme(kCustom);
    connect(editor, &ThemeEditorWidget::changed, this, &PreferenceDialog::storeCustomTheme);

    if (dialog.exec() == QDialog::Accepted)
        return;
    // The old text goes back before the old choice is announced. If the choice was custom all
    // along, selectTheme toggles nothing, and the signal sent from here is the one that makes
    // listeners redraw.
    restoreCustomTheme(previousCustom);
    selectTheme(previousTheme);
}

// No connect call names this slot or the rejected one. Both depend on setupUi pairing slots with
// signals by their on_..._... names, so a rename cuts them off.
void PreferenceDialog::on_PreferenceDialog_accepted()
{
    Keys::NodeEditorTheme.write(currentThemeName());
    if (ui->radioAutoloadAsk->isChecked())
        Keys::AutoloadIncludes.write(kAsk);
    else if (ui->radioAutoloadAlways->isChecked())
        Keys::AutoloadIncludes.write(kAlways);
    else if (ui->radioAutoloadNever->isChecked())
        Keys::AutoloadIncludes.write(kNever);

    Keys::PortsShow.write(ui->checkBoxShowPorts->isChecked());
    // Written to the same keys the node widgets read: a switch that was absent, and so counted as
    // on there, becomes an explicit false once OK is pressed with the box unchecked.
    kSplitPorts.write(ui->checkBoxSplitPorts->isChecked());
    kSplitAdaptive.write(ui->checkBoxSplitAdaptive->isChecked());
    Keys::PrepostShow.write(ui->checkBoxShowPrePost->isChecked());
    OnlineKeys::AllowTelemetry.write(ui->checkBoxTelemetry->isChecked());
    Keys::IndentXML.write(ui->checkBoxIndentXML->isChecked());
    Keys::OldXML.write(ui->checkBoxDeprecatedXML->isChecked());
    Keys::OmitEmpty.write(ui->checkBoxOmitEmptyPort->isChecked());

    Keys::MonitorTimeout.write(ui->spinBoxTimeout->value());
    Keys::MonitorCurrentLogger.write(ui->comboBoxLoggerPlugins->currentText());
    Keys::FormatGeneration.write(ui->radioButtonV3->isChecked() ? 3 : 4);
}

void PreferenceDialog::on_PreferenceDialog_rejected()
{
    // Written straight to the store and not through the radio buttons, so the toggle slot does not
    // run and the signal below is sent once.
    Keys::NodeEditorTheme.write(_p.themeName);
    if (_p.themeName == kCustom)
        Keys::UserCustomStyle.write(_p.customTheme);
    emit themeChanged();
}

bool RunPreferenceDialog(int tab, const std::function<void()>& themeChanged)
{
    PreferenceDialog dialog;
    dialog.setTab(tab);
    // An empty function is not connected, because calling it would throw. Connecting after
    // construction means the callback hears only changes made while the dialog is in use.
    if (themeChanged)
        QObject::connect(&dialog, &PreferenceDialog::themeChanged, &dialog, themeChanged);
    // By the time exec returns, the accepted or rejected slot has run, so the caller can read the
    // final values from the store.
    return dialog.exec() == QDialog::Accepted;
}
