#include "test_classes.h"

#include "stylesheet.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <stdexcept>

namespace {

QString Resource(const QString& name)
{
    QFile file(QStringLiteral(":/resources/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/** The text of the exception `run` throws; empty when it throws none. */
template <typename F> QString ThrownText(F run)
{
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
    QJsonObject palette = theme.value("EmbeddedWidgetStyle").toObject();
    palette.remove(key);
    theme.insert("EmbeddedWidgetStyle", palette);
    return QString::fromUtf8(QJsonDocument(theme).toJson());
}

} // namespace

void TestStyleSheets::expandsTemplate_data()
{
    QTest::addColumn<QString>("stylesheet");
    QTest::addColumn<QString>("expected");
    const QString block = "// PALETTE START\nx: red\ny: blue\n// PALETTE END\n";

    QTest::newRow("one placeholder per line") << block + "a { color: ${x}; }\nb { color: ${y}; }"
                                              << "a { color: red; }\nb { color: blue; }\n";
    QTest::newRow("only the first placeholder of a line") << block + "a: ${x} ${y} ${nothing};"
                                                          << "a: red ${y} ${nothing};\n";
    QTest::newRow("spaces and carriage return dropped from palette lines")
        << "PALETTE START\n my key : #aa bb \r\nPALETTE END\nc: ${mykey};"
        << "c: #aabb;\n";
    QTest::newRow("first definition wins") << "PALETTE START\nx: red\nx: blue\nPALETTE END\n${x}"
                                           << "red\n";
    QTest::newRow("semicolon is part of the value")
        << "PALETTE START\nw: #dddde0;\nPALETTE END\nbackground: ${w};"
        << "background: #dddde0;;\n";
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
    QTest::newRow("space after opening") << "a: ${ x};" << unknown + " x";
    QTest::newRow("space before closing") << "a: ${x };" << unknown + "x ";
    QTest::newRow("two colons define nothing") << "a: ${z};" << unknown + "z";
}

void TestStyleSheets::badPlaceholderThrows()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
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
    const QRegularExpression url(R"(url\(([^)]*)\))");
    for (auto match = url.globalMatch(sheet); match.hasNext();)
        images.insert(match.next().captured(1));
    QCOMPARE(images.size(), 24);
    for (const QString& image : images)
        QVERIFY2(QFile::exists(image), qPrintable(image));
}

void TestStyleSheets::paletteFromTemplateFillsKeysOfTheme()
{
    QString dark = Resource("editor_style_dark.json");
    QJsonObject theme = QJsonDocument::fromJson(dark.toUtf8()).object();
    QJsonObject palette = theme.value("EmbeddedWidgetStyle").toObject();
    palette.insert("no_such_key", "pink");
    theme.insert("EmbeddedWidgetStyle", palette);
    dark = QString::fromUtf8(QJsonDocument(theme).toJson());

    const QString filled = PaletteFromTemplate(dark);
    const QStringList lines = filled.split('\n');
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
    QTest::newRow("empty object") << R"({"EmbeddedWidgetStyle": {}})";
}

void TestStyleSheets::paletteFromTemplateRefusesThemeWithoutPalette()
{
    QFETCH(QString, json);
    QCOMPARE(ThrownText([&] { PaletteFromTemplate(json); }), QString("Error in JSON file"));
}
