// Shows a small test graph in a view, in either layout and one of the built-in looks.
//   qtnodes_viewer [--layout horizontal|vertical] [--theme default|dark|light]
//                  [--grab FILE.png] [--select] [--draft] [--interact]
#include "test_graph_model.h"

#include <QtNodes/internal/abstract_node_geometry.h>
#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/connection_graphics_object.h>
#include <QtNodes/internal/connection_style.h>
#include <QtNodes/internal/graphics_view.h>
#include <QtNodes/internal/graphics_view_style.h>
#include <QtNodes/internal/node_graphics_object.h>
#include <QtNodes/internal/node_style.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

using namespace QtNodes;

namespace {

// The framework's parts of the two built-in canvas themes.
const char* const kDarkTheme = R"({
 "GraphicsViewStyle": {"BackgroundColor": "#333344", "FineGridColor": "#333344",
                       "CoarseGridColor": "#333344"},
 "NodeStyle": {"DashedBoundaryColor": "transparent", "NormalBoundaryColor": [255, 255, 255],
   "SelectedBoundaryColor": "cyan", "GradientColor0": "#2b3558", "GradientColor1": "#2b3558",
   "GradientColor2": "#1a2036", "GradientColor3": "#1a2036", "ShadowColor": "transparent",
   "FontColor": "white", "FontColorFaded": "#dddddd", "ConnectionPointColor": "darkcyan",
   "FilledConnectionPointColor": "darkcyan", "ErrorColor": "red", "WarningColor": [238, 238, 0],
   "PenWidth": 1.0, "HoveredPenWidth": 1.5, "ConnectionPointDiameter": 8.0, "Opacity": 1.0},
 "ConnectionStyle": {"ConstructionColor": "gray", "NormalColor": "darkcyan",
   "SelectedColor": "cyan", "SelectedHaloColor": "transparent", "HoveredColor": "lightcyan",
   "LineWidth": 3.0, "ConstructionLineWidth": 2.0, "PointDiameter": 10.0,
   "UseDataDefinedColors": false}})";

const char* const kLightTheme = R"({
 "GraphicsViewStyle": {"BackgroundColor": "#ffffff", "FineGridColor": "#ffffff",
                       "CoarseGridColor": "#ffffff"},
 "NodeStyle": {"DashedBoundaryColor": "transparent", "NormalBoundaryColor": [40, 40, 40],
   "SelectedBoundaryColor": "#ee5500", "GradientColor0": "#f4f8f8", "GradientColor1": "#f4f8f8",
   "GradientColor2": "#f8f4f4", "GradientColor3": "#f8f4f4", "ShadowColor": "transparent",
   "FontColor": "#111111", "FontColorFaded": "#222222", "ConnectionPointColor": [150, 150, 169],
   "FilledConnectionPointColor": "#444444", "ErrorColor": "red", "WarningColor": [238, 238, 0],
   "PenWidth": 1.0, "HoveredPenWidth": 1.5, "ConnectionPointDiameter": 6.0, "Opacity": 1.0},
 "ConnectionStyle": {"ConstructionColor": "gray", "NormalColor": "#666666",
   "SelectedColor": "#ee5500", "SelectedHaloColor": "transparent", "HoveredColor": "darkorange",
   "LineWidth": 2.0, "ConstructionLineWidth": 2.0, "PointDiameter": 6.0,
   "UseDataDefinedColors": false}})";

// Hands one JSON text to all three style setters, which works because each theme has a section for
// the view, the nodes and the connections. Any name other than dark or light, a misspelt one
// included, ends in null and changes nothing. main calls this before it creates the scene and the
// view, so both start out with the chosen look.
void applyStyle(const QString& name)
{
    const char* text = name == "dark" ? kDarkTheme : name == "light" ? kLightTheme : nullptr;
    if (!text) {
        return; // the framework's own defaults
    }
    GraphicsViewStyle::setStyle(QString::fromUtf8(text));
    NodeStyle::setNodeStyle(QString::fromUtf8(text));
    ConnectionStyle::setConnectionStyle(QString::fromUtf8(text));
}

// One row of the graph's table. depth and row are grid steps, not pixels; in and out are port
// counts. The order of the rows matters: interact() and main() address nodes by fixed ids, such as
// 4 for OpenDoor and 6 for PassThrough, which are their positions in the table.
struct Placed
{
    QString caption;
    int depth;
    int row;
    unsigned in;
    unsigned out;
};

// A small tree with a root, a few inner nodes and leaves, positioned by depth and row.
void buildGraph(TestGraphModel& model, bool vertical)
{
    const std::vector<Placed> nodes = {
        { "Root", 0, 1, 0, 1 },
        { "Sequence", 1, 1, 1, 2 },
        { "Fallback", 2, 0, 1, 3 },
        { "IsDoorOpen", 3, 0, 1, 0 },
        { "OpenDoor", 3, 1, 1, 0 },
        { "Locked node", 3, 2, 1, 0 },
        { "PassThrough", 2, 2, 1, 1 },
        { "Search hit", 3, 3, 2, 0 },
    };
    std::vector<NodeId> ids;
    for (const Placed& n : nodes) {
        // Locked node, at depth 3 and row 2, gives (690, 260). The vertical layout swaps and
        // rescales the axes, which puts it at (260 * 1.5, 690 * 0.7) = (390, 483).
        const QPointF depthRow(n.depth * 230.0, n.row * 130.0);
        const QPointF pos = vertical ? QPointF(depthRow.y() * 1.5, depthRow.x() * 0.7) : depthRow;
        ids.push_back(model.addTestNode(n.caption, n.in, n.out, pos));
    }
    // Ports show a label only where they have a caption, as tree nodes do.
    for (NodeId id : ids) {
        for (PortType side : { PortType::In, PortType::Out }) {
            // port() returns null past the last index, which ends the loop, so no port count is
            // needed and a side without ports is skipped.
            for (PortIndex i = 0; auto* p = model.port(id, side, i); ++i) {
                // The type id stays at its default; just the type's name is emptied, because it
                // would otherwise serve as the label.
                p->dataType = NodeDataType { "data", "" };
            }
        }
    }
    auto* label = new QLabel("embedded widget");
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet("color: orange;");
    label->resize(label->sizeHint());
    model.setWidget(ids[1], label);
    auto* port = model.port(ids[2], PortType::Out, 0);
    port->caption = "first";
    port->captionVisible = true;
    // This second in-port of Search hit gets no connection below; interact() relies on it being
    // free.
    model.port(ids[7], PortType::In, 1)->caption = "extra";
    model.port(ids[7], PortType::In, 1)->captionVisible = true;

    model.connect(ids[0], 0, ids[1], 0);
    model.connect(ids[1], 0, ids[2], 0);
    model.connect(ids[1], 1, ids[6], 0);
    model.connect(ids[2], 0, ids[3], 0);
    model.connect(ids[2], 1, ids[4], 0);
    model.connect(ids[2], 2, ids[5], 0);
    model.connect(ids[6], 0, ids[7], 0);
    model.setLocked(ids[5], true);
    model.setSearchMatched(ids[7], true);
    // Adds to the flags the node already has; passing Resizable alone would drop the others.
    model.setNodeFlags(ids[6], model.nodeFlags(ids[6]) | NodeFlag::Resizable);
}

// Sends one synthetic event to the viewport, the widget through which a QGraphicsView receives its
// mouse input. sendEvent() delivers before it returns, so the event can live on the stack and the
// next call sees its effects. button is the one that changed, buttons those held afterwards: a
// press passes left and left, a move none and left, a release left and none.
void sendMouse(GraphicsView& view, QEvent::Type type, const QPointF& scenePos,
    Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local = view.mapFromScene(scenePos);
    QMouseEvent event(
        type, local, view.viewport()->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

// Gives the port's position in scene coordinates from the node's present transform, so a result
// goes stale once the node moves. The node must already have a graphics object in the scene.
QPointF portAt(BasicGraphicsScene& scene, NodeId nodeId, PortType side, PortIndex index)
{
    return scene.nodeGeometry().portScenePosition(
        nodeId, side, index, scene.nodeGraphicsObject(nodeId)->sceneTransform());
}

// Drives the canvas with real mouse events, as a user would: drags OpenDoor a little,
// drops a connection from PassThrough's out-port beside a port that it cannot reach, then
// starts another one and holds it near Locked node's in-port.
void interact(GraphicsView& view, BasicGraphicsScene& scene)
{
    // Near the bottom-right corner: small nodes are mostly within reach of their in-port,
    // and a press there would detach the connection instead of moving the node.
    NodeGraphicsObject* openDoor = scene.nodeGraphicsObject(4);
    const QSize size = scene.nodeGeometry().size(4);
    const QPointF body = openDoor->mapToScene(QPointF(size.width() - 6, size.height() - 4));
    sendMouse(view, QEvent::MouseButtonPress, body, Qt::LeftButton, Qt::LeftButton);
    // Five moves of (6, 4) each end at (30, 20), the point where the button is released.
    for (int i = 1; i <= 5; ++i) {
        sendMouse(
            view, QEvent::MouseMove, body + QPointF(6 * i, 4 * i), Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(
        view, QEvent::MouseButtonRelease, body + QPointF(30, 20), Qt::LeftButton, Qt::NoButton);

    // A drop beside Search hit's free in-port, too far to connect: nothing is made.
    const QPointF start = portAt(scene, 6, PortType::Out, 0);
    const QPointF beside = portAt(scene, 7, PortType::In, 1) + QPointF(12, 12);
    sendMouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Eight equal steps, the last exactly on the drop point. The divisor is a double because
    // integer division would keep the factor at 0 until the last step.
    for (int i = 1; i <= 8; ++i) {
        sendMouse(view, QEvent::MouseMove, start + (beside - start) * (i / 8.0), Qt::NoButton,
            Qt::LeftButton);
    }
    sendMouse(view, QEvent::MouseButtonRelease, beside, Qt::LeftButton, Qt::NoButton);

    // This is 10 units from the port, against about 17 for the drop above. start can be reused,
    // since PassThrough has not moved. No release follows, so the connection is still being drawn
    // when this function returns and can show in a picture taken with --grab.
    const QPointF target = portAt(scene, 5, PortType::In, 0) + QPointF(-8, -6);
    sendMouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 8; ++i) {
        sendMouse(view, QEvent::MouseMove, start + (target - start) * (i / 8.0), Qt::NoButton,
            Qt::LeftButton);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ "layout", "horizontal or vertical", "layout", "horizontal" });
    parser.addOption({ "theme", "default, dark or light", "theme", "default" });
    parser.addOption({ "grab", "save a picture of the view and quit", "file" });
    parser.addOption({ "select", "select the Sequence node and its first connection" });
    parser.addOption({ "draft", "show a connection being drawn from PassThrough to OpenDoor" });
    parser.addOption({ "interact", "drag a node and draw a connection with mouse events" });
    parser.process(app);

    applyStyle(parser.value("theme"));
    const bool vertical = parser.value("layout") == "vertical";

    // The graph exists before the scene, which starts horizontal; the layout is switched
    // once the scene exists.
    TestGraphModel model;
    buildGraph(model, vertical);
    BasicGraphicsScene scene(model);
    if (vertical) {
        model.setPortLayout(PortLayout::Vertical);
    }
    if (parser.isSet("select")) {
        scene.selectNode(1, false);
        for (const ConnectionId& id : model.connections(1, PortType::Out, 0)) {
            scene.connectionGraphicsObject(id)->setSelected(true);
        }
    }

    if (parser.isSet("draft")) {
        // As while dragging: the loose end sits just beside OpenDoor's in-port.
        const auto& draft
            = scene.makeDraftConnection(ConnectionId { 6, 0, InvalidNodeId, InvalidPortIndex });
        NodeGraphicsObject* target = scene.nodeGraphicsObject(4);
        const QPointF port
            = scene.nodeGeometry().portScenePosition(4, PortType::In, 0, target->sceneTransform());
        // The end point is set in the connection's own coordinates, so the scene position is
        // mapped first.
        draft->setEndPoint(PortType::In, draft->mapFromScene(port + QPointF(-12, -10)));
        // No mouse button is held here, so the draft must not keep the mouse grab that a real drag
        // would need.
        draft->ungrabMouse();
        target->reactToConnection(draft.get());
    }

    GraphicsView view(&scene);
    view.setWindowTitle("qtnodes_viewer");
    view.resize(1200, 800);
    view.show();
    if (parser.isSet("interact")) {
        // Waits for the event loop, so that the shown view has had time to take its size before
        // positions are mapped to pixels.
        QTimer::singleShot(100, &view, [&view, &scene]() { interact(view, scene); });
    }

    if (parser.isSet("grab")) {
        const QString file = parser.value("grab");
        // Fires later than the 100 ms timer of --interact, so the picture can include its result.
        // file is captured by value because the local is gone by then; view lives until exec()
        // returns.
        QTimer::singleShot(300, &app, [&view, file]() {
            view.grab().save(file);
            QApplication::quit();
        });
    }
    return app.exec();
}
