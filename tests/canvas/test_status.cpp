/*
 * Tests what a canvas shows on its nodes while a tree runs: status colours, locked nodes and
 * search marks. Statuses arrive as maps keyed by the low 16 bits of a node's uid; the canvas
 * stores them in the node instances, and the model reports the nodes that changed through
 * nodeUpdated. Some tests read the model's style, flags and signals, while others show the window
 * and compare pixels or painted regions. The last two open a canvas through the hub and render
 * trees in both themes and layouts, saving images if an environment variable names a folder.
 */
#include "canvas_fixture.h"
#include "test_classes.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/connection_graphics_object.h>
#include <QtNodes/internal/graphics_view.h>
#include <QtNodes/internal/node_style.h>
#include <QtNodes/internal/style_collection.h>

#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// Needed for the status column of the colour table, whose values are stored as QVariant.
Q_DECLARE_METATYPE(BT::NodeStatus)

namespace {

// Asks the model by role, so the result includes what the status changes for this node and not
// just the theme's style.
QtNodes::NodeStyle StyleOf(BehaviorTreeInstanceGraphModel* model, NodeId id)
{
    return model->nodeData(id, NodeRole::Style).value<QtNodes::NodeStyle>();
}

// The key under which a status map names this node: the low 16 bits of its uid. Uids that differ
// by a multiple of 65536 share a key, for example 3 and 65539.
std::uint16_t Key(BehaviorTreeInstanceGraphModel* model, NodeId id)
{
    return static_cast<std::uint16_t>(model->getNodeInfo(id)->uid() & 0xFFFF);
}

// Lists the first argument of each recorded signal in the order of emission. A node updated twice
// appears twice.
QList<NodeId> UpdatedIds(const QSignalSpy& spy)
{
    QList<NodeId> ids;
    for (const auto& args : spy)
        ids << args.first().value<NodeId>();
    return ids;
}

/** The "Seq" tree on a shown canvas in a run mode, fitted; null when the window never showed. */
GraphicsWidget* ShowMonitoredSeq(CanvasFixture& fixture, ModeFlags flags = kMonitorFlags)
{
    GraphicsWidget* canvas = fixture.open("Seq", flags);
    fixture.window().resize(1000, 700);
    fixture.window().show();
    // Waiting for the window comes before the zoom, which needs the final size of the view, and
    // before any test that looks at pixels.
    if (!QTest::qWaitForWindowExposed(&fixture.window()))
        return nullptr;
    canvas->zoomHome();
    // Handles the first paints here, so that later repaints come from what the test itself does.
    QApplication::processEvents();
    return canvas;
}

} // namespace

void TestCanvasStatus::initTestCase()
{
    ApplyTheme("dark");
}

// Running, success and failure have colours of their own. Skipped and idle look like a node
// without a status.
void TestCanvasStatus::statusColours_data()
{
    QTest::addColumn<BT::NodeStatus>("status");
    QTest::addColumn<QString>("colour"); // empty: the theme's normal boundary
    QTest::newRow("running") << BT::RUNNING << "orange";
    QTest::newRow("success") << BT::SUCCESS << "limegreen";
    QTest::newRow("failure") << BT::FAILURE << "red";
    QTest::newRow("skipped") << BT::SKIPPED << "";
    QTest::newRow("idle") << BT::IDLE << "";
}

// Sends one status to one node and compares its style with the theme's. A coloured status also
// changes the connection points and makes both pen widths three times as wide.
void TestCanvasStatus::statusColours()
{
    QFETCH(BT::NodeStatus, status);
    QFETCH(QString, colour);

    CanvasFixture fixture;
    fixture.open("Seq", kMonitorFlags);
    auto* model = fixture.model();
    const NodeId hello = fixture.node("hello");
    fixture.canvas()->onStatusChange({ { Key(model, hello), status } });

    // The theme's own style is the measure, so the test holds no widths and no normal colour of
    // its own.
    const QtNodes::NodeStyle& normal = QtNodes::StyleCollection::nodeStyle();
    const QtNodes::NodeStyle style = StyleOf(model, hello);
    if (colour.isEmpty()) {
        QCOMPARE(style.NormalBoundaryColor, normal.NormalBoundaryColor);
        QCOMPARE(style.PenWidth, normal.PenWidth);
        return;
    }
    QCOMPARE(style.NormalBoundaryColor, QColor(colour));
    QCOMPARE(style.ConnectionPointColor, QColor(colour));
    // A factor of 200 halves the brightness, so a filled point is a darker shade of the status
    // colour.
    QCOMPARE(style.FilledConnectionPointColor, QColor(colour).darker(200));
    QCOMPARE(style.PenWidth, normal.PenWidth * 3);
    QCOMPARE(style.HoveredPenWidth, normal.HoveredPenWidth * 3);
    // Other nodes keep the theme's look.
    QCOMPARE(StyleOf(model, fixture.node("fail")).NormalBoundaryColor, normal.NormalBoundaryColor);
}

// Fixes which node a key reaches. A uid of 0 means that the node takes no status, yet the key 0 is
// valid, because a larger uid can have 16 low bits of zero.
void TestCanvasStatus::statusUidRules()
{
    CanvasFixture fixture;
    const auto tree = fixture.stored("Seq");
    // The uids are changed in the stored tree before the canvas opens, so the canvas loads them
    // with the tree.
    for (const auto& node : tree->nodes) {
        if (node->instance_name == "fail")
            node->uid = 0; // never takes a status
        if (node->instance_name == "door")
            node->uid = 65536; // shares the low 16 bits with uid 0
    }
    fixture.open("Seq", kMonitorFlags);
    auto* model = fixture.model();
    QSignalSpy updated(model, &QtNodes::AbstractGraphModel::nodeUpdated);
    const NodeId hello = fixture.node("hello");
    // Key 0 matches door, since 65536 & 0xFFFF is 0. The uid of fail gives the same key, but fail
    // must stay idle.
    const BT::NodeStatusMap statuses { { 0, BT::FAILURE }, { Key(model, hello), BT::RUNNING } };

    fixture.canvas()->onStatusChange(statuses);
    QCOMPARE(model->getNodeInfo(fixture.node("fail"))->instance->state, BT::IDLE);
    QCOMPARE(model->getNodeInfo(fixture.node("door"))->instance->state, BT::FAILURE);
    QCOMPARE(model->getNodeInfo(hello)->instance->state, BT::RUNNING);
    // One update for door and one for hello.
    QCOMPARE(updated.count(), 2);

    // The same moment again repaints nothing; nodes absent from a map keep their status.
    fixture.canvas()->onStatusChange(statuses);
    fixture.canvas()->onStatusChange({ { Key(model, hello), BT::SUCCESS } });
    // Skips the two updates of the first map. Only one is left, from hello turning to success: the
    // repeated map added none, and door was not in the last map.
    QCOMPARE(UpdatedIds(updated).mid(2), QList<NodeId> { hello });
    QCOMPARE(model->getNodeInfo(fixture.node("door"))->instance->state, BT::FAILURE);
    // A map of unknown uids changes nothing.
    fixture.canvas()->onStatusChange({ { 0x7FFF, BT::RUNNING } });
    QCOMPARE(updated.count(), 3);
}

// The link from key to node has to follow changes of the model: a node reloaded with another uid,
// a node removed, and a node added after the canvas was opened.
void TestCanvasStatus::statusFollowsNodeChanges()
{
    CanvasFixture fixture;
    fixture.open("Seq", kMonitorFlags);
    auto* model = fixture.model();
    QSignalSpy updated(model, &QtNodes::AbstractGraphModel::nodeUpdated);
    const NodeId hello = fixture.node("hello");
    const NodeId fail = fixture.node("fail");
    const std::uint16_t helloKey = Key(model, hello);
    fixture.canvas()->onStatusChange(
        { { helloKey, BT::RUNNING }, { Key(model, fail), BT::SUCCESS } });
    // Updates come in ascending order of node id, whichever way the map orders its keys.
    QCOMPARE(UpdatedIds(updated), (QList<NodeId> { std::min(hello, fail), std::max(hello, fail) }));

    // A snapshot that gives a node another uid moves its key with it.
    QJsonObject json = model->saveNode(hello);
    const std::uint16_t newKey = 0x7ABC;
    // The object keeps the id of hello, so loading it changes the existing node and gives it the
    // new uid.
    json["uid"] = newKey;
    model->loadNode(json);
    // Drops whatever the load itself reported, so the counts below belong to the status maps.
    updated.clear();
    // The old key no longer leads to any node.
    fixture.canvas()->onStatusChange({ { helloKey, BT::FAILURE } });
    QCOMPARE(updated.count(), 0);
    fixture.canvas()->onStatusChange({ { newKey, BT::FAILURE } });
    QCOMPARE(UpdatedIds(updated), QList<NodeId> { hello });
    QCOMPARE(model->getNodeInfo(hello)->instance->state, BT::FAILURE);

    // A removed node takes no status; a node added later does.
    model->deleteNode(fail);
    fixture.canvas()->onStatusChange({ { newKey, BT::SUCCESS } });
    // Skips the failure update above, which is still in the spy.
    QCOMPARE(UpdatedIds(updated).mid(1), QList<NodeId> { hello });
    QJsonObject added = json;
    // A new id makes the load add a second node instead of changing hello. The uid differs by one
    // as well, because two nodes with the same uid would share a key.
    added["id"] = static_cast<qint64>(hello + 1000);
    added["uid"] = 0x7ABD;
    // The saved object carries a status too. Starting from idle makes the running status below a
    // real change.
    added["status"] = static_cast<int>(BT::IDLE);
    model->loadNode(added);
    const NodeId copy = hello + 1000;
    QVERIFY(model->getNodeInfo(copy));
    updated.clear();
    fixture.canvas()->onStatusChange({ { 0x7ABD, BT::RUNNING } });
    QCOMPARE(UpdatedIds(updated), QList<NodeId> { copy });
}

// Compares the node's pixels before and after a success status. This covers the painting itself,
// where the colour test above reads only the style.
void TestCanvasStatus::statusRepaints()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = ShowMonitoredSeq(fixture);
    QVERIFY(canvas);
    auto* model = fixture.model();
    const NodeId hello = fixture.node("hello");
    // Maps the node's scene rectangle into viewport pixels and widens it by 4 on each side, so
    // that a thick border drawn on the edge is still inside.
    const QRect area
        = canvas->view()
              ->mapFromScene(QRectF(model->nodeData(hello, NodeRole::Position).toPointF(),
                  model->nodeData(hello, NodeRole::Size).toSize().toSizeF()))
              .boundingRect()
              .adjusted(-4, -4, 4, 4);
    const QImage before = canvas->view()->viewport()->grab(area).toImage();
    const auto countColour = [](const QImage& image, const QColor& colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Only an exact match counts. Pixels blended by antialiasing are left out, which is
            // why the check at the end asks for more than 20 and not for a full outline.
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == colour;
        }
        return count;
    };
    // Without this the test could pass on a colour that was already there.
    QCOMPARE(countColour(before, QColor("limegreen")), 0);
    canvas->onStatusChange({ { Key(model, hello), BT::SUCCESS } });
    QApplication::processEvents();
    const QImage after = canvas->view()->viewport()->grab(area).toImage();
    QVERIFY(countColour(after, QColor("limegreen")) > 20);
}

namespace {

/** The item of the line into the node. */
QtNodes::ConnectionGraphicsObject* IncomingLine(GraphicsWidget* canvas, NodeId node)
{
    // Returns on the first pass, so the result is the first connection into input port 0, or null
    // if the node has none, as for the root.
    for (const QtNodes::ConnectionId& id :
        canvas->graphModel()->connections(node, QtNodes::PortType::In, 0))
        return canvas->scene()->connectionGraphicsObject(id);
    return nullptr;
}

} // namespace

void TestCanvasStatus::statusRepaintsTheIncomingConnection()
{
    // regression: a status that left the node's size alone repainted the node only, and the
    // line into it kept the old status colour until something else repainted it
    CanvasFixture fixture;
    GraphicsWidget* canvas = ShowMonitoredSeq(fixture);
    QVERIFY(canvas);
    auto* model = fixture.model();
    const NodeId hello = fixture.node("hello");
    QtNodes::ConnectionGraphicsObject* line = IncomingLine(canvas, hello);
    QVERIFY(line);

    // Collects the regions of the paint events sent to the viewport. It is declared after the
    // fixture and so destroyed before it; Qt drops a destroyed filter by itself.
    struct PaintedRegion : QObject
    {
        QRegion region;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(event)->region();
            // Returning false passes the event on, so the viewport still paints as usual.
            return false;
        }
    } painted;
    // Installed after the first paints are done, because the opening paint of the whole view would
    // cover the line and hide a missing repaint.
    canvas->view()->viewport()->installEventFilter(&painted);
    canvas->onStatusChange({ { Key(model, hello), BT::RUNNING } });
    // Runs the event loop until a paint arrives, as a repaint is queued and not done inside
    // onStatusChange().
    QTRY_VERIFY(!painted.region.isEmpty());
    // Both the point and the collected region are in viewport coordinates, so they compare
    // directly.
    const QPoint middle = canvas->view()->mapFromScene(line->sceneBoundingRect().center());
    QVERIFY2(painted.region.contains(middle), "the line into the node was not repainted");
}

void TestCanvasStatus::statusLineFollowsItsNode()
{
    // The line keeps the colour of the node it enters between paints: each status of that node
    // must still reach it, also when the whole view is painted afresh.
    CanvasFixture fixture;
    GraphicsWidget* canvas = ShowMonitoredSeq(fixture);
    QVERIFY(canvas);
    auto* model = fixture.model();
    const NodeId hello = fixture.node("hello");
    QtNodes::ConnectionGraphicsObject* line = IncomingLine(canvas, hello);
    QVERIFY(line);
    const QPointF middle
        = (line->endPoint(QtNodes::PortType::Out) + line->endPoint(QtNodes::PortType::In))
        / 2.0; // on the curve
    const QPoint at = canvas->view()->mapFromScene(line->mapToScene(middle));
    // A square of 13 by 13 pixels with the point in its centre: 6 on each side and the point
    // itself.
    const QRect area(at - QPoint(6, 6), QSize(13, 13));
    // Counts pixels close to a colour, summing the differences of red, green and blue. The limit
    // of 24 allows for blended edges and still keeps the status colours apart: orange (255, 165,
    // 0) and red (255, 0, 0) differ by 165.
    const auto near = [&](const QColor& colour) {
        // grab() paints the area afresh, so a line that kept an old colour would show it here.
        const QImage image = canvas->view()->viewport()->grab(area).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel(image.pixel(x, y));
                count += std::abs(pixel.red() - colour.red())
                        + std::abs(pixel.green() - colour.green())
                        + std::abs(pixel.blue() - colour.blue())
                    < 24;
            }
        }
        return count;
    };
    // Each step names the colour it must show and the colour of the step before, which must be
    // gone.
    const struct
    {
        BT::NodeStatus status;
        const char* colour;
        const char* previous;
    } steps[] = { { BT::RUNNING, "orange", "limegreen" }, { BT::SUCCESS, "limegreen", "orange" },
        { BT::FAILURE, "red", "limegreen" }, { BT::IDLE, "red", "red" } };
    for (const auto& step : steps) {
        canvas->onStatusChange({ { Key(model, hello), step.status } });
        QApplication::processEvents();
        // Idle has no colour of its own. The table gives red for it, left by the failure before,
        // and none of it may remain.
        if (step.status == BT::IDLE) {
            QCOMPARE(near(QColor(step.colour)), 0);
            continue;
        }
        QVERIFY2(near(QColor(step.colour)) > 0, step.colour);
        QCOMPARE(near(QColor(step.previous)), 0);
    }
}

// Two zoom levels, since a view may draw less detail when it is small and both ways of drawing
// have to repaint correctly.
void TestCanvasStatus::statusRepaintMatchesFullPaint_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("below a readable zoom") << 0.1;
    QTest::newRow("readable") << 1.0;
}

void TestCanvasStatus::statusRepaintMatchesFullPaint()
{
    // What is on screen after a run of status maps, each repainting only what it changed, is
    // what a paint of the whole view shows.
    QFETCH(double, scale);
    CanvasFixture fixture;
    // Without the reorder on a style change, which repaints the whole view on its own.
    GraphicsWidget* canvas = ShowMonitoredSeq(fixture, kMonitorFlags & ~ModeFlags(ReorderOnStyle));
    QVERIFY(canvas);
    auto* model = fixture.model();
    // The range is set first so that 0.1 lies within it when the scale is applied.
    canvas->view()->setScaleRange(0.05, 2.0);
    canvas->view()->setupScale(scale);
    canvas->view()->centerOn(canvas->scene()->itemsBoundingRect().center());
    QApplication::processEvents();
    QWidget* viewport = canvas->view()->viewport();
    QWidget* window = viewport->window();
    // The viewport's rectangle in window coordinates, because the screen grab below takes its
    // offsets from the window.
    const QRect onWindow(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
    const BT::NodeStatus cycle[] = { BT::RUNNING, BT::SUCCESS, BT::FAILURE, BT::IDLE };
    const std::vector<NodeId> ids = model->thisTreeNodeIds();
    for (int round = 0; round < 6; ++round) {
        BT::NodeStatusMap map;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Each round sends a status to every other node, and the nodes left out keep theirs.
            // With five nodes, round 0 gives nodes 0, 2 and 4 running, failure and running; round
            // 1 gives nodes 1 and 3 failure and running.
            if ((i + round) % 2 == 0)
                map[Key(model, ids[i])] = cycle[(i + round) % 4];
        }
        canvas->onStatusChange(map);
        QApplication::processEvents();
        QApplication::processEvents();
        // Reads what is really on the screen, the sum of the partial repaints so far. The grab of
        // the viewport further down paints everything anew, and the two must agree.
        const QImage shown = window->screen()
                                 ->grabWindow(window->winId(), onWindow.x(), onWindow.y(),
                                     onWindow.width(), onWindow.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        // Some platforms do not let a program read the screen and return an empty image, which has
        // to fail here and not in the comparison.
        QVERIFY(!shown.isNull());
        // Both images are brought to one format, so that the comparison is about pixels and not
        // about how they are stored.
        const QImage painted = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), painted.size());
        // Exact equality, with the round in the message to tell which map left a stale area.
        QVERIFY2(shown == painted, qPrintable(QString("round %1").arg(round)));
    }
}

// In a monitoring mode each node is locked, both in its flags and in the value the model gives for
// LockStateRole. In the editor mode no flag is set at all.
void TestCanvasStatus::runModesLockNodes()
{
    CanvasFixture fixture;
    fixture.open("Seq", kMonitorFlags);
    auto* model = fixture.model();
    for (NodeId id : model->thisTreeNodeIds()) {
        QVERIFY(model->nodeFlags(id).testFlag(QtNodes::NodeFlag::Locked));
        QCOMPARE(model->customNodeData(id, BehaviorTreeInstanceGraphModel::LockStateRole),
            QVariant(true));
    }
    fixture.open("Seq", kEditorFlags);
    // Opening again changes the fixture's canvas, so the model has to be fetched anew.
    model = fixture.model();
    for (NodeId id : model->thisTreeNodeIds())
        QCOMPARE(model->nodeFlags(id), QtNodes::NodeFlags(QtNodes::NodeFlag::NoFlags));
    // A role the model does not know gives an invalid QVariant.
    QVERIFY(!model->customNodeData(fixture.node("hello"), BehaviorTreeInstanceGraphModel::UserRole)
                 .isValid());
}

// Search results take effect in two steps: setSearchResults() only stores them, and updateSearch()
// applies them and reports the hits. Marks follow the latest set, so a node that is no longer a
// hit loses its mark.
void TestCanvasStatus::searchMarks()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    QSignalSpy updated(model, &QtNodes::AbstractGraphModel::nodeUpdated);
    const NodeId hello = fixture.node("hello");
    const NodeId door = fixture.node("door");
    const auto matched = [&](NodeId id) {
        return model->nodeFlags(id).testFlag(QtNodes::NodeFlag::SearchMatched);
    };

    auto results = std::make_shared<SearchResults>();
    results->data = { SearchData::InstanceName, "o" };
    // Hits are listed by uid, not by the canvas's node ids.
    results->nodes = { model->getNodeInfo(hello)->uid(), model->getNodeInfo(door)->uid() };
    model->setSearchResults(results);
    QVERIFY(!matched(hello)); // nothing until the search is applied
    model->updateSearch();
    QVERIFY(matched(hello));
    QVERIFY(matched(door));
    QVERIFY(!matched(fixture.node("fail")));
    // One update for each of the two hits; fail is not touched.
    QCOMPARE(updated.count(), 2);
    model->updateSearch(); // once per result set
    QCOMPARE(updated.count(), 2);

    auto next = std::make_shared<SearchResults>();
    next->data = { SearchData::InstanceName, "door" };
    next->nodes = { model->getNodeInfo(door)->uid() };
    model->setSearchResults(next);
    model->updateSearch();
    // hello was only in the old set and door is in both, so just one of the two marks goes.
    QVERIFY(!matched(hello));
    QVERIFY(matched(door));

    // A canvas opened while results are set marks its hits from the start.
    model->setSearchResults(next);
    fixture.open("Seq");
    fixture.model()->setSearchResults(next);
    // Loads the tree again with the results already set. The check follows without updateSearch(),
    // so the load itself has to apply the marks.
    fixture.canvas()->loadFromTree(fixture.treeId("Seq"));
    QVERIFY(fixture.model()
                ->nodeFlags(fixture.node("door"))
                .testFlag(QtNodes::NodeFlag::SearchMatched));
}

void TestCanvasStatus::hubShowsTreeWithLiveStatuses()
{
    // The road of a run view: the hub opens the canvas, statuses go into the store and are
    // announced, and the canvas repaints the nodes whose status changed.
    CanvasFixture fixture;
    // Set before the tree is requested, so that the canvas is created in this mode.
    fixture.views().setModeFlags(kMonitorFlags);
    fixture.window().resize(1000, 700);
    fixture.views().graphicViews()->resize(1000, 700);
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    fixture.views().onTreeShowRequested(fixture.treeId("Deep"));
    const auto canvases = fixture.views().graphicViews()->findChildren<GraphicsWidget*>();
    QCOMPARE(canvases.size(), 1);
    GraphicsWidget* canvas = canvases.first();
    auto* model = canvas->graphModel();
    QCOMPARE(model->loadedTree(), fixture.treeId("Deep"));
    QVERIFY(model->isTreeStateValid());
    // The scene is exactly as wide as its items, with no spare room at the sides.
    QCOMPARE(canvas->view()->sceneRect().width(), canvas->scene()->itemsBoundingRect().width());

    const auto stored = fixture.stored("Deep");
    // The first stored node is the root of the tree, "top".
    const sapla::UID top = stored->nodes.front()->uid;
    // The map's keys have 16 bits, so the uid is masked here in the same way as in Key().
    const BT::NodeStatusMap statuses { { std::uint16_t(top & 0xFFFF), BT::RUNNING } };
    QSignalSpy updated(model, &QtNodes::AbstractGraphModel::nodeUpdated);
    // The store writes the status into the stored tree, and the signal after it brings the same
    // map to the canvas. The checks below look at both sides.
    fixture.store().onStatusChange(statuses);
    emit fixture.views().statusReady(statuses);
    QCOMPARE(stored->nodes.front()->state, BT::RUNNING);
    QCOMPARE(updated.count(), 1);
    // The lookup by uid gives an optional value; it is present because the canvas has loaded this
    // tree.
    const NodeId topId = *model->nodeIdWithUID(top);
    QCOMPARE(StyleOf(model, topId).NormalBoundaryColor, QColor("orange"));
    const QString folder = qEnvironmentVariable("SAPLA_CANVAS_SNAPSHOTS");
    if (!folder.isEmpty()) {
        // Lets the queued repaint happen before the picture is taken.
        QApplication::processEvents();
        QVERIFY(fixture.views().graphicViews()->grab().save(QDir(folder).filePath("hub_tab.png")));
    }
}

void TestCanvasStatus::renderSnapshots()
{
    // Renders small trees into PNG files for a look by eye when SAPLA_CANVAS_SNAPSHOTS names
    // a folder; otherwise only checks that rendering paints the canvas background.
    const QString folder = qEnvironmentVariable("SAPLA_CANVAS_SNAPSHOTS");
    // Two themes with two layouts each make four pictures. Each has its own fixture, so no status
    // or search mark carries over.
    for (const QString theme : { "dark", "light" }) {
        ApplyTheme(theme);
        for (PortLayout layout : { PortLayout::Horizontal, PortLayout::Vertical }) {
            CanvasFixture fixture;
            GraphicsWidget* canvas = fixture.open("Deep", kMonitorFlags, layout);
            canvas->onStyleUpdated();
            fixture.window().resize(1000, 700);
            fixture.window().show();
            QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
            auto* model = fixture.model();
            // Leaves the right branch without a status, so that coloured and plain nodes appear in
            // the same picture.
            canvas->onStatusChange({ { Key(model, fixture.node("top")), BT::RUNNING },
                { Key(model, fixture.node("left")), BT::SUCCESS },
                { Key(model, fixture.node("l1")), BT::SUCCESS },
                { Key(model, fixture.node("middle")), BT::FAILURE } });
            auto results = std::make_shared<SearchResults>();
            results->data = { SearchData::InstanceName, "r" };
            // The hits are filled in by hand and no search runs, so r1 alone is marked, although
            // other names contain an "r" too.
            results->nodes = { model->getNodeInfo(fixture.node("r1"))->uid() };
            model->setSearchResults(results);
            model->updateSearch();
            // Fits the tree into the view, which also leaves the corner checked below free of
            // nodes.
            canvas->zoomHome();
            QApplication::processEvents();
            const QImage image = canvas->grab().toImage();
            const QColor background = QtNodes::StyleCollection::flowViewStyle().BackgroundColor;
            // The pixel lies just inside the top left corner and must have the current theme's
            // background. This fails if nothing was painted or the old theme was used.
            QCOMPARE(QColor(image.pixel(3, 3)), background);
            if (!folder.isEmpty()) {
                // Gives names such as canvas_dark_h.png and canvas_light_v.png, so the four
                // pictures do not overwrite each other.
                const QString name = QString("canvas_%1_%2.png")
                                         .arg(theme, layout == PortLayout::Vertical ? "v" : "h");
                QVERIFY(image.save(QDir(folder).filePath(name)));
            }
        }
    }
    // The theme is shared by the whole program, so the dark one set in initTestCase() is put back
    // for whatever runs next.
    ApplyTheme("dark");
}
