// What the painters draw, recorded call by call (pens, brushes, shapes), and the curve
// geometry of connection items.
#include "scene_test_support.h"
#include "scene_tests.h"

#include <QtNodes/internal/connection_painter.h>
#include <QtNodes/internal/connection_style.h>
#include <QtNodes/internal/default_node_painter.h>
#include <QtNodes/internal/node_style.h>
#include <QtNodes/internal/style_collection.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <climits>

using namespace QtNodes;

namespace {

// One recorded drawing call. RecordingEngine::record fills the fields by position, so their order
// here has to match the initialiser there. The drawing call then sets whichever of rect, polygon
// and text suits its kind and leaves the others empty.
struct Op
{
    enum Kind { Path, Line, Ellipse, Polygon, Pixmap, Text };
    Kind kind;
    QPen pen;
    QBrush brush;
    QFont font;
    // Bounding box for paths, target area for ellipses and pixmaps. For text just the top left
    // corner counts: it holds the point the text was drawn at, and the size is an invalid QSizeF.
    QRectF rect;
    QPolygonF polygon;
    QString text;
};

// Keeps every drawing call with the pen, brush and font in force at that moment.
class RecordingEngine : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating what an engine lacks. Shapes therefore
    // arrive as the primitives that were asked for, in the painter's own coordinates, and not
    // broken up or already transformed.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    std::vector<Op> ops;

    // QPainter stays inactive when begin returns false, and then nothing would be recorded.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // QPainter reports state changes by dirty flags before it draws, so only the flagged parts are
    // copied. The rest keeps its last value: two shapes drawn after a single setPen both get that
    // pen in their Op.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen) {
            _pen = state.pen();
        }
        if (state.state() & DirtyBrush) {
            _brush = state.brush();
        }
        if (state.state() & DirtyFont) {
            _font = state.font();
        }
    }

    void drawPath(const QPainterPath& path) override
    {
        record(Op::Path).rect = path.boundingRect();
    }
    void drawLines(const QLineF* lines, int count) override
    {
        // One Op per segment, however many the painter passes in one batch, so a test can count
        // segments. The two ends go into polygon as first and last point.
        for (int i = 0; i < count; ++i) {
            record(Op::Line).polygon = QPolygonF { lines[i].p1(), lines[i].p2() };
        }
    }
    void drawEllipse(const QRectF& rect) override { record(Op::Ellipse).rect = rect; }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        // The draw mode is ignored, so an open polyline is recorded as a Polygon too.
        record(Op::Polygon).polygon = QPolygonF(QList<QPointF>(points, points + count));
    }
    void drawPixmap(const QRectF& rect, const QPixmap&, const QRectF&) override
    {
        record(Op::Pixmap).rect = rect;
    }
    void drawTextItem(const QPointF& point, const QTextItem& textItem) override
    {
        Op& op = record(Op::Text);
        op.text = textItem.text();
        op.rect = QRectF(point, QSizeF());
    }

private:
    Op& record(Op::Kind kind)
    {
        // The returned reference points into the vector and is valid only until the next
        // push_back. Callers fill in the shape at once and don't keep it.
        ops.push_back(Op { kind, _pen, _brush, _font, {}, {}, {} });
        return ops.back();
    }

    QPen _pen;
    QBrush _brush;
    QFont _font;
};

// Paint target without pixels that owns its engine. The engine is mutable because paintEngine() is
// const yet has to hand out a pointer through which QPainter changes it. A painter must end before
// its device goes away.
class RecordingDevice : public QPaintDevice
{
public:
    mutable RecordingEngine engine;

    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        // Agrees with the other metrics: 2000 pixels at 96 dpi are 2000 / 96 * 25.4 = 529 mm,
        // rounded.
        case PdmWidthMM:
        case PdmHeightMM:
            return 529;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // This metric is a fixed-point number, the ratio times devicePixelRatioFScale(). The
            // bare scale therefore means a ratio of 1, as in the case above.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
};

std::vector<Op> paintConnection(const ConnectionGraphicsObject& connection)
{
    // The inner block ends the painter before the operations are read. The return copies them,
    // since the engine dies with the device. No scene takes part and no item position is applied,
    // so recorded coordinates are those of the connection itself.
    RecordingDevice device;
    {
        QPainter painter(&device);
        ConnectionPainter::paint(&painter, connection);
    }
    return device.engine.ops;
}

std::vector<Op> paintNode(BasicGraphicsScene& scene, NodeId nodeId)
{
    RecordingDevice device;
    {
        QPainter painter(&device);
        // The node needs an item in the scene, as the pointer is dereferenced unchecked. Nothing
        // moves the painter to the node's position, so the body starts at (0, 0) wherever the node
        // stands.
        scene.nodePainter().paint(&painter, *scene.nodeGraphicsObject(nodeId));
    }
    return device.engine.ops;
}

std::vector<Op> only(const std::vector<Op>& ops, Op::Kind kind)
{
    // Keeps the drawing order, which the tests use to tell what lies under what. The result holds
    // copies, so a reference into an unnamed result must not outlive the statement.
    std::vector<Op> result;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(result),
        [kind](const Op& op) { return op.kind == kind; });
    return result;
}

// Puts the global connection style back when a test changed it.
struct ConnectionStyleGuard
{
    // Copied when the guard is created, so the guard has to come before the test's own
    // setConnectionStyle. The destructor also runs when a failed QCOMPARE returns early. Declared
    // ahead of the fixture, it restores the style after the scene is gone.
    ConnectionStyle saved = StyleCollection::connectionStyle();
    ~ConnectionStyleGuard() { StyleCollection::setConnectionStyle(saved); }
};

} // namespace

// QtTest runs the private slots in the order they are declared and feeds each one that has a _data
// partner once per row. Q_OBJECT in a .cpp file is why the .moc is included at the end.
class PaintTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlPoints_data();
    void controlPoints();
    void boundingRectAndHitBand();
    void haloUnderLine_data();
    void haloUnderLine();
    void draftDrawsSketchAndEnds();
    void dataDefinedColours();
    void nodeBoundaryDashedOutlineAndMark();
    void portCirclesDotsAndLabels();
    void resizeHandleTakesLastPen();
};

void PaintTest::controlPoints_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QPointF>("in");
    QTest::addColumn<QPointF>("c1");
    QTest::addColumn<QPointF>("c2");
    // The expected offset from an end to its control point is 0.4 of the distance, held between 40
    // and 200: 300 gives 120, 50 would give 20 and becomes 40, 1000 would give 400 and becomes
    // 200. Backward it is the whole distance. c1 adds the offset to the out end, c2 subtracts it
    // from the in end, as in 300 - 120 = 180.
    QTest::newRow("forward") << false << QPointF(300, 50) << QPointF(120, 0) << QPointF(180, 50);
    QTest::newRow("short, raised to 40")
        << false << QPointF(50, 0) << QPointF(40, 0) << QPointF(10, 0);
    QTest::newRow("backward, full distance")
        << false << QPointF(-100, 0) << QPointF(100, 0) << QPointF(-200, 0);
    QTest::newRow("long, held at 200")
        << false << QPointF(1000, 0) << QPointF(200, 0) << QPointF(800, 0);
    QTest::newRow("vertical") << true << QPointF(0, 1000) << QPointF(0, 200) << QPointF(0, 800);
}

void PaintTest::controlPoints()
{
    QFETCH(bool, vertical);
    QFETCH(QPointF, in);
    QFETCH(QPointF, c1);
    QFETCH(QPointF, c2);
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    if (vertical) {
        f.model.setPortLayout(PortLayout::Vertical);
    }
    const auto& draft
        = f.scene->makeDraftConnection(ConnectionId { a, 0, InvalidNodeId, InvalidPortIndex });
    // With the out end at the origin, the in end of each row is also the vector between the ends,
    // and the control points can be compared as plain numbers.
    QCOMPARE(draft->endPoint(PortType::Out), QPointF(0, 0));
    draft->setEndPoint(PortType::In, in);
    const auto [p1, p2] = draft->pointsC1C2();
    QCOMPARE(p1, c1);
    QCOMPARE(p2, c2);
    const auto layoutPoints
        = vertical ? draft->pointsC1C2Vertical() : draft->pointsC1C2Horizontal();
    // pointsC1C2() has to choose the same curve as the function for the layout in use, so the
    // layout is set on the model before the draft is made.
    QCOMPARE(layoutPoints.first, c1);
    f.scene->resetDraftConnection(true);
}

void PaintTest::boundingRectAndHitBand()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const auto& draft
        = f.scene->makeDraftConnection(ConnectionId { a, 0, InvalidNodeId, InvalidPortIndex });
    // The margins expected below are uneven. The second QPointF is the bottom right corner, not a
    // size, so the box grows by 10 at the left and top but by 20 at the right and bottom.
    draft->setEndPoint(PortType::In, QPointF(300, 50));
    // Ends and control points span (0, 0)-(300, 50); PointDiameter 10 widens it.
    QCOMPARE(draft->boundingRect(), QRectF(QPointF(-10, -10), QPointF(320, 70)));

    // A straight connection 100 long: a band 10 wide around it.
    draft->setEndPoint(PortType::In, QPointF(100, 0));
    const QPainterPath band = draft->shape();
    // The edge is expected 5 from the line. Probing half a unit to either side of it keeps the
    // flattening of the curve from deciding the result.
    QVERIFY(band.contains(QPointF(50, 4.5)));
    QVERIFY(band.contains(QPointF(50, -4.5)));
    QVERIFY(!band.contains(QPointF(50, 5.5)));
    QVERIFY(!band.contains(QPointF(50, -5.5)));
    f.scene->resetDraftConnection(true);
}

void PaintTest::haloUnderLine_data()
{
    QTest::addColumn<double>("lineWidth");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("haloWidth"); // 0: no halo
    QTest::addColumn<int>("penWidth");
    QTest::newRow("plain") << 3.0 << false << false << 0 << 3;
    QTest::newRow("selected") << 3.0 << false << true << 6 << 3;
    QTest::newRow("hovered") << 3.0 << true << false << 6 << 3;
    QTest::newRow("hovered and selected") << 3.0 << true << true << 6 << 3;
    // Tells doubling before truncation from doubling after it: 2 * 2.5 is 5, whereas 2 * int(2.5)
    // would be 4. The line itself is cut from 2.5 to 2.
    QTest::newRow("fraction dropped") << 2.5 << false << true << 5 << 2;
}

void PaintTest::haloUnderLine()
{
    QFETCH(double, lineWidth);
    QFETCH(bool, hovered);
    QFETCH(bool, selected);
    QFETCH(int, haloWidth);
    QFETCH(int, penWidth);
    ConnectionStyleGuard guard;
    ConnectionStyle style = guard.saved;
    style.LineWidth = float(lineWidth);
    StyleCollection::setConnectionStyle(style);

    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 0, { 300, 0 });
    f.model.connect(a, 0, b, 0);
    auto* connection = f.scene->connectionGraphicsObject(ConnectionId { a, 0, b, 0 });
    connection->connectionState().setHovered(hovered);
    connection->setSelected(selected);

    const std::vector<Op> paths = only(paintConnection(*connection), Op::Path);
    // QCOMPARE leaves the test on a mismatch, so the indexing below can't run past the end. Of two
    // paths the halo comes first and so lies under the line.
    QCOMPARE(int(paths.size()), haloWidth ? 2 : 1);
    if (haloWidth) {
        QCOMPARE(paths[0].pen.width(), haloWidth);
        // Selection wins when both flags are set. Hovering affects the halo alone: the line colour
        // checked below depends only on selection.
        QCOMPARE(paths[0].pen.color(), selected ? style.SelectedHaloColor : style.HoveredColor);
        // A brush would fill the area between the curve and its chord.
        QCOMPARE(paths[0].brush.style(), Qt::NoBrush);
    }
    const Op& line = paths.back();
    QCOMPARE(line.pen.width(), penWidth);
    QCOMPARE(line.pen.style(), Qt::SolidLine);
    QCOMPARE(line.pen.color(), selected ? style.SelectedColor : style.NormalColor);
}

void PaintTest::draftDrawsSketchAndEnds()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const auto& draft
        = f.scene->makeDraftConnection(ConnectionId { a, 0, InvalidNodeId, InvalidPortIndex });
    draft->setEndPoint(PortType::In, QPointF(200, 100));
    const ConnectionStyle& style = StyleCollection::connectionStyle();

    const std::vector<Op> ops = paintConnection(*draft);
    const std::vector<Op> paths = only(ops, Op::Path);
    QCOMPARE(paths.size(), size_t(1));
    QCOMPARE(paths[0].pen.style(), Qt::DashLine);
    QCOMPARE(paths[0].pen.width(), 2);
    QCOMPARE(paths[0].pen.color(), style.ConstructionColor);

    const std::vector<Op> ends = only(ops, Op::Ellipse);
    QCOMPARE(ends.size(), size_t(2));
    // The circles are 10 across and centred on the ends, out end first: (0, 0) gives a corner at
    // (-5, -5), (200, 100) one at (195, 95).
    QCOMPARE(ends[0].rect, QRectF(-5, -5, 10, 10));
    QCOMPARE(ends[1].rect, QRectF(195, 95, 10, 10));
    for (const Op& end : ends) {
        QCOMPARE(end.pen.color(), style.ConstructionColor);
        // The circles don't take over the width of 2 used for the dashed curve.
        QCOMPARE(end.pen.widthF(), 1.0);
        QCOMPARE(end.brush.color(), style.ConstructionColor);
    }
    f.scene->resetDraftConnection(true);
}

void PaintTest::dataDefinedColours()
{
    ConnectionStyleGuard guard;
    ConnectionStyle style = guard.saved;
    style.UseDataDefinedColors = true;
    StyleCollection::setConnectionStyle(style);

    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 2, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 2, 0, { 300, 0 });
    // Has to differ from the type of the out port it is joined to, so that the second connection
    // gets two colours.
    f.model.port(b, PortType::In, 1)->dataType = NodeDataType { "other", "other" };
    f.model.connect(a, 0, b, 0);
    f.model.connect(a, 1, b, 1);
    const QColor dataColour = style.normalColor(QString("data"));
    const QColor otherColour = style.normalColor(QString("other"));
    // If both ids gave the same colour, the check for the switch at the middle would pass without
    // any switch.
    QVERIFY(dataColour != otherColour);

    // Equal type ids: one path in the type colour; selected, that colour darkened.
    auto* same = f.scene->connectionGraphicsObject(ConnectionId { a, 0, b, 0 });
    std::vector<Op> ops = paintConnection(*same);
    QCOMPARE(only(ops, Op::Path).size(), size_t(1));
    QCOMPARE(only(ops, Op::Path)[0].pen.color(), dataColour);
    same->setSelected(true);
    ops = paintConnection(*same);
    // The selected connection has a halo path in front, so the line is the last path. darker(200)
    // halves the brightness.
    QCOMPARE(only(ops, Op::Path).back().pen.color(), dataColour.darker(200));

    // Different ids: 60 segments, the colour switching at the middle one.
    auto* mixed = f.scene->connectionGraphicsObject(ConnectionId { a, 1, b, 1 });
    const std::vector<Op> lines = only(paintConnection(*mixed), Op::Line);
    QCOMPARE(lines.size(), size_t(60));
    // Segments 0 to 29 take the colour of the out port's type, 30 to 59 that of the in port's.
    QCOMPARE(lines[29].pen.color(), dataColour);
    QCOMPARE(lines[30].pen.color(), otherColour);
    QCOMPARE(lines[0].polygon.first(), mixed->endPoint(PortType::Out));
    QCOMPARE(lines[59].polygon.last(), mixed->endPoint(PortType::In));

    // The port circles take the type colour as well.
    const std::vector<Op> circles = only(paintNode(*f.scene, b), Op::Ellipse);
    QCOMPARE(circles[0].brush.color(), dataColour);
    QCOMPARE(circles[1].brush.color(), otherColour);
}

void PaintTest::nodeBoundaryDashedOutlineAndMark()
{
    SceneFixture f;
    const NodeId id = f.model.addTestNode("A", 0, 0, { 0, 0 });
    NodeStyle style = StyleCollection::nodeStyle();
    // The two widths differ so that the checks can tell which one a pen was made from. Both are
    // exact in binary, so float and double compare equal.
    style.PenWidth = 1.5f;
    style.HoveredPenWidth = 2.5f;
    f.model.setNodeStyle(id, style);
    const QSize size = f.scene->nodeGeometry().size(id);

    std::vector<Op> paths = only(paintNode(*f.scene, id), Op::Path);
    QCOMPARE(paths.size(), size_t(1)); // transparent dashed colour: no outline
    QCOMPARE(paths[0].rect, QRectF(0, 0, size.width(), size.height()));
    QCOMPARE(paths[0].pen.widthF(), 1.5);
    QCOMPARE(paths[0].pen.capStyle(), Qt::SquareCap);
    QCOMPARE(paths[0].pen.joinStyle(), Qt::RoundJoin);

    style.DashedBoundaryColor = QColor(200, 0, 0);
    f.model.setNodeStyle(id, style);
    f.model.setSearchMatched(id, true);
    f.item(id)->nodeState().setHovered(true);
    const std::vector<Op> ops = paintNode(*f.scene, id);
    paths = only(ops, Op::Path);
    QCOMPARE(paths.size(), size_t(2));
    QCOMPARE(paths[0].pen.widthF(), 2.5);
    const Op& dashed = paths[1];
    // 2 * 1.5 = 3.0; taken from the hovered width it would be 5.0.
    QCOMPARE(dashed.pen.widthF(), 3.0); // twice the normal width, also while hovered
    QCOMPARE(dashed.pen.color(), QColor(200, 0, 0));
    QCOMPARE(dashed.pen.capStyle(), Qt::FlatCap);
    QCOMPARE(dashed.pen.joinStyle(), Qt::RoundJoin);
    // Qt counts dash lengths in pen widths: at width 3 the dashes are 12 long and the gaps 9.
    QCOMPARE(dashed.pen.dashPattern(), (QList<qreal> { 4, 3 }));
    QCOMPARE(dashed.rect, QRectF(3, 3, size.width() - 6, size.height() - 6));

    const std::vector<Op> marks = only(ops, Op::Polygon);
    QCOMPARE(marks.size(), size_t(1));
    QCOMPARE(marks[0].polygon, (QPolygonF { { 0, 0 }, { 0, 18 }, { 18, 0 } }));
    QCOMPARE(marks[0].pen.color(), style.WarningColor);
    QCOMPARE(marks[0].pen.widthF(), 2.5);
    QCOMPARE(marks[0].pen.joinStyle(), Qt::BevelJoin);
    QCOMPARE(marks[0].brush.color(), style.WarningColor);
}

void PaintTest::portCirclesDotsAndLabels()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 2, 0, { 300, 0 });
    f.model.port(b, PortType::In, 0)->caption = "shown";
    f.model.port(b, PortType::In, 0)->captionVisible = true;
    f.model.port(b, PortType::In, 1)->dataType = NodeDataType { "t", "typename" };
    f.model.connect(a, 0, b, 0);
    const NodeStyle& style = StyleCollection::nodeStyle();
    const double d = style.ConnectionPointDiameter;

    const std::vector<Op> ops = paintNode(*f.scene, b);
    const std::vector<Op> ellipses = only(ops, Op::Ellipse);
    QCOMPARE(ellipses.size(), size_t(3)); // two circles, one dot
    // The pen is copied, as the temporary vector ends with this statement. The port circles are
    // then expected to carry this same pen, so changing the boundary pen changes them too.
    const QPen boundary = only(ops, Op::Path)[0].pen;
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(ellipses[i].rect.width(), 1.2 * d);
        QCOMPARE(ellipses[i].brush.color(), style.ConnectionPointColor);
        QCOMPARE(ellipses[i].pen, boundary);
    }
    // The dot is narrower than the circle and recorded after both circles, so a ring of the
    // circle's colour stays visible around it.
    QCOMPARE(ellipses[2].rect.width(), 0.8 * d);
    QCOMPARE(ellipses[2].rect.center(), f.scene->nodeGeometry().portPosition(b, PortType::In, 0));
    QCOMPARE(ellipses[2].brush.color(), style.FilledConnectionPointColor);
    QCOMPARE(ellipses[2].pen.color(), style.FilledConnectionPointColor);

    const std::vector<Op> texts = only(ops, Op::Text);
    QCOMPARE(texts.size(), size_t(3));
    QCOMPARE(texts[0].text, QString("B"));
    QCOMPARE(texts[0].font.weight(), QFont::Bold);
    QCOMPARE(texts[0].pen.color(), style.FontColor);
    QCOMPARE(texts[1].text, QString("shown"));
    QCOMPARE(texts[1].pen.color(), style.FontColor); // connected
    // This port's caption was not made visible, so its label is the name of its data type. It has
    // no connection, hence the faded colour.
    QCOMPARE(texts[2].text, QString("typename"));
    QCOMPARE(texts[2].pen.color(), style.FontColorFaded);
    QCOMPARE(texts[2].font.weight(), QFont::Normal);
}

void PaintTest::resizeHandleTakesLastPen()
{
    SceneFixture f;
    const NodeId id = f.model.addTestNode("A", 1, 0, { 0, 0 });
    std::vector<Op> ops = paintNode(*f.scene, id);
    QCOMPARE(only(ops, Op::Ellipse).size(), size_t(1));

    f.model.setNodeFlags(id, NodeFlag::Resizable);
    ops = paintNode(*f.scene, id);
    // Drawn last, so it lies on top of the node. The reference points into ops, which must not be
    // reassigned while it is in use.
    const Op& handle = ops.back();
    QCOMPARE(handle.kind, Op::Ellipse);
    QCOMPARE(handle.rect, QRectF(f.scene->nodeGeometry().resizeHandleRect(id)));
    QCOMPARE(handle.brush.color(), QColor(Qt::gray));
    // This is the colour of an unconnected port's label, the pen still set when the handle is
    // drawn. The test needs its one port, without a connection, for that.
    QCOMPARE(handle.pen.color(), StyleCollection::nodeStyle().FontColorFaded);
}

// Needs the QApplication that main creates first. The result is 0 when all tests pass, and main
// adds it to those of the other classes.
int runPaintTests(int argc, char* argv[])
{
    PaintTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "scene_painting.moc"
