/*
 * Drives the theme editor through its swatches, buttons and dialogs and checks two outputs: the
 * document it holds and the `changed` signals caught by a QSignalSpy. Prompts run in one of two
 * ways: answers queued in a PromptRecorder, or real Qt dialogs worked by a ModalDriver, which has
 * to exist before the click that opens them. Settings are cleared before each test, while the
 * temporary folder `_dir` is shared by the tests of the class. The last test renders the editor
 * and sample widgets to image files.
 */
#include "test_classes.h"

#include "canvas/node_widget.h"
#include "file_limit.h"
#include "fixtures.h"
#include "modal_driver.h"
#include "pipe_unblocker.h"
#include "prompt_recorder.h"
#include "stylesheet.h"
#include "theme.h"
#include "utils/tree_node_style.h"
#include "widgets/color_selector_widget.h"
#include "widgets/theme_editor_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <memory>

#include <sys/stat.h>

namespace {

QJsonObject Object(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QString Text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson());
}

// A missing object, a missing key and a value that isn't text all give an empty string. A colour
// stored as an array therefore reads as empty; the editor writes its colours as text, such as
// "#ff406081".
QString Member(const QString& json, const char* object, const char* key)
{
    return Object(json).value(object).toObject().value(key).toString();
}

// Searches by object name at any depth below the editor and gives a null pointer if the name
// doesn't match. The swatch belongs to the editor and is deleted with it.
ColorSelectorWidget* Swatch(QWidget& editor, const char* name)
{
    return editor.findChild<ColorSelectorWidget*>(name);
}

QPushButton* Button(QWidget& editor, const char* name)
{
    return editor.findChild<QPushButton*>(name);
}

// The signal's first argument is the whole document. Without a signal the result is an empty
// string, so a comparison with a real document fails instead of reading past the spy's end.
QString LastDocument(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}

// Types a path into the live file dialog and accepts it, as a user would.
ModalDriver::Step ChooseFile(const QString& path)
{
    // The step runs later, once the driver meets an open file dialog, so `path` is captured by
    // value: the argument is gone by then.
    return ModalDriver::on<QFileDialog>([path](QFileDialog* dialog) {
        // This is the object name inside Qt's own file dialog, so the helper needs that dialog and
        // not the platform's native one.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        edit->setText(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // The direct connection runs it before this step returns.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

/** Clicks Import and picks `path` in the file dialog. */
void Import(ThemeEditorWidget& editor, const QString& path)
{
    // The click returns after the dialog has closed, so the driver has to be waiting beforehand;
    // finished() then tells whether its step was carried out. A failed QVERIFY here leaves this
    // helper alone, and the calling test runs on.
    ModalDriver driver({ ChooseFile(path) });
    Button(editor, "buttonImport")->click();
    QVERIFY(driver.finished());
}

// A path without a suffix gets ".btthm", so callers pass "mine" and look for "mine.btthm". If the
// target exists a question follows, for which the caller has to queue an answer first.
void Export(ThemeEditorWidget& editor, const QString& path)
{
    ModalDriver driver({ ChooseFile(path) });
    Button(editor, "buttonExport")->click();
    QVERIFY(driver.finished());
}

// Children are listed in the order they were created, which is the same for two editors, so two
// lists can be compared place by place.
QList<QColor> SwatchColours(QWidget& editor)
{
    QList<QColor> colours;
    for (auto* swatch : editor.findChildren<ColorSelectorWidget*>())
        colours.append(swatch->color());
    return colours;
}

QString ScreenshotPath(const QString& name)
{
    // A fixed folder under the system's temporary one, not `_dir`, so the images remain after the
    // run; a later run overwrites them.
    const QString folder = QDir::temp().filePath("sapla_themes");
    QDir().mkpath(folder);
    return QDir(folder).filePath(name + ".png");
}

/** A panel of everyday widgets, to look at the application style sheet. */
QWidget* WidgetGallery()
{
    // Created without a parent, so the caller has to delete the panel. The widgets added to the
    // grid become its children and go with it.
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    auto* tabs = new QTabWidget;
    tabs->addTab(new QLabel("General page"), "General");
    tabs->addTab(new QLabel("Editor page"), "Editor");
    grid->addWidget(tabs, 0, 0, 1, 2);
    grid->addWidget(new QPushButton("Push button"), 1, 0);
    auto* disabled = new QPushButton("Disabled");
    disabled->setEnabled(false);
    grid->addWidget(disabled, 1, 1);
    auto* check = new QCheckBox("Check box");
    check->setChecked(true);
    grid->addWidget(check, 2, 0);
    grid->addWidget(new QCheckBox("Unchecked"), 2, 1);
    auto* radio = new QRadioButton("Radio on");
    radio->setChecked(true);
    grid->addWidget(radio, 3, 0);
    auto* combo = new QComboBox;
    combo->addItems({ "Version 4.x", "Version 3.x" });
    grid->addWidget(combo, 3, 1);
    grid->addWidget(new QLineEdit("Line edit"), 4, 0);
    auto* spin = new QSpinBox;
    spin->setRange(100, 5000);
    spin->setValue(500);
    grid->addWidget(spin, 4, 1);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(40);
    grid->addWidget(slider, 5, 0, 1, 2);
    // A view doesn't own its model, so the panel is made the model's parent and deletes it.
    auto* model = new QStandardItemModel(panel);
    auto* root = new QStandardItem("MainTree");
    root->appendRow(new QStandardItem("SubTree"));
    model->appendRow(root);
    model->appendRow(new QStandardItem("Other"));
    auto* tree = new QTreeView;
    tree->setModel(model);
    // expandAll() works on the items present at the call, so it follows setModel(); otherwise
    // "SubTree" would stay hidden in the picture.
    tree->expandAll();
    tree->setFixedHeight(90);
    grid->addWidget(tree, 6, 0, 1, 2);
    panel->resize(360, 360);
    return panel;
}

/** Labels named as in a node widget, on the theme's node fill, with the node-widget sheet. */
QWidget* NodeSample(const QString& json)
{
    auto* node = new QWidget;
    node->setAutoFillBackground(true);
    // arg() applies to the second string alone, so a percent sign in the palette sheet isn't taken
    // for a placeholder. Tying the fill to "#sample" keeps it from the labels inside.
    node->setStyleSheet(ApplyPaletteToStyleSheet(PaletteFromTemplate(json))
        + QString("QWidget#sample { background-color: %1; }")
              .arg(Member(json, "NodeStyle", "GradientColor0")));
    // Has to match the "#sample" selector above, or the fill isn't painted and the pixel check in
    // screenshots() fails.
    node->setObjectName("sample");
    auto* layout = new QGridLayout(node);
    const std::pair<const char*, const char*> labels[]
        = { { "embeddedTypeControl", "Sequence" }, { "embeddedNameLabel", "MainSequence" },
              { "embeddedTypeDecorator", "Inverter" }, { "embeddedPortName", "target" } };
    int row = 0;
    // The object names are what the sheet's selectors match. These labels take rows 0 to 3, and
    // the conditions label below gets row 4.
    for (const auto& [name, text] : labels) {
        auto* label = new QLabel(text);
        label->setObjectName(name);
        layout->addWidget(label, row++, 0);
    }
    auto* conditions = new QLabel("_skipIf: battery < 10");
    conditions->setObjectName("embeddedConditionsPre");
    layout->addWidget(conditions, row++, 0);
    node->resize(220, 160);
    return node;
}

/** Two real node widgets (a control with a condition and a comment, an action with ports) on
    the theme's node fill, styled as the canvas styles them. */
QWidget* NodeWidgets(const QString& theme, const QString& json)
{
    // Called on the class, not on a widget, so the sheet is shared by the node widgets; it is set
    // before they are made and updated below.
    QtNodes::NodeWidget::SetThemeStylesheet(theme, json);
    auto* panel = new QWidget;
    panel->setObjectName("panel");
    // The selector limits the colour to the panel. A bare declaration would pass down to the node
    // widgets inside it.
    panel->setStyleSheet(QString("QWidget#panel { background-color: %1; }")
                             .arg(Member(json, "NodeStyle", "GradientColor0")));
    auto* layout = new QHBoxLayout(panel);

    auto sequence = std::make_shared<sapla::NodeModel>();
    sequence->name = "Sequence";
    sequence->type = BT::CONTROL;
    auto control = std::make_shared<sapla::NodeInstance>(sequence);
    control->instance_name = "MainSequence";
    control->attributes[sapla::pre_skipIf] = "battery < 10";
    control->attributes[sapla::comment] = "the main loop";

    auto moveTo = std::make_shared<sapla::NodeModel>();
    moveTo->name = "MoveTo";
    moveTo->type = BT::ACTION;
    for (const char* name : { "goal", "speed" }) {
        sapla::PortModel port;
        port.name = name;
        port.direction = BT::INPUT;
        moveTo->ports.push_back(port);
    }
    auto action = std::make_shared<sapla::NodeInstance>(moveTo);
    action->instance_name = "GoHome";
    // One value for each port, in the order pushed above: "{home}" for goal and "0.5" for speed.
    action->port_values = { "{home}", "0.5" };

    for (const auto& instance : { control, action }) {
        // The panel is the parent and deletes the widgets; the layout just places them.
        auto* widget = new QtNodes::NodeWidget(instance, panel);
        widget->onStyleUpdated();
        layout->addWidget(widget);
    }
    panel->resize(420, 200);
    return panel;
}

} // namespace

void TestThemeEditor::init()
{
    // Forgets what an earlier test stored, such as the folder remembered after an import. Files in
    // `_dir` stay, so tests use names of their own or remove a leftover first.
    QSettings().clear();
    QVERIFY(_dir.isValid());
}

void TestThemeEditor::showsBuiltInTheme()
{
    ThemeEditorWidget editor("dark");
    // The editor offers 18 colours for a document of 50 members; the others are derived from these
    // or carried along unchanged.
    QCOMPARE(editor.findChildren<ColorSelectorWidget*>().size(), 18);
    for (auto* swatch : editor.findChildren<ColorSelectorWidget*>()) {
        // Equal minimum and maximum sizes keep the layout from stretching a swatch.
        QCOMPARE(swatch->minimumSize(), QSize(24, 24));
        QCOMPARE(swatch->maximumSize(), QSize(24, 24));
        QVERIFY(swatch->isFlat());
    }
    QCOMPARE(Swatch(editor, "color_background")->color(), QColor("#333344"));
    // The dark theme stores this one as the array [255, 255, 255], so the swatch has to understand
    // that form as well as text.
    QCOMPARE(Swatch(editor, "color_node_boundary")->color(), QColor(255, 255, 255));
    QCOMPARE(Swatch(editor, "color_highlight")->color(), QColor(238, 238, 0));
    QCOMPARE(Swatch(editor, "color_control")->color(), QColor("#ff69c3"));
    QCOMPARE(Swatch(editor, "color_locked")->color(), QColor("#131a33"));
    QCOMPARE(editor.size(), QSize(650, 695));
    QCOMPARE(editor.maximumSize(), QSize(650, 700));
    for (const char* name :
        { "buttonResetDark", "buttonResetLight", "buttonImport", "buttonExport" }) {
        QCOMPARE(Button(editor, name)->minimumHeight(), 30);
        // In a dialog, Enter can click an auto-default button, which here would reset, import or
        // export unasked.
        QVERIFY(!Button(editor, name)->autoDefault());
    }
    QVERIFY(Button(editor, "buttonResetLight")->isCheckable());
    QStringList labels;
    for (auto* label : editor.findChildren<QLabel*>())
        labels.append(label->text());
    QVERIFY(labels.contains("Highlight (\"Find Node\"):"));
    QVERIFY(labels.contains("Node Status (Log/Monitor):"));

    ThemeEditorWidget light("light");
    QCOMPARE(Swatch(light, "color_node_boundary")->color(), QColor(40, 40, 40));
    QCOMPARE(Swatch(light, "color_success")->color(), QColor("#20ab00"));
}

void TestThemeEditor::writesBuiltInThemesWithDerivedColours()
{
    ThemeEditorWidget light("light");
    const QString written = light.themeJson();
    QCOMPARE(QColor(Member(written, "NodeStyle", "GradientColor2")).red(), 247);
    QCOMPARE(Member(written, "NodeStyle", "GradientColor3"),
        Member(written, "NodeStyle", "GradientColor2"));
    // The built-in light file has [150, 150, 169] here, but the editor writes a derived value: the
    // connection colour #666666 blended towards the node fill, 144, 145, 145. Filled points keep
    // #666666 itself.
    QCOMPARE(Member(written, "NodeStyle", "ConnectionPointColor"), QString("#ff909191"));
    QCOMPARE(Member(written, "NodeStyle", "FilledConnectionPointColor"), QString("#ff666666"));
    // Both grid colours follow the background, so the grid stays invisible.
    QCOMPARE(Member(written, "GraphicsViewStyle", "FineGridColor"), QString("#ffffffff"));
    QCOMPARE(Member(written, "GraphicsViewStyle", "CoarseGridColor"), QString("#ffffffff"));
    // This member has no swatch and keeps its text; as a colour written by the editor it would
    // read "#ff808080".
    QCOMPARE(Member(written, "EmbeddedWidgetStyle", "port_line_border"), QString("grey"));
    QCOMPARE(Object(written).value("NodeStyle").toObject().value("PenWidth").toDouble(), 1.0);
    QCOMPARE(Object(written).value("theme").toString(), QString("light"));
    QCOMPARE(CheckThemeDocument(written), QString());

    ThemeEditorWidget dark("dark");
    const QString darkWritten = dark.themeJson();
    // With a dark base both kinds of connection point take the plain connection colour, darkcyan,
    // which is #008b8b; the blend belongs to a light base.
    QCOMPARE(Member(darkWritten, "NodeStyle", "ConnectionPointColor"), QString("#ff008b8b"));
    QCOMPARE(Member(darkWritten, "NodeStyle", "FilledConnectionPointColor"), QString("#ff008b8b"));
    QCOMPARE(Member(darkWritten, "EmbeddedWidgetStyle", "text_faded"), QString("#ffe9eaee"));
    QCOMPARE(Member(darkWritten, "EmbeddedWidgetStyle", "general_type"), QString("#ffffffff"));
    // The held document is the one last written.
    QCOMPARE(dark.themeJson(), darkWritten);
}

void TestThemeEditor::loadingEmitsNothing()
{
    ThemeEditorWidget editor("dark");
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);
    editor.setTheme("light");
    editor.setThemeJson(ReadWholeFile(TestData("themes/valid.btthm")));
    // Text that doesn't parse is still loaded, as a document without colours: the background
    // swatch ends up invalid instead of keeping the colour from valid.btthm. Refusing such text is
    // left to the import.
    editor.setThemeJson("not JSON at all");
    QCOMPARE(spy.count(), 0);
    QVERIFY(!Swatch(editor, "color_background")->color().isValid());
}

void TestThemeEditor::recolouringDerivesColours()
{
    ThemeEditorWidget editor("dark");
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);

    // The fill is 64, 96, 129. The faded titles checked below start from white: 255 - 191 / 10 =
    // 235.9 gives 0xeb, 255 - 159 / 10 = 239.1 gives 0xef, and 255 - 126 / 10 = 242.4 gives 0xf2.
    Swatch(editor, "color_node_background")->setColor(QColor("#406081"));
    // One recolouring sends one signal although it rewrites several members, so a listener gets a
    // document whose derived colours already fit.
    QCOMPARE(spy.count(), 1);
    QString json = LastDocument(spy);
    QCOMPARE(json, editor.themeJson());
    QCOMPARE(Member(json, "NodeStyle", "GradientColor0"), QString("#ff406081"));
    QCOMPARE(Member(json, "NodeStyle", "GradientColor1"), QString("#ff406081"));
    // Half-way towards the dark fade colour #090914, truncated.
    QCOMPARE(Member(json, "NodeStyle", "GradientColor2"), QString("#ff24344a"));
    // By channel: (64 + 9) / 2 = 36.5 gives 0x24, (96 + 9) / 2 = 52.5 gives 0x34, (129 + 20) / 2 =
    // 74.5 gives 0x4a. Each sum is odd, so rounding up instead would show in all three.
    QCOMPARE(Member(json, "NodeStyle", "GradientColor3"), QString("#ff24344a"));
    // Faded titles move a tenth of the way from white towards the fill.
    QCOMPARE(Member(json, "EmbeddedWidgetStyle", "text_faded"), QString("#ffebeff2"));

    // In hex these channels are 0a, c8 and 1e. The base is dark, so both connection-point colours
    // take the value unblended.
    Swatch(editor, "color_connection")->setColor(QColor(10, 200, 30));
    json = LastDocument(spy);
    QCOMPARE(Member(json, "ConnectionStyle", "NormalColor"), QString("#ff0ac81e"));
    QCOMPARE(Member(json, "NodeStyle", "FilledConnectionPointColor"), QString("#ff0ac81e"));
    QCOMPARE(Member(json, "NodeStyle", "ConnectionPointColor"), QString("#ff0ac81e"));

    // Three changes before the document is read again: they add up in the held document, so the
    // last signal carries all of them. With the two changes above that makes five signals.
    Swatch(editor, "color_highlight")->setColor(QColor("#112233"));
    Swatch(editor, "color_background")->setColor(QColor("#010203"));
    Swatch(editor, "color_titles")->setColor(QColor("#aabbcc"));
    json = LastDocument(spy);
    QCOMPARE(spy.count(), 5);
    QCOMPARE(Member(json, "NodeStyle", "WarningColor"), QString("#ff112233"));
    QCOMPARE(Member(json, "EmbeddedWidgetStyle", "port_line_highlight"), QString("#ff112233"));
    QCOMPARE(Member(json, "GraphicsViewStyle", "CoarseGridColor"), QString("#ff010203"));
    QCOMPARE(Member(json, "EmbeddedWidgetStyle", "general_type"), QString("#ffaabbcc"));

    // A light base blends the connection points towards the node fill.
    ThemeEditorWidget light("light");
    QSignalSpy lightSpy(&light, &ThemeEditorWidget::changed);
    Swatch(light, "color_connection")->setColor(QColor(100, 100, 100));
    // The blend lifts 100 to 143 or 144; with a dark base the plain "#ff646464" would be written.
    QCOMPARE(
        Member(LastDocument(lightSpy), "NodeStyle", "ConnectionPointColor"), QString("#ff8f9090"));
}

void TestThemeEditor::baseThemeFromDocument_data()
{
    // `written` is the base theme after loading. "dark" counts in this exact spelling; the absent
    // and the capitalised name both end as light, whereas UpdateStyle() falls back to dark for a
    // name it doesn't know.
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("written");
    QTest::newRow("dark") << "dark"
                          << "dark";
    QTest::newRow("light") << "light"
                           << "light";
    QTest::newRow("missing") << ""
                             << "light";
    QTest::newRow("letter case differs") << "Dark"
                                         << "light";
}

void TestThemeEditor::baseThemeFromDocument()
{
    QFETCH(QString, theme);
    QFETCH(QString, written);
    // All rows use the dark theme's colours, so differences in the derived ones come from the base
    // theme alone.
    QJsonObject document = Object(ThemeJsonText("dark", ":/resources"));
    if (theme.isEmpty())
        document.remove("theme");
    else
        document.insert("theme", theme);
    // Starts as dark, so the rows that end as light also show that the base held before isn't
    // kept.
    ThemeEditorWidget editor("dark");
    editor.setThemeJson(Text(document));
    const QString json = editor.themeJson();
    QCOMPARE(Object(json).value("theme").toString(), written);
    // The fade colour follows the base: dark fades towards #090914, light towards #fbeeee.
    const int red = QColor(Member(json, "NodeStyle", "GradientColor2")).red();
    // The result is half-way from the fill's red to the fade colour's. A fill red of 43, for
    // example, gives (43 + 9) / 2 = 26 = 0x1a for dark and (43 + 251) / 2 = 147 = 0x93 for light.
    QCOMPARE(red, written == "dark" ? 0x1a : 0x93);
}

void TestThemeEditor::readsColourForms_data()
{
    // `value` is a fragment of JSON, so a text brings its own quotes while 5 is a number. An empty
    // fragment stands for a removed member.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("array") << "[1, 2, 3]" << QColor(1, 2, 3);
    // A value that can't be used gives an invalid colour, not the nearest valid one: 300 isn't cut
    // to 255.
    QTest::newRow("array out of range") << "[300, 0, 0]" << QColor();
    QTest::newRow("array too short") << "[1, 2]" << QColor();
    QTest::newRow("keyword") << "\"cyan\"" << QColor("cyan");
    QTest::newRow("eight digits, alpha first") << "\"#80ff0000\"" << QColor(255, 0, 0, 128);
    QTest::newRow("no colour") << "\"nocolor\"" << QColor();
    QTest::newRow("number") << "5" << QColor();
    QTest::newRow("missing") << "" << QColor();
}

void TestThemeEditor::readsColourForms()
{
    QFETCH(QString, value);
    QFETCH(QColor, expected);
    QJsonObject document = Object(ThemeJsonText("dark", ":/resources"));
    QJsonObject node = document.value("NodeStyle").toObject();
    // A bare value such as 5 isn't accepted as a JSON document by all Qt versions, so the fragment
    // is wrapped in brackets, parsed as an array and taken out as element 0.
    if (value.isEmpty())
        node.remove("NormalBoundaryColor");
    else
        node.insert("NormalBoundaryColor",
            QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().at(0));
    document.insert("NodeStyle", node);
    ThemeEditorWidget editor("dark");
    // setThemeJson() takes the document as it is, so a missing member leaves its swatch without a
    // colour. Filling gaps from a base theme is part of the import.
    editor.setThemeJson(Text(document));
    QCOMPARE(Swatch(editor, "color_node_boundary")->color(), expected);
}

void TestThemeEditor::alphaKeptInDocumentNotOnSwatch()
{
    ThemeEditorWidget editor("dark");
    auto* swatch = Swatch(editor, "color_node_boundary");
    // An alpha of 128 is 0x80 and leads the eight digits in the document. The swatch's sheet gets
    // the six-digit form, so the button is painted opaque.
    swatch->setColor(QColor(255, 0, 0, 128));
    QCOMPARE(swatch->styleSheet(), QString("background-color: #ff0000; border: none;"));
    QCOMPARE(Member(editor.themeJson(), "NodeStyle", "NormalBoundaryColor"), QString("#80ff0000"));
}

void TestThemeEditor::resetDarkEndsWithDarkTheme()
{
    // The expected texts come from untouched editors and not from the resource files, since the
    // editor rewrites colours and derives some of them.
    const QString dark = ThemeEditorWidget("dark").themeJson();
    const QString light = ThemeEditorWidget("light").themeJson();
    ThemeEditorWidget editor("light");
    // A user's change that the reset has to drop. It is gone from the first document sent already,
    // which equals the untouched light one.
    Swatch(editor, "color_failure")->setColor(QColor("#123123"));
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);

    Button(editor, "buttonResetDark")->click();

    // First the base theme held before the click, then the dark one.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), light);
    QCOMPARE(spy.at(1).at(0).toString(), dark);
    QCOMPARE(Swatch(editor, "color_failure")->color(), QColor("red"));
}

void TestThemeEditor::resetLightEmitsTwiceOnlyFirstTime()
{
    const QString light = ThemeEditorWidget("light").themeJson();
    ThemeEditorWidget editor("dark");
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);
    QPushButton* reset = Button(editor, "buttonResetLight");

    reset->click();
    // A click that moves the base from dark to light sends two documents. The second click finds
    // it light already and sends one, hence three in all.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(LastDocument(spy), light);
    QVERIFY(reset->isChecked());

    reset->click();
    QCOMPARE(spy.count(), 3);
    QCOMPARE(LastDocument(spy), light);
    // An ordinary checkable button would be released by a second click; this one has to stay down
    // while the base is light.
    QVERIFY(reset->isChecked());
}

void TestThemeEditor::importsValidThemeKeepingUnmanagedMembers()
{
    PromptRecorder prompts;
    prompts.useRealFileDialogs(); // the path is typed into them
    ThemeEditorWidget editor("light");
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);

    Import(editor, TestData("themes/valid.btthm"));

    // Loading a document by setThemeJson() is silent, so the import has to send this signal
    // itself, and just once.
    QCOMPARE(spy.count(), 1);
    QVERIFY(prompts.warnings.empty());
    QCOMPARE(Swatch(editor, "color_background")->color(), QColor("#202020"));
    QCOMPARE(Swatch(editor, "color_connection")->color(), QColor(10, 200, 30));
    QCOMPARE(Swatch(editor, "color_running")->color(), QColor("#ffaa00ff"));
    const QJsonObject json = Object(LastDocument(spy));
    QCOMPARE(json.value("theme").toString(), QString("dark"));
    // Pen width and port border have no swatch. They come through with the file's values instead
    // of the 1.0 and "grey" of the light theme the editor started with.
    QCOMPARE(json.value("NodeStyle").toObject().value("PenWidth").toDouble(), 2.5);
    QCOMPARE(json.value("EmbeddedWidgetStyle").toObject().value("port_line_border").toString(),
        QString("#123456"));
    // The chosen file's folder is stored under the key that the file prompts are given as
    // `settingsKey`.
    QCOMPARE(QDir::cleanPath(Keys::ThemeFolder.read()), QDir::cleanPath(TestData("themes")));
}

void TestThemeEditor::importFillsIncompleteThemeFromBase()
{
    PromptRecorder prompts;
    prompts.useRealFileDialogs(); // the path is typed into them
    // Starts as dark while the file names light as its base, so filling the gaps from the editor's
    // own theme would show, for instance as darkcyan instead of #666666.
    ThemeEditorWidget editor("dark");
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);

    Import(editor, TestData("themes/incomplete.btthm"));

    QCOMPARE(spy.count(), 1);
    QVERIFY(prompts.warnings.empty());
    const QString json = LastDocument(spy);
    QCOMPARE(Object(json).value("theme").toString(), QString("light"));
    QCOMPARE(Swatch(editor, "color_node_background")->color(), QColor("#336699"));
    QCOMPARE(Swatch(editor, "color_node_boundary")->color(), QColor("#ff0000"));
    QCOMPARE(Swatch(editor, "color_success")->color(), QColor("#00ff00"));
    // What the file lacks comes from the light theme, so the document can be applied.
    QCOMPARE(Swatch(editor, "color_connection")->color(), QColor("#666666"));
    QCOMPARE(Swatch(editor, "color_running")->color(), QColor("darkorange"));
    QCOMPARE(Object(json).value("EmbeddedWidgetStyle").toObject().size(), 15);
    QCOMPARE(Member(json, "EmbeddedWidgetStyle", "port_line_border"), QString("grey"));
    QCOMPARE(Object(json).value("NodeStyle").toObject().value("ConnectionPointDiameter").toDouble(),
        6.0);
    QCOMPARE(CheckThemeDocument(json), QString());

    // Sends the imported document through the settings into UpdateStyle(), which shows that what
    // the editor accepts can also be applied.
    Keys::NodeEditorTheme.write("custom");
    Keys::UserCustomStyle.write(json);
    QCOMPARE(UpdateStyle(true).error, QString());
}

void TestThemeEditor::importRefusesMalformedFile_data()
{
    // `file` is either an absolute path to an existing file, whose `content` isn't used, or a bare
    // name under which the test writes `content` into `_dir`.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("truncated JSON")
        << TestData("themes/malformed.btthm") << QByteArray() << "not valid JSON";
    QTest::newRow("not an object") << "array.btthm" << QByteArray("[1, 2, 3]") << "JSON object";
    QTest::newRow("empty file") << "empty.btthm" << QByteArray("") << "not valid JSON";
    // A small document is enough: the import fills the gaps from a base theme, so the one bad
    // value is what the message has to name.
    QTest::newRow("palette value that breaks the style sheet")
        << "colon.btthm" << QByteArray(R"({"EmbeddedWidgetStyle": {"text_color": "red:blue"}})")
        << "can't find palette id: text_color";
    QTest::newRow("node style a text")
        << "shape.btthm" << QByteArray(R"({"theme": "dark", "NodeStyle": "#ffffff"})")
        << "no object \"NodeStyle\"";
    QTest::newRow("colour that does not parse")
        << "colour.btthm"
        << QByteArray(R"({"theme": "dark", "NodeStyle": {"GradientColor0": "deepest black"}})")
        << "the member \"NodeStyle\".\"GradientColor0\" is not a colour but \"deepest black\"";
    QTest::newRow("width of the wrong kind")
        << "width.btthm" << QByteArray(R"({"ConnectionStyle": {"LineWidth": [3]}})")
        << "the member \"ConnectionStyle\".\"LineWidth\" is not a number but [3]";
}

void TestThemeEditor::importReadsOnlyBoundedRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // %1: the path
    QTest::newRow("device") << "device"
                            << "%1 is not a regular file.";
    QTest::newRow("pipe") << "pipe"
                          << "%1 is not a regular file.";
    QTest::newRow("over the bound") << "large"
                                    << "%1 is larger than 1 MiB, too large for a theme.";
}

void TestThemeEditor::importReadsOnlyBoundedRegularFiles()
{
    // regression: /dev/zero ended the program, a pipe blocked it, a theme with a huge member
    // took minutes and was stored
    QFETCH(QString, kind);
    QFETCH(QString, text);
    // Kept for the "device" row. Reading /dev/zero never reaches an end, so it has to be refused
    // for its kind and not after its content is read.
    QString path = "/dev/zero";
    if (kind == "pipe") {
        path = _dir.filePath("pipe.btthm");
        // mkfifo() fails on a path that exists, so a leftover is removed first; removing a file
        // that isn't there does no harm.
        QFile::remove(path);
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == "large") {
        QJsonObject theme = Object(ThemeJsonText("dark", ":/resources"));
        // The padding alone fills the bound, and the theme is sound otherwise, so its size is the
        // sole ground for refusal.
        theme.insert("Comment", QString(kMaxThemeBytes, QLatin1Char('x')));
        path = _dir.filePath("large.btthm");
        QVERIFY(WriteWholeFile(path, QJsonDocument(theme).toJson()));
    }
    PromptRecorder prompts;
    prompts.useRealFileDialogs(); // the path is typed into them
    ThemeEditorWidget editor("dark");
    // Differs from the built-in theme, so `before` also reveals a refused import that resets the
    // editor to its defaults.
    Swatch(editor, "color_comment")->setColor(QColor("#345678"));
    const QString before = editor.themeJson();
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);
    QElapsedTimer clock;
    {
        // Opening a pipe for reading blocks while it has no writer, so the unblocker is in place
        // before the import. The clock is read after this block and includes the unblocker's end.
        const PipeUnblocker unblocker(path);
        clock.start();
        Import(editor, path);
    }
    const qint64 took = clock.elapsed();
    QVERIFY2(took < 2000, qPrintable(QString::number(took)));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(prompts.warnings.size(), size_t(1));
    // The title for a file refused unread or for its size; content that was read and found unfit
    // gets "Invalid theme file".
    QCOMPARE(prompts.warnings[0].title, QString("Error reading file"));
    QCOMPARE(prompts.warnings[0].text, text.arg(path));
    QCOMPARE(editor.themeJson(), before);
}

void TestThemeEditor::importRefusesMalformedFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QString path = file;
    if (QFileInfo(file).isRelative()) {
        path = _dir.filePath(file);
        QVERIFY(WriteWholeFile(path, content));
    }
    PromptRecorder prompts;
    prompts.useRealFileDialogs(); // the path is typed into them
    ThemeEditorWidget editor("dark");
    Swatch(editor, "color_comment")->setColor(QColor("#345678"));
    const QString before = editor.themeJson();
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);

    Import(editor, path);

    QCOMPARE(spy.count(), 0);
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].title, QString("Invalid theme file"));
    QVERIFY2(prompts.warnings[0].text.contains(reason), qPrintable(prompts.warnings[0].text));
    QVERIFY(prompts.warnings[0].text.contains("The theme is not changed."));
    QCOMPARE(editor.themeJson(), before);
}

void TestThemeEditor::importCancelledDoesNothing()
{
    PromptRecorder prompts;
    prompts.useRealFileDialogs(); // the path is typed into them
    ThemeEditorWidget editor("dark");
    const QString before = editor.themeJson();
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);
    ModalDriver driver({ ModalDriver::on<QFileDialog>([](QFileDialog* d) { d->reject(); }) });
    Button(editor, "buttonImport")->click();
    QVERIFY(driver.finished());
    // Cancelling must not even send the unchanged document again.
    QCOMPARE(spy.count(), 0);
    QVERIFY(prompts.warnings.empty());
    QCOMPARE(editor.themeJson(), before);
}

void TestThemeEditor::exportThenImportGivesSameColours()
{
    PromptRecorder prompts;
    prompts.useRealFileDialogs(); // the path is typed into them
    ThemeEditorWidget editor("light");
    Swatch(editor, "color_background")->setColor(QColor("#fafaf0"));
    // An alpha of 200 survives the file just in the eight-digit form, so the round trip covers
    // that too.
    Swatch(editor, "color_decorator")->setColor(QColor(1, 2, 250, 200));
    Swatch(editor, "color_locked")->setColor(QColor("#c0c0c0"));

    Export(editor, _dir.filePath("mine"));

    const QString path = _dir.filePath("mine.btthm");
    // The file holds the editor's document to the letter.
    QCOMPARE(QString::fromUtf8(ReadWholeFile(path)), editor.themeJson());
    // Starts as dark, so the colours and the light base both have to come from the file.
    ThemeEditorWidget other("dark");
    Import(other, path);
    QVERIFY(prompts.warnings.empty());
    QCOMPARE(SwatchColours(other), SwatchColours(editor));
    QCOMPARE(other.themeJson(), editor.themeJson());
}

void TestThemeEditor::failedExportIsReported()
{
    PromptRecorder prompts;
    prompts.useRealFileDialogs(); // the path is typed into them
    ThemeEditorWidget editor("dark");
    // /proc takes no new files, not even from root, so the export fails whoever runs the test. The
    // message names the path with its suffix added.
    Export(editor, "/proc/theme");
    QVERIFY(!QFile::exists("/proc/theme.btthm"));
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].title, QString("Error writing file"));
    QVERIFY(prompts.warnings[0].text.contains("/proc/theme.btthm"));
}

void TestThemeEditor::cutExportKeepsTheOldFile()
{
    PromptRecorder prompts;
    prompts.useRealFileDialogs(); // the path is typed into them
    ThemeEditorWidget editor("dark");
    const QString path = _dir.filePath("kept.btthm");
    const QByteArray before("{}");
    QVERIFY(WriteWholeFile(path, before));
    // Listed after the old file is written and before the export, so a temporary file left behind
    // by the failed write would show as a difference.
    const QStringList entries = FolderEntries(_dir.path());
    prompts.questionAnswers.push_back(QMessageBox::Yes); // replace the existing file
    {
        // The limit is held for the export alone and ends with the block, before the checks read
        // and report.
        FileSizeLimit limit(100); // a theme is longer
        QVERIFY(limit.applied());
        Export(editor, _dir.filePath("kept"));
    }
    // An export that emptied its target before writing would leave a piece of the theme here
    // instead of "{}".
    QCOMPARE(ReadWholeFile(path), before);
    QCOMPARE(FolderEntries(_dir.path()), entries);
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].title, QString("Error writing file"));
    QCOMPARE(prompts.warnings[0].text, QString("Can't write %1: File too large").arg(path));
}

void TestThemeEditor::colourDialogCancelRestoresColour()
{
    ThemeEditorWidget editor("dark");
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);
    auto* swatch = Swatch(editor, "color_background");

    // No PromptRecorder exists in this test, so the click opens a real colour dialog. The driver
    // is set up first because the click returns after the dialog has closed.
    ModalDriver cancel({ ModalDriver::on<QColorDialog>([](QColorDialog* dialog) {
        QVERIFY(dialog->testOption(QColorDialog::ShowAlphaChannel));
        QCOMPARE(dialog->currentColor(), QColor("#333344"));
        // A colour tried in the dialog reaches the swatch and the document at once, which is the
        // first of the two signals counted below; reject() causes the second.
        dialog->setCurrentColor(QColor("#ff0000"));
        dialog->reject();
    }) });
    QTest::mouseClick(swatch, Qt::LeftButton);
    QVERIFY(cancel.finished());
    QCOMPARE(swatch->color(), QColor("#333344"));
    QCOMPARE(spy.count(), 2); // the colour tried, then the one put back
    QCOMPARE(Member(spy.at(0).at(0).toString(), "GraphicsViewStyle", "BackgroundColor"),
        QString("#ffff0000"));
    QCOMPARE(
        Member(LastDocument(spy), "GraphicsViewStyle", "BackgroundColor"), QString("#ff333344"));

    // The first driver's step is used up, so the second dialog gets a driver of its own. This time
    // the tried colour stays.
    ModalDriver accept({ ModalDriver::on<QColorDialog>([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor("#00ff00"));
        dialog->accept();
    }) });
    QTest::mouseClick(swatch, Qt::LeftButton);
    QVERIFY(accept.finished());
    QCOMPARE(swatch->color(), QColor("#00ff00"));
    QCOMPARE(
        Member(LastDocument(spy), "GraphicsViewStyle", "BackgroundColor"), QString("#ff00ff00"));
}

void TestThemeEditor::themeFilesAreAskedThroughThePrompts_data()
{
    QTest::addColumn<bool>("import");
    QTest::addColumn<bool>("answered");
    QTest::newRow("import") << true << true;
    QTest::newRow("import cancelled") << true << false;
    QTest::newRow("export") << false << true;
    QTest::newRow("export cancelled") << false << false;
}

void TestThemeEditor::themeFilesAreAskedThroughThePrompts()
{
    QFETCH(bool, import);
    QFETCH(bool, answered);
    PromptRecorder prompts;
    ThemeEditorWidget editor("dark");
    const QString before = editor.themeJson();
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);
    const QString exported = _dir.filePath("asked.btthm");
    // The row "export" leaves this file in the shared folder, and "export cancelled" would then
    // find it although nothing was written.
    QFile::remove(exported);
    // With no answer queued, the file prompt counts as cancelled.
    if (answered) {
        if (import)
            prompts.openFileAnswers.push_back(TestData("themes/valid.btthm"));
        else
            prompts.saveFileAnswers.push_back(exported);
    }

    Button(editor, import ? "buttonImport" : "buttonExport")->click();

    const auto& asked = import ? prompts.openFiles : prompts.saveFiles;
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0].caption, QString(import ? "Load Custom Theme" : "Save Custom Theme"));
    QCOMPARE(asked[0].filter, QString("theme JSON file (*.btthm)"));
    QCOMPARE(asked[0].settingsKey, Keys::ThemeFolder.key);
    // Just the save prompt asks for a suffix to be added; a file being opened has its full name
    // already.
    QCOMPARE(asked[0].suffix, QString(import ? "" : "btthm"));
    QVERIFY(prompts.warnings.empty());
    if (import) {
        QCOMPARE(spy.count(), answered ? 1 : 0);
        QCOMPARE(
            Swatch(editor, "color_background")->color(), QColor(answered ? "#202020" : "#333344"));
    } else {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(QFile::exists(exported), answered);
        if (answered)
            QCOMPARE(QString::fromUtf8(ReadWholeFile(exported)), before);
    }
}

void TestThemeEditor::swatchAsksForAColourThroughThePrompts_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QColor>("shown");
    // In hex with alpha first this is "#80123456", so the row also follows the alpha from the
    // prompt into the document. The cancelled row expects the colour held before.
    QTest::newRow("chosen") << true << QColor(18, 52, 86, 128);
    QTest::newRow("cancelled") << false << QColor("#333344");
}

void TestThemeEditor::swatchAsksForAColourThroughThePrompts()
{
    QFETCH(bool, chosen);
    QFETCH(QColor, shown);
    PromptRecorder prompts;
    // A cancelled colour prompt is queued as an empty optional, unlike the file prompts, where the
    // queue is left empty.
    prompts.colorAnswers.push_back(chosen ? std::optional<QColor>(shown) : std::nullopt);
    ThemeEditorWidget editor("dark");
    QSignalSpy spy(&editor, &ThemeEditorWidget::changed);
    auto* swatch = Swatch(editor, "color_background");

    QTest::mouseClick(swatch, Qt::LeftButton);

    QCOMPARE(prompts.colorsAsked.size(), size_t(1));
    QCOMPARE(prompts.colorsAsked[0].initial, QColor("#333344"));
    QVERIFY(prompts.colorsAsked[0].alpha);
    QVERIFY(prompts.colorsAsked[0].live); // every colour tried is shown at once
    QCOMPARE(swatch->color(), shown);
    // The real dialog gives two signals on cancel, in colourDialogCancelRestoresColour(); the
    // recorder tries no colour on the way, so one remains.
    QCOMPARE(spy.count(), 1); // the colour chosen, or the old one put back
    QCOMPARE(Member(LastDocument(spy), "GraphicsViewStyle", "BackgroundColor"),
        shown.name(QColor::HexArgb));
}

void TestThemeEditor::screenshots()
{
    PromptRecorder prompts;
    for (const QString theme : { "dark", "light" }) {
        Keys::NodeEditorTheme.write(theme);
        // Applied before the widgets are made, so they are drawn with this theme's application
        // sheet; `applied.json` then feeds the node samples.
        const AppliedStyle applied = UpdateStyle(true);
        QCOMPARE(applied.error, QString());

        ThemeEditorWidget editor(theme);
        editor.show();
        QVERIFY(editor.grab().save(ScreenshotPath("theme_editor_" + theme)));

        // The gallery has no parent, so the pointer deletes it at the end of each round.
        std::unique_ptr<QWidget> gallery(WidgetGallery());
        gallery->show();
        QVERIFY(gallery->grab().save(ScreenshotPath("widgets_" + theme)));

        std::unique_ptr<QWidget> node(NodeSample(applied.json));
        node->show();
        // Grabbed once, so the saved picture and the checked pixel are the same image. That pixel
        // is counted from the image's own size, which keeps it in the bottom right corner on a
        // scaled display too.
        const QImage image = node->grab().toImage();
        QVERIFY(image.save(ScreenshotPath("node_" + theme)));
        std::unique_ptr<QWidget> nodes(NodeWidgets(theme, applied.json));
        nodes->show();
        QVERIFY(nodes->grab().save(ScreenshotPath("node_widgets_" + theme)));
        // The node fill of the theme shows behind the labels.
        QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2),
            QColor(Member(applied.json, "NodeStyle", "GradientColor0")));
    }
}
