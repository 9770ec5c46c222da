// Node widgets built on demand: the size the canvas lays a node out with before its widget
// exists is the size the widget has once built, and widgets are built for what a user sees.
#include "canvas_bench_kit.h"
#include "canvas_fixture.h"
#include "test_classes.h"

#include "canvas/node_widget.h"
#include "canvas/port_edit.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>
#include <QtNodes/internal/node_graphics_object.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Everything a widget's size depends on that a generated tree would not vary much: long and
// short names, many ports, multi-line and empty values with and without defaults, invalid
// values, conditions of every kind, comments, subtrees with and without autoremap, and a
// decorator around a subtree.
const char* const kTrickyXml = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<root KSTRN_format="4" main_tree_to_execute="Main">
  <BehaviorTree ID="Main">
    <Sequence name="a_very_long_sequence_name_that_is_wider_than_everything_else_in_the_node"
              _description="a comment">
      <Talk name="t" a="{x}" b="" c="plain value" d="{a_rather_long_blackboard_key_name}"
            e="two&#10;lines" f="{=}" g="bad{" h="" i="1" j_port_with_a_long_name="{y}" k="0.25" l="{z}"/>
      <Talk name="Talk" a="x" _skipIf="x &gt; 1" _successIf="y == 2" _failureIf="z"
            _while="a_long_condition_script_that_makes_the_node_wider() &amp;&amp; more()"/>
      <Talk name="post" _onSuccess="done = true" _onFailure="failed = true"
            _onHalted="halted = true" _post="count += 1"/>
      <Inverter name="not_this">
        <SubTree ID="Child" name="child_with_a_name" _autoremap="true" key="{x}"/>
      </Inverter>
      <SubTree ID="Child" key="value"/>
      <Fallback name="f"><Wait msec=""/><Wait name="w2" msec="100000000"/></Fallback>
    </Sequence>
  </BehaviorTree>
  <BehaviorTree ID="Child">
    <Wait msec="{key}"/>
  </BehaviorTree>
  <TreeNodesModel>
    <Action ID="Talk">
      <input_port name="a">first</input_port>
      <input_port name="b" default="a default that is long enough to widen the editor"/>
      <output_port name="c"/>
      <inout_port name="d"/>
      <input_port name="e"/>
      <input_port name="f"/>
      <input_port name="g"/>
      <input_port name="h" default="{h}"/>
      <input_port name="i"/>
      <input_port name="j_port_with_a_long_name"/>
      <input_port name="k"/>
      <output_port name="l"/>
    </Action>
    <Action ID="Wait"><input_port name="msec" default="1000"/></Action>
    <SubTree ID="Child"><input_port name="key"/></SubTree>
  </TreeNodesModel>
</root>
)xml";

struct SizeCase
{
    QString file;
    BT::BTFormat format;
};

// The two hubs with every tree of one file in the store, and a canvas that is never shown:
// no widget is built unless asked for.
class FileHost
{
public:
    explicit FileHost(const SizeCase& source)
        : _path(source.file)
    {
        _data.setFormat(source.format);
        _trees = ReadTreesFile(_data, _prompts, _path);
        QVERIFY(!_trees.isEmpty());
    }

    GraphicsWidget* open(const QString& tree) { return open(tree, kEditorFlags); }
    GraphicsWidget* openLocked(const QString& tree) { return open(tree, kMonitorFlags); }
    GraphicsWidget* canvas() const { return _canvas.get(); }

    GraphicsWidget* open(const QString& tree, ModeFlags flags)
    {
        _canvas.reset();
        _views.setModeFlags(flags);
        _canvas = std::make_unique<GraphicsWidget>(&_data.instance(), &_views, &_window);
        _canvas->loadFromTree({ _path, tree });
        return _canvas.get();
    }

    const QStringList& trees() const { return _trees; }

private:
    PromptRecorder _prompts;
    QWidget _window;
    DataController _data { &_window };
    ViewController _views { &_data, &_window };
    QString _path;
    QStringList _trees;
    std::unique_ptr<GraphicsWidget> _canvas;
};

struct Settings
{
    bool showPorts, splitPorts, splitAdaptive, showPrepost;
};

void Apply(const Settings& s)
{
    Keys::PortsShow.write(s.showPorts);
    Keys::MultirowPorts.write(s.splitPorts);
    Keys::MultirowAdaptive.write(s.splitAdaptive);
    Keys::PrepostShow.write(s.showPrepost);
}

// Compares, node by node, the size the canvas knew before the widget existed with the size of
// the widget once built and embedded; the node's own size must not move either.
void CompareSizes(GraphicsWidget* canvas, const QString& where)
{
    BehaviorTreeInstanceGraphModel* model = canvas->graphModel();
    std::vector<NodeId> ids(model->allNodeIds().begin(), model->allNodeIds().end());
    std::sort(ids.begin(), ids.end());
    QVERIFY(!ids.empty());
    // Decorations and expand buttons change the size too: one node of each.
    for (NodeId id : ids) {
        const auto* info = model->getNodeInfo(id);
        if (info->model()->type == BT::ACTION) {
            model->setNodeDecoration(id, ":/resources/icons_svg/comment.svg", "hooked");
            break;
        }
    }
    QCoreApplication::processEvents();
    for (NodeId id : ids) {
        const auto* info = model->getNodeInfo(id);
        const QString node = QString("%1, node %2 (%3)")
                                 .arg(where, QString::fromStdString(info->instance->instance_name),
                                     QString::fromStdString(info->model()->name));
        QVERIFY2(!model->nodeData(id, NodeRole::WidgetBuilt).toBool(), qPrintable(node));
        const QSize known = model->nodeData(id, NodeRole::WidgetSize).toSize();
        const QSize nodeSize = model->nodeData(id, NodeRole::Size).toSize();
        QVERIFY2(known.isValid(), qPrintable(node));
        auto* widget = model->nodeData(id, NodeRole::Widget).value<QWidget*>();
        QVERIFY2(widget && widget->graphicsProxyWidget(), qPrintable(node));
        QVERIFY2(widget->size() == known,
            qPrintable(QString("%1: known %2x%3, built %4x%5")
                           .arg(node)
                           .arg(known.width())
                           .arg(known.height())
                           .arg(widget->width())
                           .arg(widget->height())));
        QVERIFY2(model->nodeData(id, NodeRole::Size).toSize() == nodeSize, qPrintable(node));
    }
}

} // namespace

void TestNodeWidgetSizes::initTestCase()
{
    ApplyTheme("dark");
}

void TestNodeWidgetSizes::cleanupTestCase()
{
    Apply({ true, true, true, true });
    ::Keys::FormatGeneration.write(4);
    ApplyTheme("dark");
}

void TestNodeWidgetSizes::sizeKnownBeforeBuilding_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("settings");

    static QTemporaryDir dir;
    const QString tricky = dir.filePath("tricky.xml");
    QVERIFY(WriteWholeFile(tricky, kTrickyXml));
    std::vector<std::pair<QString, int>> files { { tricky, 4 } };
    for (const auto& [folder, format] : { std::pair { "samples_v3", 3 }, { "samples_v4", 4 } }) {
        const QDir samples(QString::fromUtf8(sapla::test::SourceDir()) + "/" + folder);
        for (const QString& name : samples.entryList({ "*.xml" }, QDir::Files, QDir::Name))
            files.emplace_back(samples.filePath(name), format);
    }
    QVERIFY(files.size() >= 8);
    for (const auto& [file, format] : files) {
        for (const char* theme : { "dark", "light" }) {
            for (int settings = 0; settings < 4; ++settings) {
                QTest::addRow("%s %s %d", qPrintable(QFileInfo(file).fileName()), theme, settings)
                    << file << format << QString(theme) << settings;
            }
        }
    }
}

void TestNodeWidgetSizes::sizeKnownBeforeBuilding()
{
    QFETCH(QString, file);
    QFETCH(int, format);
    QFETCH(QString, theme);
    QFETCH(int, settings);
    const Settings table[] = {
        { true, true, true, true }, // multi-row ports, adaptive conditions
        { true, false, true, true }, // one row per port
        { true, true, false, true }, // multi-row, conditions always split
        { false, true, true, false }, // no ports, no conditions shown
    };
    Apply(table[settings]);
    ::Keys::FormatGeneration.write(format);
    ApplyTheme(theme);

    FileHost host({ file, format == 3 ? BT::KSTRN_3 : BT::KSTRN_4 });
    if (QTest::currentTestFailed())
        return;
    for (const QString& tree : host.trees()) {
        GraphicsWidget* canvas = host.open(tree);
        CompareSizes(canvas, QFileInfo(file).fileName() + "/" + tree);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestNodeWidgetSizes::sizeFollowsEditsBeforeBuilding()
{
    // A node whose model changes before its widget exists is measured anew, and the scene
    // lays it out with the new size.
    Apply({ true, true, true, true });
    FileHost host({ TreesFile(BT::KSTRN_4), BT::KSTRN_4 });
    GraphicsWidget* canvas = host.open("Seq");
    BehaviorTreeInstanceGraphModel* model = canvas->graphModel();
    NodeId hello = QtNodes::InvalidNodeId;
    for (NodeId id : model->thisTreeNodeIds()) {
        if (model->getNodeInfo(id)->model()->name == "SayHello")
            hello = id;
    }
    QVERIFY(hello != QtNodes::InvalidNodeId);
    const QSize before = model->nodeData(hello, NodeRole::WidgetSize).toSize();
    const QSize nodeBefore = model->nodeData(hello, NodeRole::Size).toSize();
    auto edited = std::make_shared<sapla::NodeModel>(*model->getNodeInfo(hello)->model());
    sapla::PortModel port;
    port.name = "a_second_port_with_a_rather_long_name";
    port.default_value = "{" + std::string(40, 'k') + "}";
    edited->ports.push_back(port);
    model->editNodesWithModel("SayHello", edited);
    QCoreApplication::processEvents();
    QVERIFY(!model->nodeData(hello, NodeRole::WidgetBuilt).toBool());
    const QSize after = model->nodeData(hello, NodeRole::WidgetSize).toSize();
    QVERIFY2(after.width() > before.width() && after.height() > before.height(),
        qPrintable(QString("%1x%2 -> %3x%4")
                       .arg(before.width())
                       .arg(before.height())
                       .arg(after.width())
                       .arg(after.height())));
    QCOMPARE(model->nodeData(hello, NodeRole::Size).toSize() - nodeBefore, after - before);
    auto* widget = model->nodeData(hello, NodeRole::Widget).value<QWidget*>();
    QCOMPARE(widget->size(), after);
}

void TestNodeWidgetSizes::keptStateReachesTheBuiltWidget()
{
    // What is set on a node before its widget exists reaches the widget when it is built:
    // the lock of a run view, a decoration, a port highlight.
    FileHost host({ TreesFile(BT::KSTRN_4), BT::KSTRN_4 });
    BehaviorTreeInstanceGraphModel* model = host.open("Deep")->graphModel();
    std::map<std::string, NodeId> ids;
    for (NodeId id : model->thisTreeNodeIds())
        ids[model->getNodeInfo(id)->instance->instance_name] = id;
    model->onHighlightPortsRequested("{greeting}");
    model->setNodeDecoration(ids["l3"], ":/resources/icons_svg/comment.svg", "hooked");
    QCoreApplication::processEvents();
    for (NodeId id : model->thisTreeNodeIds())
        QVERIFY(!model->nodeData(id, NodeRole::WidgetBuilt).toBool());

    // Only l2 holds the key: one port is not worth a highlight, and it is taken back.
    QtNodes::NodeWidget* l2 = model->getNodeInfo(ids["l2"])->widget;
    QVERIFY(!l2->findChild<PortEdit*>()->property("highlighted").toBool());
    QtNodes::NodeWidget* l3 = model->getNodeInfo(ids["l3"])->widget;
    const QList<QWidget*> parts = l3->findChildren<QWidget*>();
    QVERIFY(std::any_of(parts.begin(), parts.end(),
        [](QWidget* w) { return w->toolTip().contains("hooked") && !w->isHidden(); }));

    // Two ports hold it once l1 takes it too.
    model->getNodeInfo(ids["l1"])->instance->port_values = { "{greeting}" };
    model->onHighlightPortsRequested("{greeting}");
    QVERIFY(l2->findChild<PortEdit*>()->property("highlighted").toBool());
    QtNodes::NodeWidget* l1 = model->getNodeInfo(ids["l1"])->widget;
    QVERIFY(!model->nodeData(ids["middle"], NodeRole::WidgetBuilt).toBool());
    QVERIFY(!l1->property("locked").toBool());

    // A run view's canvas locks its nodes; a widget built later is locked as well.
    host.openLocked("Deep");
    model = host.canvas()->graphModel();
    for (NodeId id : model->thisTreeNodeIds()) {
        QVERIFY(!model->nodeData(id, NodeRole::WidgetBuilt).toBool());
        QVERIFY(model->getNodeInfo(id)->widget->property("locked").toBool());
    }
}

void TestNodeWidgetSizes::smallShownTreeHasEveryWidget()
{
    // A tree that fits readable shows every node with its widget from the first frame on.
    Apply({ true, true, true, true });
    canvasbench::CanvasHost host(40, kEditorFlags);
    GraphicsWidget* canvas = host.open();
    QVERIFY(canvas->view()->getScale() >= QtNodes::kReadableScale);
    QCOMPARE(canvas->scene()->pendingWidgetCount(), std::size_t(0));
    for (NodeId id : canvas->graphModel()->allNodeIds())
        QVERIFY(canvas->scene()->nodeGraphicsObject(id)->hasWidget());
}

void TestNodeWidgetSizes::firstFrameShowsTheWidgets()
{
    // A canvas loaded and fitted, then shown, as the modes show a tree: its first frame
    // already has every widget of the nodes it shows.
    Apply({ true, true, true, true });
    FileHost host({ TreesFile(BT::KSTRN_4), BT::KSTRN_4 });
    GraphicsWidget* canvas = host.open("Deep");
    canvas->setParent(nullptr);
    canvas->resize(900, 600);
    canvas->zoomHome();
    struct FirstPaint : QObject
    {
        QtNodes::BasicGraphicsScene* scene = nullptr;
        int paints = 0;
        std::size_t pendingAtFirst = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && paints++ == 0)
                pendingAtFirst = scene->pendingWidgetCount();
            return false;
        }
    } watch;
    watch.scene = canvas->scene();
    canvas->view()->viewport()->installEventFilter(&watch);
    canvas->show();
    QVERIFY(QTest::qWaitForWindowExposed(canvas));
    QTRY_VERIFY(watch.paints > 0);
    QVERIFY(canvas->view()->getScale() >= QtNodes::kReadableScale);
    QCOMPARE(watch.pendingAtFirst, std::size_t(0));
    canvas->view()->viewport()->removeEventFilter(&watch);
    canvas->hide();
}

void TestNodeWidgetSizes::bigFittedTreeBuildsWidgetsInView()
{
    Apply({ true, true, true, true });
    canvasbench::CanvasHost host(2000, kEditorFlags);
    GraphicsWidget* canvas = host.open();
    QtNodes::BasicGraphicsScene* scene = canvas->scene();
    QtNodes::GraphicsView* view = canvas->view();
    QCoreApplication::processEvents();
    // The fitted view shows every node below the readable scale: none has its widget.
    QVERIFY(view->getScale() < QtNodes::kReadableScale);
    const std::size_t nodes = canvas->graphModel()->allNodeIds().size();
    QCOMPARE(scene->pendingWidgetCount(), nodes);

    // Zoomed in on one node, as a user does, the nodes in view get theirs before the next frame.
    const NodeId target = canvas->graphModel()->thisTreeNodeIds()[nodes / 2];
    QtNodes::NodeGraphicsObject* item = scene->nodeGraphicsObject(target);
    QVERIFY(item && !item->hasWidget());
    view->setupScale(1.0);
    view->centerOn(item);
    QCoreApplication::processEvents();
    QVERIFY(item->hasWidget());
    QVERIFY(canvas->graphModel()->nodeData(target, NodeRole::WidgetBuilt).toBool());
    const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
    std::size_t built = 0;
    for (NodeId id : canvas->graphModel()->allNodeIds()) {
        QtNodes::NodeGraphicsObject* node = scene->nodeGraphicsObject(id);
        const bool inView = node->sceneBoundingRect().intersects(shown);
        QCOMPARE(node->hasWidget(), inView);
        built += inView ? 1 : 0;
    }
    QVERIFY(built > 0 && built < nodes / 10);
    QCOMPARE(scene->pendingWidgetCount(), nodes - built);
}
