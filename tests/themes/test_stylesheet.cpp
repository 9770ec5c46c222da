/*
 * Checks the expansion of palette text into a style sheet, the filling of the embedded widgets'
 * palette from a theme's JSON, and the contrast of icons on hovered buttons. The text tests
 * compare what the functions return, or what they throw, which ThrownText turns into a string. The
 * hover test applies a real theme, moves the mouse over a button, grabs it as an image and
 * measures that with InkContrast.
 */
#include "test_classes.h"

#include "stylesheet.h"
#include "theme.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// A resource that cannot be opened gives an empty string and no failure, so the caller's own
// checks have to notice it.
QString Resource(const QString& name)
{
    QFile file(QStringLiteral(":/resources/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/** The text of the exception `run` throws; empty when it throws none. */
template <typename F> QString ThrownText(F run)
{
    // Catches std::runtime_error and what derives from it; an exception of another kind passes
    // through to the caller.
    try {
        run();
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QString WithoutEmbeddedKey(const QString& json, const QString& key)
{
    QJsonObject theme = QJsonDocument::fromJson(json.toUtf8()).object();
    // toObject() returns a copy, so the changed palette has to be inserted again below; without
    // that, the theme would keep the key.
    QJsonObject palette = theme.value("EmbeddedWidgetStyle").toObject();
    palette.remove(key);
    theme.insert("EmbeddedWidgetStyle", palette);
    return QString::fromUtf8(QJsonDocument(theme).toJson());
}

/** Relative luminance of a colour, as contrast ratios are defined on it. */
double Luminance(QRgb rgb)
{
    // Turns an sRGB channel value into linear light, from 0 for 0 to 1 for 255. The value 10
    // (0.0392) still takes the straight part of the curve, 11 (0.0431) the power.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb))
        + 0.0722 * channel(qBlue(rgb));
}

// The order of the colours does not matter. The result runs from 1 for equal colours to 21 for
// black and white, which is (1 + 0.05) / (0 + 0.05).
double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/** How well the picture's drawing stands out of its ground: the ground is its most common
    colour, and the result is the strongest contrast of any pixel inside `area` against it. */
double InkContrast(const QImage& picture, const QRect& area)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // Counted over the whole picture and not just the area, so that the fill of the button
    // outweighs the icon drawn on it. The RGB32 format makes every pixel opaque, so equal colours
    // share one key.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    // No contrast is lower than 1, so an area that lies outside the picture gives 1.0 and fails a
    // 3:1 check instead of passing unseen.
    double best = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, Contrast(image.pixel(x, y), ground));
    return best;
}

} // namespace

// Each row holds a whole sheet, palette and body, and its exact expansion. Every line that is put
// out ends in a line break, even where the last line of the input has none, hence the break at the
// end of the expected texts.
void TestStyleSheets::expandsTemplate_data()
{
    QTest::addColumn<QString>("stylesheet");
    QTest::addColumn<QString>("expected");
    const QString block = "// PALETTE START\nx: red\ny: blue\n// PALETTE END\n";

    QTest::newRow("one placeholder per line") << block + "a { color: ${x}; }\nb { color: ${y}; }"
                                              << "a { color: red; }\nb { color: blue; }\n";
    // After the first replacement the rest of the line is left as it is: ${y} stays although it is
    // defined, and the undefined ${nothing} does not throw.
    QTest::newRow("only the first placeholder of a line") << block + "a: ${x} ${y} ${nothing};"
                                                          << "a: red ${y} ${nothing};\n";
    // The palette line is reduced to mykey:#aabb, so the body has to ask for the key without its
    // space.
    QTest::newRow("spaces and carriage return dropped from palette lines")
        << "PALETTE START\n my key : #aa bb \r\nPALETTE END\nc: ${mykey};"
        << "c: #aabb;\n";
    QTest::newRow("first definition wins") << "PALETTE START\nx: red\nx: blue\nPALETTE END\n${x}"
                                           << "red\n";
    // The value is "#dddde0;" and the body adds a semicolon of its own, which makes two.
    QTest::newRow("semicolon is part of the value")
        << "PALETTE START\nw: #dddde0;\nPALETTE END\nbackground: ${w};"
        << "background: #dddde0;;\n";
    // The line that closes the palette is still read as a definition. Without its spaces, "e:
    // green PALETTE END" gives e the value greenPALETTEEND.
    QTest::newRow("end line is a palette line too") << "PALETTE START\ne: green PALETTE END\n${e}"
                                                    << "greenPALETTEEND\n";
    QTest::newRow("end line last gives nothing") << "PALETTE START\nx: red\nPALETTE END"
                                                 << "";
    QTest::newRow("no start line gives nothing") << "QLabel { color: red; }"
                                                 << "";
    QTest::newRow("no end line gives nothing") << "PALETTE START\nx: red\nc: ${x}"
                                               << "";
    QTest::newRow("lines before the start are dropped")
        << "QWidget { color: red; }\nPALETTE START\nPALETTE END\nQLabel {}"
        << "QLabel {}\n";
    // The block already ends in a line break, so the two added here are two empty lines of the
    // body. The carriage return is kept in the body, while palette lines lose theirs.
    QTest::newRow("empty lines, tabs and carriage returns stay")
        << block + "\n\n\tcolor: ${x};\r\n/* c */"
        << "\n\n\tcolor: red;\r\n/* c */\n";
}

void TestStyleSheets::expandsTemplate()
{
    QFETCH(QString, stylesheet);
    QFETCH(QString, expected);
    QCOMPARE(ApplyPaletteToStyleSheet(stylesheet), expected);
}

void TestStyleSheets::badPlaceholderThrows_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    const QString unknown = "Problem loading stylesheet: can't find palette id: ";
    QTest::newRow("unclosed") << "a { color: ${x; "
                              << "problem loading stylesheet. Unclosed ${}";
    QTest::newRow("unknown key") << "a: ${nope};" << unknown + "nope";
    // Spaces inside a placeholder count as part of the key, unlike those in a palette line, so "
    // x" and "x " are both unknown although x is defined.
    QTest::newRow("space after opening") << "a: ${ x};" << unknown + " x";
    QTest::newRow("space before closing") << "a: ${x };" << unknown + "x ";
    // The palette of badPlaceholderThrows() holds "z: a:b"; its second colon keeps the line from
    // defining z.
    QTest::newRow("two colons define nothing") << "a: ${z};" << unknown + "z";
}

void TestStyleSheets::badPlaceholderThrows()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    // The line before body uses x correctly, so an exception naming another key cannot stem from a
    // palette that was not read at all.
    const QString stylesheet = "PALETTE START\nx: red\nz: a:b\nPALETTE END\nok: ${x};\n" + body;
    QCOMPARE(ThrownText([&] { ApplyPaletteToStyleSheet(stylesheet); }), message);
}

void TestStyleSheets::applicationTemplateUsesExistingImages()
{
    const QString sheet = ApplyPaletteToStyleSheet(Resource("stylesheet_light.qss"));
    QVERIFY(!sheet.isEmpty());
    QVERIFY(!sheet.contains("${"));
    QVERIFY(sheet.contains("#dddde0;;")); // the palette value that carries its own semicolon

    QSet<QString> images;
    // Captures the text between the parentheses unchanged, so a path written in quotes would keep
    // them and fail the check for an existing file.
    const QRegularExpression url(R"(url\(([^)]*)\))");
    for (auto match = url.globalMatch(sheet); match.hasNext();)
        images.insert(match.next().captured(1));
    // An exact number of different images, each counted once however often the sheet uses it.
    // Adding an image to the sheet or dropping one means changing this number.
    QCOMPARE(images.size(), 24);
    for (const QString& image : images)
        QVERIFY2(QFile::exists(image), qPrintable(image));
}

void TestStyleSheets::paletteFromTemplateFillsKeysOfTheme()
{
    QString dark = Resource("editor_style_dark.json");
    QJsonObject theme = QJsonDocument::fromJson(dark.toUtf8()).object();
    QJsonObject palette = theme.value("EmbeddedWidgetStyle").toObject();
    // The template decides which keys appear, so a key that only the theme has must not reach the
    // result.
    palette.insert("no_such_key", "pink");
    theme.insert("EmbeddedWidgetStyle", palette);
    dark = QString::fromUtf8(QJsonDocument(theme).toJson());

    const QString filled = PaletteFromTemplate(dark);
    const QStringList lines = filled.split('\n');
    // The filled line has no semicolon at its end; one would become part of the value and appear
    // twice in the expanded sheet.
    QVERIFY(lines.contains("control_type: #ff69c3"));
    QVERIFY(lines.contains("text_bg_color: transparent"));
    QVERIFY(!filled.contains("no_such_key"));
    const QString sheet = ApplyPaletteToStyleSheet(filled);
    QVERIFY(sheet.contains("color: #ff69c3;"));
    QVERIFY(sheet.contains("background-color: #23a8f2;"));

    // A key the theme lacks stays "key;", and the expansion then fails on its first use.
    const QString lacking = PaletteFromTemplate(WithoutEmbeddedKey(dark, "expand_text"));
    QVERIFY(lacking.split('\n').contains("expand_text;"));
    QCOMPARE(ThrownText([&] { ApplyPaletteToStyleSheet(lacking); }),
        QString("Problem loading stylesheet: can't find palette id: expand_text"));
}

void TestStyleSheets::paletteFromTemplateRefusesThemeWithoutPalette_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("not JSON") << "{ broken";
    QTest::newRow("no member") << R"({"NodeStyle": {}})";
    QTest::newRow("member is an array") << R"({"EmbeddedWidgetStyle": ["white"]})";
    // An empty palette is refused like a missing one, whereas a palette that lacks a single key is
    // still filled and fails only in the expansion.
    QTest::newRow("empty object") << R"({"EmbeddedWidgetStyle": {}})";
}

void TestStyleSheets::paletteFromTemplateRefusesThemeWithoutPalette()
{
    QFETCH(QString, json);
    QCOMPARE(ThrownText([&] { PaletteFromTemplate(json); }), QString("Error in JSON file"));
}

void TestStyleSheets::hoveredIconButtonsStayReadable_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("kind");
    // 0: tool button, 1: auto-raised tool button, 2: flat push button, 3: a tab's close button
    for (const char* theme : { "dark", "light" }) {
        QTest::addRow("%s, tool button", theme) << theme << 0;
        QTest::addRow("%s, auto-raised tool button", theme) << theme << 1;
        QTest::addRow("%s, flat push button", theme) << theme << 2;
        QTest::addRow("%s, tab close button", theme) << theme << 3;
    }
}

// A hovered icon button keeps its icon readable: the icon stands out of the hover fill at least
// 3:1, as it does of the plain button.
void TestStyleSheets::hoveredIconButtonsStayReadable()
{
    QFETCH(QString, theme);
    QFETCH(int, kind);
    // The choice is stored before UpdateStyle() applies it. Neither is undone here, so the light
    // theme of the last rows is still set when this test ends.
    Keys::NodeEditorTheme.write(theme);
    UpdateStyle(true);

    // Owns the widgets made below. It is declared before the scope guard and so destroyed after
    // it, which keeps elsewhere alive while the guard moves the mouse there.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* elsewhere = new QWidget(&window); // where the mouse rests when nothing is hovered
    elsewhere->setMinimumSize(40, 40);
    layout->addWidget(elsewhere);
    const QIcon icon(":/resources/icons_svg/splitV.svg"); // a grey icon, as most are
    QWidget* button = nullptr;
    if (kind <= 1) {
        auto* tool = new QToolButton(&window);
        tool->setIcon(icon);
        tool->setIconSize(QSize(20, 20));
        tool->setAutoRaise(kind == 1);
        button = tool;
    } else if (kind == 2) {
        auto* push = new QPushButton(&window);
        push->setIcon(icon);
        push->setIconSize(QSize(20, 20));
        push->setFlat(true);
        button = push;
    } else {
        auto* tabs = new QTabWidget(&window);
        tabs->setTabsClosable(true);
        tabs->addTab(new QWidget, QStringLiteral("Untitled"));
        layout->addWidget(tabs);
        button = tabs->tabBar()->tabButton(0, QTabBar::RightSide);
    }
    // tabButton() gives null when the style puts the close button on the left side of the tab.
    QVERIFY(button);
    // The close button belongs to the tab bar, whose tab widget is already in the layout; adding
    // the button as well would pull it out of its tab.
    if (kind != 3)
        layout->addWidget(button);
    window.resize(240, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The icon's place in the middle of the button, clear of its border.
    QRect iconArea(QPoint(0, 0), kind == 3 ? button->size() - QSize(4, 4) : QSize(20, 20));
    // Placed only now that the window is shown, since the layout has given the button its final
    // size by then.
    iconArea.moveCenter(button->rect().center());

    // Also when a check fails: the mouse must not rest where the next row's button appears.
    const auto away
        = qScopeGuard([elsewhere] { QTest::mouseMove(elsewhere, elsewhere->rect().center()); });
    QTest::mouseMove(elsewhere, elsewhere->rect().center());
    // Hover changes only once the event is handled, so the test waits before it grabs; an
    // immediate picture could still show the former state.
    QTRY_VERIFY(!button->underMouse());
    const double plain = InkContrast(button->grab().toImage(), iconArea);
    QTest::mouseMove(button, button->rect().center());
    QTRY_VERIFY(button->underMouse());
    const QImage hovered = button->grab().toImage();
    const double ink = InkContrast(hovered, iconArea);
    // Tested before the hovered value, so that an icon too faint even on the plain button is told
    // apart from one lost in the hover fill.
    QVERIFY2(plain >= 3.0, qPrintable(QString("plain %1").arg(plain)));
    QVERIFY2(ink >= 3.0, qPrintable(QString("hovered %1 (plain %2)").arg(ink).arg(plain)));
}
