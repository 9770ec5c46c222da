/*
 * Checks the node, connection and view styles: their defaults, how they are read from and written
 * to JSON, and the shared copies kept by StyleCollection. A node or view style read from text
 * starts blank, so a missing key gives an invalid colour or 0; a connection style starts from its
 * defaults and replaces only the keys it is given. The shared copies outlive a slot, so each test
 * that changes them puts them back at its end.
 */
#include <QtNodes/internal/style_collection.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace QtNodes;

namespace {

// Wraps the fields in an object under the record's name, the shape in which the style constructors
// look for them. toJson yields UTF-8 bytes, hence the conversion.
QString document(const QString& record, const QJsonObject& fields)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject { { record, fields } }).toJson());
}

// Every colour and number of a NodeStyle, keyed by field name.
QVariantMap fields(const NodeStyle& style)
{
    return style.toVariantMap();
}

} // namespace

class StyleTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsComeFromTheBuiltInDocument()
    {
        const NodeStyle node;
        QCOMPARE(node.DashedBoundaryColor.alpha(), 0);
        QCOMPARE(node.NormalBoundaryColor, QColor(255, 255, 255));
        QCOMPARE(node.SelectedBoundaryColor, QColor(255, 165, 0));
        QCOMPARE(node.GradientColor0, QColor("gray"));
        QCOMPARE(node.GradientColor3, QColor(58, 58, 58));
        QCOMPARE(node.ShadowColor, QColor(20, 20, 20));
        QCOMPARE(node.FontColor, QColor("white"));
        QCOMPARE(node.FilledConnectionPointColor, QColor("cyan"));
        QCOMPARE(node.ErrorColor, QColor("red"));
        QCOMPARE(node.WarningColor, QColor(128, 128, 0));
        // QCOMPARE allows floats a small relative tolerance, so these need not match bit for bit.
        QCOMPARE(node.PenWidth, 1.0f);
        QCOMPARE(node.HoveredPenWidth, 1.5f);
        QCOMPARE(node.ConnectionPointDiameter, 8.0f);
        QCOMPARE(node.Opacity, 0.8f);

        const ConnectionStyle connection;
        QCOMPARE(connection.constructionColor(), QColor("gray"));
        QCOMPARE(connection.normalColor(), QColor("darkcyan"));
        QCOMPARE(connection.selectedColor(), QColor(100, 100, 100));
        QCOMPARE(connection.selectedHaloColor(), QColor("orange"));
        QCOMPARE(connection.hoveredColor(), QColor("lightcyan"));
        QCOMPARE(connection.lineWidth(), 3.0f);
        QCOMPARE(connection.constructionLineWidth(), 2.0f);
        QCOMPARE(connection.pointDiameter(), 10.0f);
        QCOMPARE(connection.useDataDefinedColors(), false);

        const GraphicsViewStyle view;
        QCOMPARE(view.BackgroundColor, QColor(53, 53, 53));
        QCOMPARE(view.FineGridColor, QColor(60, 60, 60));
        QCOMPARE(view.CoarseGridColor, QColor(25, 25, 25));
    }

    void colourValues_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("rgb array") << QJsonValue(QJsonArray { 255, 165, 0 }) << QColor(255, 165, 0);
        // A component outside 0 to 255 makes the whole colour invalid; it is not clamped to the
        // nearest limit.
        QTest::newRow("component 256") << QJsonValue(QJsonArray { 256, 0, 0 }) << QColor();
        QTest::newRow("component -1") << QJsonValue(QJsonArray { -1, 0, 0 }) << QColor();
        // Alpha can't be given in an array: the 40 is dropped and the colour stays opaque. Text
        // can carry it, as the argb row shows.
        QTest::newRow("fourth ignored")
            << QJsonValue(QJsonArray { 10, 20, 30, 40 }) << QColor(10, 20, 30, 255);
        // A component that isn't a whole number reads as 0, so 1.5 becomes neither 1 nor 2 and the
        // colour is still valid.
        QTest::newRow("fraction is 0") << QJsonValue(QJsonArray { 1.5, 2, 3 }) << QColor(0, 2, 3);
        QTest::newRow("transparent") << QJsonValue("transparent") << QColor(0, 0, 0, 0);
        // Alpha comes first in eight-digit text: hex 80 is 128, followed by full red.
        QTest::newRow("argb text") << QJsonValue("#80ff0000") << QColor(255, 0, 0, 128);
        QTest::newRow("svg name") << QJsonValue("darkcyan") << QColor(0, 139, 139);
        QTest::newRow("unknown name") << QJsonValue("notacolour") << QColor();
        QTest::newRow("number") << QJsonValue(12) << QColor();
        QTest::newRow("empty text") << QJsonValue("") << QColor();
    }

    void colourValues()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QColor, expected);
        // The same value goes through all three records, which must agree on whether it is a
        // colour.
        const NodeStyle node(document("NodeStyle", { { "FontColor", value } }));
        QCOMPARE(node.FontColor.isValid(), expected.isValid());
        if (expected.isValid()) {
            // rgba compares the 8-bit channels including alpha, whereas QColor equality also
            // depends on the colour model in which the value is held.
            QCOMPARE(node.FontColor.rgba(), expected.rgba());
        }
        const GraphicsViewStyle view(document("GraphicsViewStyle", { { "FineGridColor", value } }));
        QCOMPARE(view.FineGridColor.isValid(), expected.isValid());
        // A key that is present but unreadable replaces the connection default with an invalid
        // colour; it does not fall back to it.
        const ConnectionStyle connection(document("ConnectionStyle", { { "NormalColor", value } }));
        QCOMPARE(connection.normalColor().isValid(), expected.isValid());
    }

    void nodeStyleTextDefinesTheWholeRecord_data()
    {
        // All four texts give the same blank record: an unusable document counts as one without
        // any keys.
        QTest::addColumn<QString>("text");
        QTest::newRow("empty member") << R"({"NodeStyle": {}})";
        QTest::newRow("not json") << "this is { not json";
        QTest::newRow("not an object") << "[1, 2, 3]";
        QTest::newRow("member not an object") << R"({"NodeStyle": 5})";
    }

    void nodeStyleTextDefinesTheWholeRecord()
    {
        QFETCH(QString, text);
        const QVariantMap values = fields(NodeStyle(text));
        // 18 fields are 14 colours and 4 numbers. A new field in NodeStyle changes this count and,
        // if it is a colour, the one below.
        QCOMPARE(values.size(), 18);
        int colours = 0;
        for (const QVariant& value : values) {
            if (value.typeId() == QMetaType::QColor) {
                QVERIFY(!value.value<QColor>().isValid());
                ++colours;
            } else {
                QCOMPARE(value.toFloat(), 0.0f);
            }
        }
        QCOMPARE(colours, 14);
    }

    void nodeStyleNumbersFromJson()
    {
        const NodeStyle node(document("NodeStyle", { { "PenWidth", 2.5 }, { "Opacity", "x" } }));
        QCOMPARE(node.PenWidth, 2.5f);
        // Text where a number is expected gives 0, not the default of 0.8.
        QCOMPARE(node.Opacity, 0.0f);
    }

    void connectionStyleOverridesOnlyGivenKeys()
    {
        const ConnectionStyle wider(document("ConnectionStyle", { { "LineWidth", 5 } }));
        QCOMPARE(wider.lineWidth(), 5.0f);
        QCOMPARE(wider.normalColor(), QColor("darkcyan"));
        QCOMPARE(wider.pointDiameter(), 10.0f);

        // Null counts as a key that wasn't given, so the default stays.
        const ConnectionStyle nulled(
            document("ConnectionStyle", { { "NormalColor", QJsonValue::Null } }));
        QCOMPARE(nulled.normalColor(), QColor("darkcyan"));

        // Text is not converted to a flag; only a JSON boolean can switch it on.
        const ConnectionStyle flagText(
            document("ConnectionStyle", { { "UseDataDefinedColors", "yes" } }));
        QCOMPARE(flagText.useDataDefinedColors(), false);
        const ConnectionStyle flagOn(
            document("ConnectionStyle", { { "UseDataDefinedColors", true } }));
        QCOMPARE(flagOn.useDataDefinedColors(), true);

        // Unreadable text leaves the connection defaults whole, while a node style would come out
        // blank.
        const ConnectionStyle broken(QStringLiteral("{ broken"));
        QCOMPARE(broken.lineWidth(), 3.0f);
        QCOMPARE(broken.selectedHaloColor(), QColor("orange"));
    }

    void viewStyleMissingKeyIsInvalid()
    {
        const GraphicsViewStyle view(document("GraphicsViewStyle",
            { { "BackgroundColor", "#010203" }, { "FineGridColor", "blue" } }));
        QCOMPARE(view.BackgroundColor, QColor(1, 2, 3));
        QCOMPARE(view.FineGridColor, QColor("blue"));
        // The built-in (25, 25, 25) is not used to fill the gap.
        QVERIFY(!view.CoarseGridColor.isValid());
    }

    void recordsIgnoreOtherMembers()
    {
        // Several records share one document, and each style picks out only its own member. There
        // is none for connections here, so that style keeps its defaults.
        const QString text = R"({"theme": "dark", "BehaviorTreeNodeStyle": {"x": 1},
            "NodeStyle": {"FontColor": "red"}, "GraphicsViewStyle": {"FineGridColor": "red"}})";
        QCOMPARE(NodeStyle(text).FontColor, QColor("red"));
        QCOMPARE(GraphicsViewStyle(text).FineGridColor, QColor("red"));
        QCOMPARE(ConnectionStyle(text).normalColor(), QColor("darkcyan"));
    }

    void nodeStyleFromVariant()
    {
        QCOMPARE(QByteArray(QMetaType::fromType<NodeStyle>().name()), "QtNodes::NodeStyle");
        // A variant that holds neither a style nor a map, such as an empty one or the number 42,
        // gives the default record and not a blank one.
        QCOMPARE(NodeStyle(QVariant()).Opacity, 0.8f);
        QCOMPARE(NodeStyle(QVariant(42)).NormalBoundaryColor, QColor(255, 255, 255));

        NodeStyle custom;
        custom.WarningColor = QColor("magenta");
        custom.PenWidth = 4;
        const NodeStyle copied(QVariant::fromValue(custom));
        QCOMPARE(copied.WarningColor, QColor("magenta"));
        QCOMPARE(copied.PenWidth, 4.0f);

        // A map is read like a JSON document, so the record name is the outer key and fields left
        // out become invalid.
        const QVariantMap doc { { "NodeStyle", QVariantMap { { "FontColor", "lime" } } } };
        // Braces are needed: with parentheses this line would declare a function that takes a
        // QVariant named doc.
        const NodeStyle fromMap { QVariant(doc) };
        QCOMPARE(fromMap.FontColor, QColor("lime"));
        QVERIFY(!fromMap.NormalBoundaryColor.isValid());
    }

    void toJsonWritesHexColours()
    {
        const QJsonObject node = NodeStyle().toJson()["NodeStyle"].toObject();
        // Node colours are written with eight digits, alpha first, so a transparent colour
        // survives being saved.
        QCOMPARE(node["DashedBoundaryColor"].toString(), QStringLiteral("#00000000"));
        QCOMPARE(node["SelectedBoundaryColor"].toString(), QStringLiteral("#ffffa500"));
        // The field is a float, and 0.8f widened to double is about 0.80000001. Compared with the
        // double 0.8 it would lie outside QCOMPARE's tolerance.
        QCOMPARE(node["Opacity"].toDouble(), double(0.8f));
        QCOMPARE(node.size(), 18);

        const QJsonObject connection = ConnectionStyle().toJson()["ConnectionStyle"].toObject();
        // Connection colours are written with six digits, so their alpha is not stored.
        QCOMPARE(connection["SelectedHaloColor"].toString(), QStringLiteral("#ffa500"));
        // The fallback is true, so a missing key or a value of another type would fail the check
        // instead of passing as false.
        QCOMPARE(connection["UseDataDefinedColors"].toBool(true), false);
        QCOMPARE(connection.size(), 9);

        const QJsonObject view = GraphicsViewStyle().toJson()["GraphicsViewStyle"].toObject();
        // 53 is 35 in hex, once for each channel.
        QCOMPARE(view["BackgroundColor"].toString(), QStringLiteral("#353535"));
    }

    void toJsonReadsBack()
    {
        NodeStyle style;
        // An alpha of 4 is lost unless it is both written and read back.
        style.FontColor = QColor(1, 2, 3, 4);
        const NodeStyle back(style.toJson());
        QCOMPARE(back.FontColor.rgba(), style.FontColor.rgba());
        QCOMPARE(fields(back), fields(style));
    }

    void variantMapRoundTrip()
    {
        const NodeStyle style;
        // Starts blank, so every value that matches afterwards must have come from the map.
        NodeStyle other(QStringLiteral("{}"));
        other.fromVariantMap(style.toVariantMap());
        QCOMPARE(fields(other), fields(style));
        // Keys absent from the map are reset, not kept: an empty map clears the colours and sets
        // the numbers to 0.
        other.fromVariantMap({});
        QVERIFY(!other.FontColor.isValid());
        QCOMPARE(other.Opacity, 0.0f);
    }

    void typeColourIsStable()
    {
        const ConnectionStyle style;
        // The colour must depend on the type id alone, so that asking again gives the same one.
        const QColor a = style.normalColor(QStringLiteral("int"));
        QCOMPARE(style.normalColor(QStringLiteral("int")), a);
        for (const QString id : { "int", "double", "std::string", "" }) {
            const QColor colour = style.normalColor(id).toHsl();
            // Saturation has a lower limit, so no type turns out grey, and the fixed lightness
            // below keeps all of them equally bright. Hue varies, but only up to 255 of QColor's
            // 359.
            QVERIFY(colour.hslSaturation() >= 120 && colour.hslSaturation() <= 248);
            QCOMPARE(colour.lightness(), 160);
            QVERIFY(colour.hslHue() <= 255);
            QCOMPARE(colour.alpha(), 255);
        }
    }

    void loadJsonFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("style.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(document("GraphicsViewStyle", { { "BackgroundColor", QJsonArray { 9, 8, 7 } } })
                       .toUtf8());
        // Closing flushes the buffered bytes; before that, the loader could find an empty file.
        file.close();
        GraphicsViewStyle style;
        style.loadJsonFile(path);
        QCOMPARE(style.BackgroundColor, QColor(9, 8, 7));
    }

    void missingFileWarnsAndKeepsTheRecord()
    {
        const QString path = QStringLiteral("/no/such/style.json");
        // Has to come before the call that warns. The text must match exactly, with both spaces
        // after "file", and the test also fails if the warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, "Couldn't open file  \"/no/such/style.json\"");
        NodeStyle style;
        style.loadJsonFile(path);
        QCOMPARE(style.Opacity, 0.8f);
    }

    void collectionSettersKeepReferences()
    {
        // One is a reference to the shared style, the other a copy for restoring it. The setters
        // must assign into the existing object, or references held elsewhere would go on showing
        // the old values.
        const NodeStyle& global = StyleCollection::nodeStyle();
        const NodeStyle saved = global;
        NodeStyle::setNodeStyle(document("NodeStyle", { { "PenWidth", 7 } }));
        QCOMPARE(global.PenWidth, 7.0f);
        // The setter builds a complete record from the text, so fields it doesn't mention are
        // blanked and not kept.
        QVERIFY(!global.FontColor.isValid());
        StyleCollection::setNodeStyle(saved);
        QCOMPARE(global.PenWidth, 1.0f);

        const ConnectionStyle& connection = StyleCollection::connectionStyle();
        // Unreadable text is applied as a default connection style, hence the width of 3.
        ConnectionStyle::setConnectionStyle(QStringLiteral("not json"));
        QCOMPARE(connection.lineWidth(), 3.0f);
        ConnectionStyle::setConnectionStyle(document("ConnectionStyle", { { "LineWidth", 6 } }));
        QCOMPARE(connection.lineWidth(), 6.0f);
        // Puts the default width back for the slots that follow.
        StyleCollection::setConnectionStyle(ConnectionStyle());

        const GraphicsViewStyle& view = StyleCollection::flowViewStyle();
        GraphicsViewStyle::setStyle(
            document("GraphicsViewStyle", { { "BackgroundColor", "red" } }));
        QCOMPARE(view.BackgroundColor, QColor("red"));
        QVERIFY(!view.FineGridColor.isValid());
        StyleCollection::setGraphicsViewStyle(GraphicsViewStyle());
        QCOMPARE(view.FineGridColor, QColor(60, 60, 60));
    }

    void brokenStyleDocumentIsNotApplied_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("error");
        QTest::newRow("not json") << QByteArray("{ \"NodeStyle\": ") << "not valid JSON";
        QTest::newRow("array") << QByteArray("[1, 2]") << "not a JSON object";
        // The first two records are fine, but one missing member refuses the whole document.
        QTest::newRow("member missing") << QByteArray(R"({"NodeStyle": {}, "ConnectionStyle": {}})")
                                        << "no object \"GraphicsViewStyle\"";
        QTest::newRow("member not an object")
            << QByteArray(R"({"NodeStyle": 1, "ConnectionStyle": {}, "GraphicsViewStyle": {}})")
            << "no object \"NodeStyle\"";
    }

    void brokenStyleDocumentIsNotApplied()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, error);
        // Must be a copy: a reference would compare the shared style with itself and could never
        // fail.
        const NodeStyle before = StyleCollection::nodeStyle();
        const QString result = StyleCollection::applyStyleDocument(document);
        QVERIFY2(result.contains(error), qPrintable(result));
        // In the row without a view style, NodeStyle is an empty object. Applying it before all
        // members were checked would set the diameter to 0 and make the colour invalid, which
        // these two checks would catch.
        QCOMPARE(
            StyleCollection::nodeStyle().ConnectionPointDiameter, before.ConnectionPointDiameter);
        QCOMPARE(StyleCollection::nodeStyle().NormalBoundaryColor, before.NormalBoundaryColor);
    }

    void styleDocumentAppliesAllThreeRecords()
    {
        const QByteArray document = R"({
            "NodeStyle": { "PenWidth": 4, "ConnectionPointDiameter": 9 },
            "ConnectionStyle": { "LineWidth": 5 },
            "GraphicsViewStyle": { "BackgroundColor": "blue" } })";
        // An empty error text means that the document was applied.
        QCOMPARE(StyleCollection::applyStyleDocument(document), QString());
        QCOMPARE(StyleCollection::nodeStyle().PenWidth, 4.0f);
        QCOMPARE(StyleCollection::connectionStyle().lineWidth(), 5.0f);
        QCOMPARE(StyleCollection::flowViewStyle().BackgroundColor, QColor("blue"));
        // The document changed all three shared styles, so all three go back to their defaults.
        StyleCollection::setNodeStyle(NodeStyle());
        StyleCollection::setConnectionStyle(ConnectionStyle());
        StyleCollection::setGraphicsViewStyle(GraphicsViewStyle());
    }
};

int runStyleTests(int argc, char** argv)
{
    StyleTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "basics_style.moc"
