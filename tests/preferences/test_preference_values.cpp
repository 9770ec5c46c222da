/*
 * Checks how the preference dialog and the settings store feed each other: what an empty, odd or
 * filled store makes the controls show, what OK writes back and what Cancel undoes. A test
 * typically seeds the store, builds a PreferenceDialog without showing it, works its child widgets
 * by object name, presses a button and reads the store as text. Set, Shown and Stored let one test
 * body serve a table of controls. The store is cleared between tests but the registry of log
 * writers is not, so the tests that expect no logger must run before the one that registers three.
 */
#include "preferences_helpers.h"
#include "test_classes.h"

#include "log_writer_plugin.h"
#include "plugin_host/plugins_registry.h"
#include "plugin_host/preference_keys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

using namespace prefs_test;

namespace {

/// A writer that is only listed, never asked to record.
class ListedWriter final : public LogWriter
{
public:
    explicit ListedWriter(QString name)
        : _name(std::move(name))
    {
    }
    sapla::Valid startLogging(QString, QString, QString) override { return {}; }
    QString suggestedFileSuffix() const override { return QStringLiteral("log"); }
    QString name() const override { return _name; }
    void appendTransition(Microseconds, BT::NodeStatus, std::uint16_t) override { }

private:
    QString _name;
};

// Ownership stays here: the registry gets a pointer that does not free its writer, and nothing
// takes the writer out again.
void Register(const QString& name)
{
    // Static, because the registry keeps pointing at the writers after this call. When the vector
    // grows it moves the unique_ptrs, not the writers, so pointers handed out earlier stay valid.
    static std::vector<std::unique_ptr<ListedWriter>> writers;
    writers.push_back(std::make_unique<ListedWriter>(name));
    // The empty deleter leaves deletion to the vector; a normal shared_ptr would delete the same
    // writer a second time.
    PluginRegistry<LogWriter>::instance().registerPlugin(
        name, std::shared_ptr<LogWriter>(writers.back().get(), [](LogWriter*) {}));
}

// The keys the dialog stores on OK, with the values an untouched dialog over an empty store
// writes.
const QList<std::pair<QString, QString>> kDefaultsWritten = {
    { "Settings::node_editor_theme", "dark" },
    { "Settings::autoload_includes", "ask" },
    { "Settings::ports_show", "true" },
    { "Settings::multirow_ports", "false" },
    { "Settings::multirow_adaptive", "false" },
    { "Settings::prepost_show", "true" },
    { "Settings::allow_telemetry", "true" },
    { "Settings::indent_XML", "true" },
    { "Settings::old_XML", "false" },
    { "Settings::omit_empty", "false" },
    { "Settings::monitor_timeout", "500" },
    { "Settings::monitor_current_logger", "" },
    { "Sapla::format", "4" },
};

/** Sets a control as the user would: a check box to `value`, a radio button on, a spin box or
    a combo box to the value. */
void Set(PreferenceDialog& dialog, const QString& control, const QVariant& value)
{
    QWidget* widget = dialog.findChild<QWidget*>(control);
    // Tells a misspelt object name apart from a widget of an unsupported type, which ends in the
    // QFAIL below.
    QVERIFY2(widget, qPrintable(control));
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        // click() toggles, so it is used only when the state differs from the wanted one. Unlike
        // setChecked() it also emits clicked(), as a user's click does.
        if (check->isChecked() != value.toBool())
            check->click();
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        // `value` is not looked at: a click can only turn a radio button on, and turning it on
        // releases the others of its exclusive group.
        radio->click();
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        // A spin box clamps to its range, so a row with a number outside it would store the
        // nearest limit instead.
        spin->setValue(value.toInt());
    } else {
        QFAIL(qPrintable("no way to set " + control));
    }
}

/** What the control shows, in the form Set takes. */
QVariant Shown(PreferenceDialog& dialog, const QString& control)
{
    QWidget* widget = dialog.findChild<QWidget*>(control);
    // QAbstractButton is the common base of check boxes and radio buttons, so one cast covers
    // both.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->isChecked();
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        return spin->value();
    // A missing or different widget gives an invalid QVariant, which equals no expected bool or
    // number, so the caller's comparison fails.
    return {};
}

// Gives the stored value as text, so a bool compares as "true" and a number as "500". A missing
// key and a stored empty text both come back empty; use contains() where the difference matters.
QString Stored(const QString& key)
{
    return QSettings().value(key).toString();
}

} // namespace

// Qt Test calls this before each test function and before each data row, so a row never sees what
// the previous one stored.
void TestPreferenceValues::init()
{
    ClearSettings();
}

void TestPreferenceValues::emptyStoreShowsDefaults()
{
    PreferenceDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("PreferenceDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferences"));
    auto* tabs = Child<QTabWidget>(dialog, "tabWidget");
    // Pins the form's own starting page, so a test that finds another page open knows the caller
    // selected it.
    QCOMPARE(tabs->currentIndex(), 1); // the form opens on "Editor" until the caller chooses
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
    QCOMPARE(tabs->tabText(3), QStringLiteral("Telemetry"));

    QVERIFY(Child<QRadioButton>(dialog, "radioDarkTheme")->isChecked());
    // isHidden() reports an explicit hide. The dialog is not shown here, so isVisible() would be
    // false for the other buttons too and prove nothing.
    QVERIFY(Child<QRadioButton>(dialog, "radioCustomTheme")->isHidden());
    QVERIFY(Child<QRadioButton>(dialog, "radioButtonV4")->isChecked());
    QVERIFY(Child<QRadioButton>(dialog, "radioAutoloadAsk")->isChecked());
    QVERIFY(Child<QCheckBox>(dialog, "checkBoxShowPorts")->isChecked());
    QVERIFY(Child<QCheckBox>(dialog, "checkBoxShowPrePost")->isChecked());
    QVERIFY(!Child<QCheckBox>(dialog, "checkBoxSplitPorts")->isChecked());
    QVERIFY(!Child<QCheckBox>(dialog, "checkBoxSplitAdaptive")->isChecked());
    QVERIFY(Child<QCheckBox>(dialog, "checkBoxIndentXML")->isChecked());
    QVERIFY(!Child<QCheckBox>(dialog, "checkBoxDeprecatedXML")->isChecked());
    QVERIFY(!Child<QCheckBox>(dialog, "checkBoxOmitEmptyPort")->isChecked());
    QVERIFY(Child<QCheckBox>(dialog, "checkBoxTelemetry")->isChecked());
    QCOMPARE(Child<QSpinBox>(dialog, "spinBoxTimeout")->value(), 500);
    // The monitor clamps a stored time-out to the range offered here.
    QCOMPARE(Child<QSpinBox>(dialog, "spinBoxTimeout")->minimum(), Keys::kMonitorTimeoutMinMs);
    QCOMPARE(Child<QSpinBox>(dialog, "spinBoxTimeout")->maximum(), Keys::kMonitorTimeoutMaxMs);

    for (int tab = 0; tab < 4; ++tab) {
        dialog.setTab(tab);
        QCOMPARE(tabs->currentIndex(), tab);
    }
    // Building the dialog stores nothing.
    QVERIFY(QSettings().allKeys().isEmpty());
}

void TestPreferenceValues::okStoresEveryPreference()
{
    PreferenceDialog dialog;
    // No control is touched first: OK writes the shown values even when they are only defaults.
    Press(dialog, QDialogButtonBox::Ok);
    for (const auto& [key, value] : kDefaultsWritten) {
        // Needed beside the comparison because the current logger is expected to be empty, and an
        // absent key would read as empty too.
        QVERIFY2(QSettings().contains(key), qPrintable(key));
        QCOMPARE(Stored(key), value);
    }
    // The custom theme is the theme editor's to store, not OK's.
    QVERIFY(!QSettings().contains(Keys::UserCustomStyle.key));
}

// Each row moves one control away from its default, so a row cannot pass just because OK wrote the
// default. `value` is what Set and Shown exchange, `stored` the text expected under `key`.
void TestPreferenceValues::eachPreferenceStoredAndReadBack_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");

    QTest::newRow("show ports") << "checkBoxShowPorts" << QVariant(false) << "Settings::ports_show"
                                << "false";
    QTest::newRow("show pre/post")
        << "checkBoxShowPrePost" << QVariant(false) << "Settings::prepost_show"
        << "false";
    QTest::newRow("split ports") << "checkBoxSplitPorts" << QVariant(true)
                                 << "Settings::multirow_ports"
                                 << "true";
    QTest::newRow("split adaptively")
        << "checkBoxSplitAdaptive" << QVariant(true) << "Settings::multirow_adaptive"
        << "true";
    // For a radio button the value is simply "on"; the text stored under the shared key tells
    // which one of the group was chosen.
    QTest::newRow("includes always")
        << "radioAutoloadAlways" << QVariant(true) << "Settings::autoload_includes"
        << "always";
    QTest::newRow("includes never")
        << "radioAutoloadNever" << QVariant(true) << "Settings::autoload_includes"
        << "never";
    QTest::newRow("indent") << "checkBoxIndentXML" << QVariant(false) << "Settings::indent_XML"
                            << "false";
    QTest::newRow("old syntax") << "checkBoxDeprecatedXML" << QVariant(true) << "Settings::old_XML"
                                << "true";
    QTest::newRow("omit empty") << "checkBoxOmitEmptyPort" << QVariant(true)
                                << "Settings::omit_empty"
                                << "true";
    // 1234 lies within the spin box's range, so it must come back unclamped and unrounded.
    QTest::newRow("time-out") << "spinBoxTimeout" << QVariant(1234) << "Settings::monitor_timeout"
                              << "1234";
    QTest::newRow("telemetry") << "checkBoxTelemetry" << QVariant(false)
                               << "Settings::allow_telemetry"
                               << "false";
    QTest::newRow("generation 3") << "radioButtonV3" << QVariant(true) << "Sapla::format"
                                  << "3";
    QTest::newRow("light theme") << "radioLightTheme" << QVariant(true)
                                 << "Settings::node_editor_theme"
                                 << "light";
}

void TestPreferenceValues::eachPreferenceStoredAndReadBack()
{
    QFETCH(QString, control);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    QFETCH(QString, stored);

    {
        // The inner scope destroys this dialog before the next is built, so the second one can
        // learn the value only from the store.
        PreferenceDialog dialog;
        Set(dialog, control, value);
        Press(dialog, QDialogButtonBox::Ok);
    }
    QCOMPARE(Stored(key), stored);

    // The next dialog shows what is stored.
    PreferenceDialog again;
    QCOMPARE(Shown(again, control), value);
}

void TestPreferenceValues::cancelStoresOnlyTheThemeAtOpening()
{
    // "light" is not the default, so finding it again at the end proves a restore and not a fall
    // back to "dark".
    Keys::NodeEditorTheme.write("light");
    {
        PreferenceDialog dialog;
        // A click flips each box whatever its default, so these all differ from the opening state
        // when Cancel is pressed.
        for (const char* box : { "checkBoxShowPorts", "checkBoxShowPrePost", "checkBoxSplitPorts",
                 "checkBoxIndentXML", "checkBoxDeprecatedXML", "checkBoxTelemetry" })
            Child<QCheckBox>(dialog, box)->click();
        Child<QRadioButton>(dialog, "radioAutoloadNever")->click();
        Child<QRadioButton>(dialog, "radioButtonV3")->click();
        Child<QSpinBox>(dialog, "spinBoxTimeout")->setValue(4000);
        // The theme is the exception among the controls: its click writes to the store at once,
        // before any button is pressed.
        Child<QRadioButton>(dialog, "radioDarkTheme")->click();
        QCOMPARE(StoredTheme(), QStringLiteral("dark")); // the preview
        Press(dialog, QDialogButtonBox::Cancel);
    }
    // The exact key list shows that the other changes left no trace, not even a default written
    // out.
    QCOMPARE(QSettings().allKeys(), QStringList { Keys::NodeEditorTheme.key });
    QCOMPARE(StoredTheme(), QStringLiteral("light"));
}

// Each row seeds one key with a value the dialog cannot offer, then gives what the control shows
// and what OK writes in its place.
void TestPreferenceValues::storedValueOutsideTheChoices_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<QString>("written");

    // Numbers are clamped to the nearest limit: 50 rises to 100, and in the next row 9000 drops to
    // 5000.
    QTest::newRow("time-out below") << "Settings::monitor_timeout" << QVariant(50)
                                    << "spinBoxTimeout" << QVariant(100) << "100";
    QTest::newRow("time-out above") << "Settings::monitor_timeout" << QVariant(9000)
                                    << "spinBoxTimeout" << QVariant(5000) << "5000";
    // Text that is no number takes the default of 500. Reading it as 0 and clamping would have
    // given 100.
    QTest::newRow("time-out not a number") << "Settings::monitor_timeout" << QVariant("soon")
                                           << "spinBoxTimeout" << QVariant(500) << "500";
    QTest::newRow("unknown includes choice")
        << "Settings::autoload_includes" << QVariant("sometimes") << "radioAutoloadAsk"
        << QVariant(true) << "ask";
    QTest::newRow("generation 2") << "Sapla::format" << QVariant(2) << "radioButtonV4"
                                  << QVariant(true) << "4";
    // A theme name that is neither "dark" nor "light" counts as custom rather than as the default,
    // unlike the unknown includes choice above.
    QTest::newRow("unknown theme") << "Settings::node_editor_theme" << QVariant("solarized")
                                   << "radioCustomTheme" << QVariant(true) << "custom";
}

void TestPreferenceValues::storedValueOutsideTheChoices()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, control);
    QFETCH(QVariant, shown);
    QFETCH(QString, written);

    // Written under the raw key, so that a value of the wrong type or range can be planted.
    QSettings().setValue(key, stored);
    PreferenceDialog dialog;
    QCOMPARE(Shown(dialog, control), shown);
    // Nothing was changed by hand, yet OK replaces the odd value with the one shown.
    Press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(Stored(key), written);
}

void TestPreferenceValues::noWriterLeavesLoggerEmpty()
{
    // Guards the precondition: once a writer has been registered in this process, the combo box is
    // no longer empty and this test loses its meaning.
    QVERIFY(PluginRegistry<LogWriter>::instance().registered().empty());
    // A leftover name with no writer behind it; OK must overwrite it with an empty text instead of
    // keeping it.
    Keys::MonitorCurrentLogger.write("FileLogger2");
    PreferenceDialog dialog;
    QCOMPARE(Child<QComboBox>(dialog, "comboBoxLoggerPlugins")->count(), 0);
    Press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(Stored("Settings::monitor_current_logger"), QString());
}

void TestPreferenceValues::loggerChoiceListsWriters()
{
    // Registered out of alphabetical order, so the sorted list expected below cannot be mere order
    // of registration.
    Register("ZetaLogger");
    Register("AlphaLogger");
    Register("MiddleLogger");

    {
        // Listed by name; the stored writer is the current one.
        Keys::MonitorCurrentLogger.write("MiddleLogger");
        PreferenceDialog dialog;
        auto* combo = Child<QComboBox>(dialog, "comboBoxLoggerPlugins");
        QStringList names;
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        QCOMPARE(names, (QStringList { "AlphaLogger", "MiddleLogger", "ZetaLogger" }));
        QCOMPARE(combo->currentText(), QStringLiteral("MiddleLogger"));
        // Index 2 of the sorted names is "ZetaLogger", neither the stored writer nor the first, so
        // only the new choice can explain what OK stores.
        combo->setCurrentIndex(2);
        Press(dialog, QDialogButtonBox::Ok);
        QCOMPARE(Stored("Settings::monitor_current_logger"), QStringLiteral("ZetaLogger"));
    }
    {
        // A writer that is not loaded shows the first one, which OK stores.
        Keys::MonitorCurrentLogger.write("NotLoaded");
        PreferenceDialog dialog;
        QCOMPARE(Child<QComboBox>(dialog, "comboBoxLoggerPlugins")->currentText(),
            QStringLiteral("AlphaLogger"));
        Press(dialog, QDialogButtonBox::Ok);
        QCOMPARE(Stored("Settings::monitor_current_logger"), QStringLiteral("AlphaLogger"));
    }
}

// `warned` separates a theme that was read but is not dark from one whose base could not be read;
// both get the light label.
void TestPreferenceValues::customChoiceLabelledFromStoredTheme_data()
{
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("warned");

    QTest::newRow("dark based") << R"({"theme": "dark"})"
                                << "Custom (Dark)" << false;
    QTest::newRow("light based") << R"({"theme": "light"})"
                                 << "Custom (Light)" << false;
    // The match is case-sensitive: "Dark" is a valid text but not "dark", so it is labelled light
    // without a warning.
    QTest::newRow("other base") << R"({"theme": "Dark"})"
                                << "Custom (Light)" << false;
    // From here on the base is absent, a number or inside text that does not parse. Those cases
    // warn and fall back to the light label.
    QTest::newRow("no base") << R"({"NodeStyle": {}})"
                             << "Custom (Light)" << true;
    QTest::newRow("base not a text") << R"({"theme": 3})"
                                     << "Custom (Light)" << true;
    QTest::newRow("not JSON") << "{ theme: dark"
                              << "Custom (Light)" << true;
}

void TestPreferenceValues::customChoiceLabelledFromStoredTheme()
{
    QFETCH(QString, custom);
    QFETCH(QString, label);
    QFETCH(bool, warned);

    // Stored before the dialog is built, because the label and the warning both come from its
    // construction.
    Keys::UserCustomStyle.write(custom);
    if (warned)
        QTest::ignoreMessage(QtWarningMsg, "PreferenceDialog: invalid custom theme loaded.");
    PreferenceDialog dialog;
    auto* radio = Child<QRadioButton>(dialog, "radioCustomTheme");
    // A stored custom theme makes the choice available, even one that cannot be read.
    QVERIFY(!radio->isHidden());
    QCOMPARE(radio->text(), label);
    QVERIFY(!radio->isChecked()); // shown, but the theme stays "dark"
}
