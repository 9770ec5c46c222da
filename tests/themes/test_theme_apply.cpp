/*
 * Takes theme documents along the path from the stored settings to the visible style. A test
 * writes a theme name, and for a custom theme its JSON text, calls UpdateStyle() and reads the
 * outcome from the returned AppliedStyle, StyleCollection, TreeNodeStyle::Global() and the
 * application style sheet. CheckThemeDocument() and CompleteThemeDocument() are also called
 * directly, often on the dark theme with one alteration. Applied styles belong to the process and
 * outlive a test, so order matters: TestThemeStart needs a process with no theme applied yet,
 * badThemeIsShownOnce() one with a theme already in force.
 */
#include "test_classes.h"

#include "fixtures.h"
#include "prompt_recorder.h"
#include "stylesheet.h"
#include "theme.h"
#include "utils/tree_node_style.h"

#include <QtNodes/internal/style_collection.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

using QtNodes::StyleCollection;

namespace {

// A file that can't be opened gives a null string, which Object() then turns into an empty object.
QString Resource(const QString& name)
{
    QFile file(QStringLiteral(":/resources/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QJsonObject Object(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// QJsonObject keeps its keys sorted, so the text depends on the content and not on the order of
// inserts. It can differ from the resource file in spacing and key order.
QString Text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson());
}

/** The dark theme with one change made by `edit`. */
template <typename F> QString EditedDark(F edit)
{
    // Parsed anew on each call, so one row's edit can't reach another. `edit` has to take the
    // object by reference; by value the change would be lost with the copy.
    QJsonObject theme = Object(Resource("editor_style_dark.json"));
    edit(theme);
    return Text(theme);
}

QString WithMember(const QString& object, const QString& key, const QJsonValue& value)
{
    return EditedDark([&](QJsonObject& theme) {
        // toObject() returns a copy, so the changed members have to be put back into the theme. A
        // nested object that is missing comes back empty and would be created with `key` as its
        // single member.
        QJsonObject members = theme.value(object).toObject();
        members.insert(key, value);
        theme.insert(object, members);
    });
}

QString WithoutMember(const QString& object, const QString& key)
{
    return EditedDark([&](QJsonObject& theme) {
        // Copied and put back as in WithMember(). Removing a key that isn't there changes nothing,
        // so a misspelt key would yield the sound dark theme.
        QJsonObject members = theme.value(object).toObject();
        members.remove(key);
        theme.insert(object, members);
    });
}

// Changes the settings alone; the colours follow at the next UpdateStyle(). Both keys are needed:
// the first selects the custom theme, the second holds its text.
void UseCustom(const QString& json)
{
    Keys::NodeEditorTheme.write("custom");
    Keys::UserCustomStyle.write(json);
}

// Has to be called before the update that logs, once for each expected message. QtTest fails the
// test when an announced message doesn't come, so this is an assertion as well as a filter.
void ExpectThemeWarning()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Theme: "));
}

} // namespace

void TestThemeStart::brokenCustomThemeAtStartFallsBackToDark()
{
    // The style is empty until a theme has been applied, and the check for "orange" below shows
    // that this test fills it. With a theme already in force, malformed text would keep those
    // colours and the fallback to dark couldn't be seen.
    QVERIFY2(
        TreeNodeStyle::Global().param(BT::RunningColor).isEmpty(), "must be the run's first theme");
    // Ends after a comma with the brace still open, which makes it malformed JSON rather than an
    // incomplete theme.
    UseCustom("{ \"theme\": \"dark\", ");
    PromptRecorder prompts;
    ExpectThemeWarning();

    const AppliedStyle applied = UpdateStyle(true);

    // The result keeps two things apart: `theme` is the name asked for, `json` the document in
    // force.
    QCOMPARE(applied.theme, QString("custom"));
    QVERIFY(applied.error.contains("not valid JSON"));
    QCOMPARE(applied.json, Resource("editor_style_dark.json"));
    QCOMPARE(StyleCollection::flowViewStyle().BackgroundColor, QColor("#333344"));
    QCOMPARE(StyleCollection::nodeStyle().ConnectionPointDiameter, 8.0f);
    QCOMPARE(TreeNodeStyle::Global().param(BT::RunningColor), QString("orange"));
    QVERIFY(!qApp->styleSheet().isEmpty());
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].title, QString("Theme not applied"));
    QVERIFY(prompts.warnings[0].text.contains("The dark theme is used instead."));
}

void TestThemeApply::init()
{
    // Runs before each test function and each data row, so no theme name or custom text carries
    // over. Styles already applied stay as they are.
    QSettings().clear();
}

void TestThemeApply::builtInThemesMatchTheirTable()
{
    const QJsonObject dark = Object(Resource("editor_style_dark.json"));
    const QJsonObject light = Object(Resource("editor_style_light.json"));
    QCOMPARE(dark.value("theme").toString(), QString("dark"));
    QCOMPARE(light.value("theme").toString(), QString("light"));
    // Object names with their number of members, 3 + 18 + 9 + 5 + 15 = 50 in all. A member added
    // to one theme file needs its count raised here and the same key in the other file.
    const std::pair<const char*, int> sizes[] = { { "GraphicsViewStyle", 3 }, { "NodeStyle", 18 },
        { "ConnectionStyle", 9 }, { "BehaviorTreeNodeStyle", 5 }, { "EmbeddedWidgetStyle", 15 } };
    for (const auto& [object, size] : sizes) {
        QCOMPARE(dark.value(object).toObject().size(), size);
        // keys() is sorted, so the place of a member in the file doesn't matter. Equal key lists
        // carry the counts checked for dark over to light.
        QCOMPARE(light.value(object).toObject().keys(), dark.value(object).toObject().keys());
    }
    const auto value = [](const QJsonObject& theme, const char* object, const char* key) {
        return theme.value(object).toObject().value(key);
    };
    // The raw JSON value is compared, so the form counts too: writing this array as "#ffffff"
    // would fail although the colour is the same.
    QCOMPARE(
        value(dark, "NodeStyle", "NormalBoundaryColor"), QJsonValue(QJsonArray { 255, 255, 255 }));
    QCOMPARE(value(light, "NodeStyle", "ConnectionPointColor"),
        QJsonValue(QJsonArray { 150, 150, 169 }));
    QCOMPARE(value(light, "NodeStyle", "ConnectionPointDiameter").toDouble(), 6.0);
    QCOMPARE(value(dark, "ConnectionStyle", "LineWidth").toDouble(), 3.0);
    QCOMPARE(value(light, "BehaviorTreeNodeStyle", "SuccessColor").toString(), QString("#20ab00"));
    QCOMPARE(
        value(dark, "EmbeddedWidgetStyle", "conditions_background").toString(), QString("#23a8f2"));
    QVERIFY(CheckThemeDocument(Text(dark)).isEmpty());
    QVERIFY(CheckThemeDocument(Text(light)).isEmpty());
}

void TestThemeApply::appliesEachBuiltInTheme_data()
{
    // `file` names the built-in document expected to be in force; it differs from `name` where
    // that is no built-in theme.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("connection");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("control");
    QTest::newRow("dark") << "dark"
                          << "dark" << QColor("#333344") << QColor("darkcyan") << "orange"
                          << "#ff69c3";
    QTest::newRow("light") << "light"
                           << "light" << QColor("#ffffff") << QColor("#666666") << "darkorange"
                           << "#73057d";
    QTest::newRow("unknown name is dark")
        << "solarized"
        << "dark" << QColor("#333344") << QColor("darkcyan") << "orange"
        << "#ff69c3";
    // Letter case counts, so "Light" is as unknown as "solarized" and ends as dark. The editor is
    // as strict about a document's base theme but falls back to light.
    QTest::newRow("names are exact")
        << "Light"
        << "dark" << QColor("#333344") << QColor("darkcyan") << "orange"
        << "#ff69c3";
    // init() has cleared the settings, so "custom" is selected with no stored text. That isn't
    // treated as a failure: the test expects an empty `error` and no box.
    QTest::newRow("custom without text is dark")
        << "custom"
        << "dark" << QColor("#333344") << QColor("darkcyan") << "orange"
        << "#ff69c3";
}

void TestThemeApply::appliesEachBuiltInTheme()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QColor, background);
    QFETCH(QColor, connection);
    QFETCH(QString, running);
    QFETCH(QString, control);
    Keys::NodeEditorTheme.write(name);
    PromptRecorder prompts;

    const AppliedStyle applied = UpdateStyle(true);

    QCOMPARE(applied.error, QString());
    QCOMPARE(applied.theme, name);
    QCOMPARE(applied.json, Resource("editor_style_" + file + ".json"));
    // Expected for the dark rows too: both built-in themes share this sheet file and differ in the
    // values checked below.
    QCOMPARE(qApp->styleSheet(), ApplyPaletteToStyleSheet(Resource("stylesheet_light.qss")));
    QCOMPARE(StyleCollection::flowViewStyle().BackgroundColor, background);
    QCOMPARE(StyleCollection::flowViewStyle().CoarseGridColor, background);
    QCOMPARE(StyleCollection::connectionStyle().normalColor(), connection);
    QCOMPARE(TreeNodeStyle::Global().param(BT::RunningColor), running);
    // What the node widgets build from the document expands with the theme's palette.
    QVERIFY(ApplyPaletteToStyleSheet(PaletteFromTemplate(applied.json))
                .contains("color: " + control + ";"));
    QVERIFY(prompts.warnings.empty());
}

void TestThemeApply::readsStyleFilesFromSourceFolder()
{
    const QString folder = QDir::cleanPath(TestData("../../resources"));
    // Both sides are cleaned because the test path holds ".." parts, which would differ as text
    // while naming the same folder.
    QCOMPARE(QDir::cleanPath(StyleSourceFolder()), folder);
    Keys::NodeEditorTheme.write("light");
    QFile sheet(folder + "/stylesheet_light.qss");
    QVERIFY(sheet.open(QIODevice::ReadOnly));

    // With false the style files come from the source folder, with true from the resources built
    // into the program, as the comparisons in the other tests show.
    const AppliedStyle applied = UpdateStyle(false);

    QCOMPARE(qApp->styleSheet(), ApplyPaletteToStyleSheet(QString::fromUtf8(sheet.readAll())));
    QCOMPARE(applied.json, QString::fromUtf8(ReadWholeFile(folder + "/editor_style_light.json")));
    QCOMPARE(StyleCollection::flowViewStyle().BackgroundColor, QColor("#ffffff"));
}

void TestThemeApply::checkRefusesDocument_data()
{
    // The rows made from the dark theme change one thing, so the reason can be traced to it.
    // `reason` is matched as a part of the message, so a row can fix the full wording or just the
    // member's name.
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << "{ \"NodeStyle\": "
                              << "not valid JSON";
    QTest::newRow("an array") << "[1, 2]"
                              << "not a JSON object";
    QTest::newRow("empty text") << ""
                                << "not valid JSON";
    QTest::newRow("no node style")
        << EditedDark([](QJsonObject& t) { t.remove("NodeStyle"); }) << "no object \"NodeStyle\"";
    QTest::newRow("view style not an object")
        << EditedDark([](QJsonObject& t) { t.insert("GraphicsViewStyle", "#333344"); })
        << "no object \"GraphicsViewStyle\"";
    QTest::newRow("no behavior-tree colours")
        << EditedDark([](QJsonObject& t) { t.remove("BehaviorTreeNodeStyle"); })
        << "no colours in \"BehaviorTreeNodeStyle\"";
    QTest::newRow("empty widget palette")
        << EditedDark([](QJsonObject& t) { t.insert("EmbeddedWidgetStyle", QJsonObject()); })
        << "no colours in \"EmbeddedWidgetStyle\"";
    QTest::newRow("palette key missing") << WithoutMember("EmbeddedWidgetStyle",
        "expand_background") << "can't find palette id: expand_background";
    // The key is there, yet the message is the one for a missing key: a value with a colon yields
    // no usable palette entry.
    QTest::newRow("palette value with a colon") << EditedDark([](QJsonObject& t) {
        QJsonObject palette = t.value("EmbeddedWidgetStyle").toObject();
        palette.insert("text_color", "a:b");
        t.insert("EmbeddedWidgetStyle", palette);
    }) << "can't find palette id: text_color";
    // Every member has the kind it has in the built-in theme; the box names the member.
    QTest::newRow("node style a text")
        << EditedDark([](QJsonObject& t) { t.insert("NodeStyle", "#ffffff"); })
        << "no object \"NodeStyle\"";
    QTest::newRow("colour that does not parse") << WithMember("NodeStyle", "WarningColor",
        "blurple") << "the member \"NodeStyle\".\"WarningColor\" is not a colour but \"blurple\"";
    QTest::newRow("empty colour text") << WithMember("GraphicsViewStyle", "BackgroundColor",
        "") << "\"GraphicsViewStyle\".\"BackgroundColor\" is not a colour";
    // QColor can't parse this style-sheet syntax, so it is accepted for the palette alone;
    // checkAcceptsColourForms() has the same text in "EmbeddedWidgetStyle".
    QTest::newRow("style-sheet form outside the palette") << WithMember("ConnectionStyle",
        "NormalColor", "rgb(1, 2, 3)") << "\"ConnectionStyle\".\"NormalColor\" is not a colour";
    // An array holds exactly three channels and so can't give an alpha; a text such as "#80112233"
    // can.
    QTest::newRow("four channels")
        << WithMember("ConnectionStyle", "NormalColor", QJsonArray { 1, 2, 3, 4 })
        << "\"ConnectionStyle\".\"NormalColor\" is not a colour but [1,2,3,4]";
    // Channels are whole numbers from 0 to 255: 256 is one too many, and the 0.5 of the next row
    // is in range but not whole.
    QTest::newRow("channel over 255") << WithMember("GraphicsViewStyle", "CoarseGridColor",
        QJsonArray { 0, 0, 256 }) << "\"GraphicsViewStyle\".\"CoarseGridColor\" is not a colour";
    QTest::newRow("fractional channel") << WithMember("NodeStyle", "NormalBoundaryColor",
        QJsonArray { 0.5, 0, 0 }) << "\"NodeStyle\".\"NormalBoundaryColor\" is not a colour";
    QTest::newRow("colour as a number") << WithMember("NodeStyle", "FontColor", 7)
                                        << "\"NodeStyle\".\"FontColor\" is not a colour but 7";
    QTest::newRow("number as a text") << WithMember("NodeStyle", "PenWidth", "1.0")
                                      << "\"NodeStyle\".\"PenWidth\" is not a number";
    QTest::newRow("number as an object") << WithMember("NodeStyle", "ConnectionPointDiameter",
        QJsonObject()) << "\"NodeStyle\".\"ConnectionPointDiameter\" is not a number";
    QTest::newRow("bool as a number") << WithMember("ConnectionStyle", "UseDataDefinedColors",
        0) << "\"ConnectionStyle\".\"UseDataDefinedColors\" is not true or false";
    QTest::newRow("status colour that does not parse")
        << WithMember("BehaviorTreeNodeStyle", "RunningColor", "orangeish")
        << "\"BehaviorTreeNodeStyle\".\"RunningColor\" is not a colour";
    // A palette value ends up between "color: " and ";" in a sheet, so this one would read "color:
    // red; border;" and add more than a colour.
    QTest::newRow("palette colour with more after it")
        << WithMember("EmbeddedWidgetStyle", "control_type", "red; border")
        << "\"EmbeddedWidgetStyle\".\"control_type\" is not a colour";
    QTest::newRow("member missing")
        << WithoutMember("NodeStyle", "PenWidth") << "it has no member \"NodeStyle\".\"PenWidth\"";
    // The base theme may be absent, as a row of checkAcceptsColourForms() shows, but when present
    // it has to be a text.
    QTest::newRow("base theme not a text")
        << EditedDark([](QJsonObject& t) { t.insert("theme", 3); })
        << "the member \"theme\" is not a text but 3";
}

void TestThemeApply::checkAcceptsColourForms_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("short hex") << WithMember("NodeStyle", "FontColor", "#abc");
    // Eight digits put the alpha first: 0x80 is an alpha of 128, and the colour is #112233.
    QTest::newRow("hex with alpha") << WithMember("NodeStyle", "FontColor", "#80112233");
    QTest::newRow("keyword") << WithMember("BehaviorTreeNodeStyle", "FailureColor", "crimson");
    QTest::newRow("transparent") << WithMember("ConnectionStyle", "HoveredColor", "transparent");
    QTest::newRow("array") << WithMember("ConnectionStyle", "HoveredColor", QJsonArray { 0, 0, 0 });
    QTest::newRow("palette rgb") << WithMember("EmbeddedWidgetStyle", "text_color", "rgb(1, 2, 3)");
    QTest::newRow("palette rgba") << WithMember(
        "EmbeddedWidgetStyle", "text_color", "rgba(1,2,3,0.5)");
    QTest::newRow("base theme absent") << EditedDark([](QJsonObject& t) { t.remove("theme"); });
    QTest::newRow("unknown member kept")
        << EditedDark([](QJsonObject& t) { t.insert("Comment", QJsonArray { 1 }); });
}

void TestThemeApply::checkAcceptsColourForms()
{
    QFETCH(QString, json);
    QCOMPARE(CheckThemeDocument(json), QString());
}

void TestThemeApply::checkRefusesDocument()
{
    QFETCH(QString, json);
    QFETCH(QString, reason);
    const QString error = CheckThemeDocument(json);
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestThemeApply::badCustomThemeKeepsPreviousColours_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("malformed") << "{ \"theme\": ";
    QTest::newRow("lacks an object")
        << EditedDark([](QJsonObject& t) { t.remove("BehaviorTreeNodeStyle"); });
    QTest::newRow("lacks a palette key") << WithoutMember("EmbeddedWidgetStyle", "text_faded");
    QTest::newRow("framework object not an object")
        << EditedDark([](QJsonObject& t) { t.insert("ConnectionStyle", 3); });
    QTest::newRow("colour that does not parse")
        << WithMember("GraphicsViewStyle", "BackgroundColor", "nightblack");
    QTest::newRow("size of the wrong kind")
        << WithMember("NodeStyle", "ConnectionPointDiameter", "8");
}

void TestThemeApply::badCustomThemeKeepsPreviousColours()
{
    QFETCH(QString, json);
    PromptRecorder prompts;
    Keys::NodeEditorTheme.write("light");
    // Sets the colours that have to survive. It must come before UseCustom(), which overwrites the
    // theme name.
    UpdateStyle(true);
    UseCustom(json);
    ExpectThemeWarning();

    const AppliedStyle applied = UpdateStyle(true);

    QVERIFY(!applied.error.isEmpty());
    QCOMPARE(applied.theme, QString("custom"));
    QCOMPARE(applied.json, Resource("editor_style_light.json"));
    // The refused documents derive from dark while light is in force, so a theme applied in part
    // would show: a diameter of 8 instead of 6, darkcyan instead of #666666, orange instead of
    // darkorange.
    QCOMPARE(StyleCollection::flowViewStyle().BackgroundColor, QColor("#ffffff"));
    QCOMPARE(StyleCollection::nodeStyle().ConnectionPointDiameter, 6.0f);
    QCOMPARE(StyleCollection::connectionStyle().normalColor(), QColor("#666666"));
    QCOMPARE(TreeNodeStyle::Global().param(BT::RunningColor), QString("darkorange"));

    // A sound custom theme is applied again afterwards.
    UseCustom(EditedDark([](QJsonObject& t) {
        // The object is replaced as a whole, so all three of its members have to be listed; a
        // missing one would be refused.
        t.insert("GraphicsViewStyle",
            QJsonObject { { "BackgroundColor", "#123456" }, { "FineGridColor", "#123456" },
                { "CoarseGridColor", "#123456" } });
    }));
    QCOMPARE(UpdateStyle(true).error, QString());
    QCOMPARE(StyleCollection::flowViewStyle().BackgroundColor, QColor("#123456"));
}

void TestThemeApply::badThemeIsShownOnce()
{
    PromptRecorder prompts;
    // Malformed text padded to a length of its own. The second text below has two more spaces,
    // which is enough to count as a new problem with a box of its own.
    UseCustom(QString(41, ' ') + "{");
    // Two messages are announced for two updates: the log gets a line each time, and just the box
    // is held back.
    ExpectThemeWarning();
    ExpectThemeWarning();
    UpdateStyle(true);
    UpdateStyle(true); // a live preview asks again and again: one box is enough
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QVERIFY(prompts.warnings[0].text.contains("The theme \"custom\" can't be used"));
    // This wording depends on a theme applied earlier in the process. As the very first theme,
    // malformed text is reported with the fallback to dark, as in TestThemeStart.
    QVERIFY(prompts.warnings[0].text.contains("The previous colours are kept."));

    UseCustom(QString(43, ' ') + "{");
    ExpectThemeWarning();
    UpdateStyle(true);
    QCOMPARE(prompts.warnings.size(), size_t(2));
}

void TestThemeApply::completesFromBaseTheme()
{
    const QJsonObject incomplete
        = QJsonDocument::fromJson(ReadWholeFile(TestData("themes/incomplete.btthm"))).object();
    // An unreadable or malformed file would also arrive as an empty object, and the completion
    // would then be tested on nothing.
    QVERIFY(!incomplete.isEmpty());
    const QJsonObject light = Object(Resource("editor_style_light.json"));

    const QJsonObject completed = CompleteThemeDocument(incomplete);

    QCOMPARE(completed.value("theme").toString(), QString("light"));
    QCOMPARE(completed.value("ConnectionStyle"), light.value("ConnectionStyle"));
    QCOMPARE(completed.value("EmbeddedWidgetStyle"), light.value("EmbeddedWidgetStyle"));
    // Gaps are filled member by member inside an object: the gradient colour is the file's own,
    // the diameter of 6 comes from light, and together they reach the full 18.
    const QJsonObject node = completed.value("NodeStyle").toObject();
    QCOMPARE(node.value("GradientColor0").toString(), QString("#ff336699"));
    QCOMPARE(node.value("ConnectionPointDiameter").toDouble(), 6.0);
    QCOMPARE(node.size(), 18);
    const QJsonObject colours = completed.value("BehaviorTreeNodeStyle").toObject();
    QCOMPARE(colours.value("SuccessColor").toString(), QString("#ff00ff00"));
    QCOMPARE(colours.value("RunningColor").toString(), QString("darkorange"));
    QCOMPARE(completed.value("Comment").toString(), QString("a member no one reads"));
    QCOMPARE(CheckThemeDocument(Text(completed)), QString());

    // A member of the wrong kind is kept, for the check to name it.
    QJsonObject wrong = incomplete;
    wrong.insert("ConnectionStyle", "not an object");
    const QJsonObject kept = CompleteThemeDocument(wrong);
    QCOMPARE(kept.value("ConnectionStyle").toString(), QString("not an object"));
    QVERIFY(CheckThemeDocument(Text(kept)).contains("no object \"ConnectionStyle\""));

    // The same file with another base: a diameter of 8 in place of 6 shows that the gaps are
    // filled from the theme the document names.
    QJsonObject darkBased = incomplete;
    darkBased.insert("theme", "dark");
    const QJsonObject fromDark = CompleteThemeDocument(darkBased);
    QCOMPARE(fromDark.value("theme").toString(), QString("dark"));
    QCOMPARE(
        fromDark.value("NodeStyle").toObject().value("ConnectionPointDiameter").toDouble(), 8.0);
}

void TestThemeApply::oversizedStoredThemeIsDroppedAtStart()
{
    // regression: a theme with a 100 MB member was kept, and every start parsed it again
    QJsonObject theme = Object(Resource("editor_style_dark.json"));
    // This member alone is as long as the whole bound, so the document exceeds it whatever else it
    // holds.
    theme.insert("Comment", QString(kMaxThemeBytes, QLatin1Char('x')));
    // A background unlike dark's #333344 lets the test tell the oversized theme from the fallback.
    theme.insert("GraphicsViewStyle",
        QJsonObject { { "BackgroundColor", "#123456" }, { "FineGridColor", "#123456" },
            { "CoarseGridColor", "#123456" } });
    const QString huge = Text(theme);
    // The check itself sets no size bound, so the refusal below has to come from UpdateStyle().
    QVERIFY(CheckThemeDocument(huge).isEmpty()); // sound but for its size
    UseCustom(huge);
    PromptRecorder prompts;
    ExpectThemeWarning();

    const AppliedStyle applied = UpdateStyle(true);

    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].title, QString("Theme not applied"));
    QCOMPARE(prompts.warnings[0].text,
        QString("The stored custom theme is removed: it is larger than 1 MiB, too large for a "
                "theme.\nThe dark theme is used instead."));
    // With the text gone, a later start has nothing to parse, and a custom theme without text
    // counts as dark.
    QVERIFY(!QSettings().contains(Keys::UserCustomStyle.key));
    QCOMPARE(applied.json, Resource("editor_style_dark.json"));
    QCOMPARE(StyleCollection::flowViewStyle().BackgroundColor, QColor("#333344"));

    // One just under the bound is applied as any other.
    theme.insert("Comment", QString(kMaxThemeBytes / 2, QLatin1Char('x')));
    UseCustom(Text(theme));
    QCOMPARE(UpdateStyle(true).error, QString());
    QCOMPARE(StyleCollection::flowViewStyle().BackgroundColor, QColor("#123456"));
    // Still the one box for the oversized theme; the sound one adds none.
    QCOMPARE(prompts.warnings.size(), size_t(1));
}
