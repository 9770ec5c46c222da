/*
 * Builds the two things the canvas benchmarks compare, a real canvas over a generated tree and a
 * floor of plain proxy widgets, along with the clock and heap readings used on them. CanvasHost
 * turns the generated XML into a stored tree once, in its constructor, so that open() and close()
 * cover only the life of the canvas. ProxyFloor makes its scene and view anew in each open(). Both
 * fit their content into a view area of the same size and end open() with a forced paint, which
 * keeps their times comparable. The style has to be applied before the first canvas is opened.
 */
#include "canvas_bench_kit.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/node_widget.h"
#include "stylesheet.h"
#include "theme.h"
#include "utils/tree_node_style.h"

#include <QtNodes/internal/graphics_view.h>

#include <tinyxml2.h>

#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <malloc.h>

#include <cmath>
#include <stdexcept>

namespace canvasbench {

namespace {

// Shared by the host window and the floor's view so that both paint the same area.
const QSize kViewSize(1600, 1000);

// Leaves cycle through these: two with one port, one with two, one with none.
struct Leaf
{
    const char* tag;
    const char* attributes;
    int ports;
};
// Both AppendNode() and PlainNodeWidget() pick a row by index modulo 4, so a new row means
// changing both. `ports` is kept equal to the number of attributes by hand; only the floor reads
// it.
constexpr Leaf kLeaves[] = {
    { "SayHello", R"( message="{greeting}")", 1 },
    { "IsDoorOpen", "", 0 },
    { "MoveTo", R"( goal="{target}" speed="0.5")", 2 },
    { "Sleep", R"( msec="100")", 1 },
};

// Writes one subtree and counts its nodes in `made`. `total` is the value `made` may reach, not
// the size of the subtree: with 10 made and a total of 15, five nodes are left. `index` alone
// decides the kind of node, which makes the output repeatable.
void AppendNode(QString& xml, int& made, int total, int depth, int index)
{
    const QString indent(2 * depth + 4, ' ');
    const int left = total - made;
    // Ends the recursion. It writes a leaf even when nothing is left, so a count of 0 still gives
    // one node; the depth limit can leave a very large tree short of its count.
    if (left <= 1 || depth > 12) {
        const Leaf& leaf = kLeaves[index % 4];
        ++made;
        xml += QString("%1<%2 name=\"%3_%4\"%5/>\n")
                   .arg(indent, leaf.tag, QString(leaf.tag).toLower(), QString::number(made),
                       leaf.attributes);
        return;
    }
    // The single child gets the same `total` and so takes all that is left.
    if (index % 7 == 3 && left > 2) {
        ++made;
        xml += QString("%1<Inverter name=\"not_%2\">\n").arg(indent, QString::number(made));
        AppendNode(xml, made, total, depth + 1, index + 1);
        xml += indent + "</Inverter>\n";
        return;
    }
    ++made;
    const QString tag = index % 2 == 0 ? "Sequence" : "Fallback";
    xml += QString("%1<%2 name=\"%3_%4\">\n")
               .arg(indent, tag, tag.toLower(), QString::number(made));
    // Four subtrees sharing what is left, the first ones taking the remainder.
    const int below = total - made;
    const int children = std::min(4, below);
    for (int c = 0; c < children; ++c) {
        // With 10 nodes below, four children get 3, 3, 2 and 2. `made` is read again for each
        // child, after the one before it has been counted.
        const int share = below / children + (c < below % children ? 1 : 0);
        // Numbers the children as in a four-way heap: those of 0 are 1 to 4, those of 1 are 5 to
        // 8. At the depth limit the index stays below 90 million, well within an int.
        AppendNode(xml, made, made + share, depth + 1, index * 4 + c + 1);
    }
    xml += QString("%1</%2>\n").arg(indent, tag);
}

} // namespace

QString GeneratedTreeXml(int nodeCount)
{
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<root KSTRN_format=\"4\" main_tree_to_execute=\"Big\">\n"
                  "  <BehaviorTree ID=\"Big\">\n";
    int made = 0;
    AppendNode(xml, made, nodeCount, 0, 0);
    xml += "  </BehaviorTree>\n"
           "  <TreeNodesModel>\n"
           "    <Action ID=\"SayHello\"><input_port name=\"message\">What to say</input_port>"
           "</Action>\n"
           "    <Action ID=\"MoveTo\"><input_port name=\"goal\"/>"
           "<input_port name=\"speed\" default=\"1.0\"/></Action>\n"
           "    <Condition ID=\"IsDoorOpen\"/>\n"
           "  </TreeNodesModel>\n"
           "</root>\n";
    return xml;
}

// The steady clock is not moved by changes of the system time. Objects local to `work` are
// destroyed before the second reading and so count.
double TimeMs(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Adds the large blocks that the allocator maps separately, which its in-use figure leaves out.
// The trim takes time itself, so call this outside timed work.
std::size_t HeapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Pending layout and resize events go first, so that the paint shows the final geometry. repaint()
// paints before it returns, where update() would only post a request.
void PaintNow(QWidget* widget)
{
    QCoreApplication::processEvents();
    widget->repaint();
}

// Throws when the style reports an error, so no canvas is measured without it.
void ApplyDarkTheme()
{
    Keys::NodeEditorTheme.write("dark");
    const AppliedStyle applied = UpdateStyle(true);
    if (!applied.error.isEmpty())
        throw std::runtime_error(applied.error.toStdString());
    QtNodes::NodeWidget::SetThemeStylesheet(applied.theme, applied.json);
}

CanvasHost::CanvasHost(int nodeCount, ModeFlags flags)
{
    _views.setModeFlags(flags);
    _data.setFormat(BT::KSTRN_4);
    // Owns the elements that `root` points into, so it must outlive the reading below.
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = _data.parseXMLData(GeneratedTreeXml(nodeCount).toUtf8(), doc);
    if (!root || !_data.loadModelFromXML(root->FirstChildElement("TreeNodesModel"), false, false))
        throw std::runtime_error("the generated tree does not read");
    QMap<QString, sapla::TreeInstance::Ptr> trees;
    if (!_data.getTreesFromXml(root, trees) || !trees.contains("Big"))
        throw std::runtime_error("the generated tree does not read");
    // The key under which the tree is stored here and loaded in open(); no file is written at this
    // path.
    _tree = { "/tmp/generated_tree.xml", "Big" };
    trees["Big"]->updateHash();
    // The number of nodes really read, which can differ from the number asked for.
    _nodeCount = static_cast<int>(trees["Big"]->nodes.size());
    _data.insertTree(_tree, trees["Big"]);
    _window.setAttribute(Qt::WA_DontShowOnScreen);
    _window.resize(kViewSize);
    _window.setLayout(new QHBoxLayout);
    _window.layout()->setContentsMargins(0, 0, 0, 0);
    _window.show();
}

// The canvas is the last member declared and so the first destroyed, while the store, the views
// and the window it was given still exist.
CanvasHost::~CanvasHost() = default;

// The canvas has two owners in name: the window as its Qt parent and `_canvas`. Deleting it
// through `_canvas` takes it off the window, so it is not deleted twice. The returned pointer
// holds until close() or the next open().
GraphicsWidget* CanvasHost::open()
{
    _canvas = std::make_unique<GraphicsWidget>(&_data.instance(), &_views, &_window);
    _window.layout()->addWidget(_canvas.get());
    _canvas->loadFromTree(_tree);
    // As the modes do: fitted at once, and again once the window has laid the canvas out.
    _canvas->zoomHome();
    _canvas->show();
    QCoreApplication::processEvents();
    _canvas->zoomHome();
    PaintNow(_canvas->view()->viewport());
    return _canvas.get();
}

void CanvasHost::close()
{
    _canvas.reset();
    // Events posted by the teardown are handled here, so their cost counts towards closing.
    QCoreApplication::processEvents();
}

ProxyFloor::ProxyFloor(int nodeCount)
    : _nodeCount(nodeCount)
{
}

// Defined here because the header only declares the scene and view classes, and deleting them
// needs the full types.
ProxyFloor::~ProxyFloor() = default;

namespace {

// The child widgets of a node widget: sections, header labels and icons, the comment button,
// and one direction label, name label and text editor per port.
QWidget* PlainNodeWidget(int index)
{
    auto* widget = new QWidget;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    auto* main = new QVBoxLayout(widget);
    main->setContentsMargins(6, 6, 6, 6);
    auto* pre = new QWidget(widget);
    new QGridLayout(pre);
    auto* header = new QWidget(widget);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* icon = new QWidget(header);
    icon->setFixedSize(26, 26);
    auto* type = new QLabel(QString("Model_%1").arg(index), header);
    auto* comment = new QWidget(header);
    comment->setFixedSize(16, 16);
    auto* commentLayout = new QHBoxLayout(comment);
    commentLayout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QPushButton(comment);
    button->setFlat(true);
    button->setFixedSize(22, 22);
    commentLayout->addWidget(button);
    comment->hide();
    auto* decoration = new QWidget(header);
    decoration->setFixedSize(16, 16);
    decoration->hide();
    row->addWidget(icon);
    row->addWidget(type);
    row->addWidget(comment);
    row->addWidget(decoration);
    headerLayout->addLayout(row);
    headerLayout->addWidget(new QLabel(QString("node_%1").arg(index), header));
    auto* ports = new QWidget(widget);
    auto* grid = new QGridLayout(ports);
    grid->setContentsMargins(0, 0, 0, 0);
    // Cycling through the four rows gives 1, 0, 2 and 1 ports, one per widget on average.
    const int portCount = kLeaves[index % 4].ports;
    for (int p = 0; p < portCount; ++p) {
        grid->addWidget(new QLabel("<b>IN: </b>", ports), p, 0);
        grid->addWidget(new QLabel("message", ports), p, 1);
        auto* edit = new QTextEdit(ports);
        edit->setPlainText("{greeting}");
        edit->setMaximumHeight(34);
        grid->addWidget(edit, p, 2);
    }
    ports->setVisible(portCount > 0);
    auto* subtree = new QWidget(widget);
    new QHBoxLayout(subtree);
    subtree->hide();
    auto* post = new QWidget(widget);
    new QGridLayout(post);
    pre->hide();
    post->hide();
    for (QWidget* section : { pre, header, ports, subtree, post })
        main->addWidget(section);
    widget->adjustSize();
    return widget;
}

} // namespace

// Lays the widgets out in a nearly square grid: 2,000 nodes give a root of 44.7 and thus 45
// columns. The scene takes over each widget through its proxy.
void ProxyFloor::open()
{
    _scene = std::make_unique<QGraphicsScene>();
    _scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    const int columns = static_cast<int>(std::ceil(std::sqrt(_nodeCount)));
    for (int i = 0; i < _nodeCount; ++i) {
        auto* proxy = _scene->addWidget(PlainNodeWidget(i));
        proxy->setPos(260.0 * (i % columns), 180.0 * (i / columns));
    }
    _view = std::make_unique<QGraphicsView>(_scene.get());
    _view->setAttribute(Qt::WA_DontShowOnScreen);
    _view->setRenderHint(QPainter::Antialiasing);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->resize(kViewSize);
    _view->show();
    QCoreApplication::processEvents();
    _view->fitInView(_scene->itemsBoundingRect(), Qt::KeepAspectRatio);
    PaintNow(_view->viewport());
}

void ProxyFloor::close()
{
    // The view goes first because it points at the scene, which then deletes the proxies and their
    // widgets.
    _view.reset();
    _scene.reset();
    QCoreApplication::processEvents();
}

} // namespace canvasbench
