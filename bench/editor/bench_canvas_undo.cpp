// Undo and redo of one edit on a small and on a large canvas, against a full reload of the large
// canvas from its snapshot; and a paste of many nodes against opening a tree of as many.
//
// Each canvas of the undo sides is the canvas the editor mode shows for the opened file, at
// zoom 1 on the edited node, as a user works on a big tree: an undo that changes the tree also
// reaches the editor's handling of the changed tree (marks, port values, completers). A timed
// step runs until the events it queued are handled, its repaint included. Sides are timed in
// interleaved rounds (A, B, A, B, ...) and the medians compared.
//
//   bench_canvas_undo [rounds] [large nodes] [paste nodes] [reload rounds]
#include "editor_window.h"
#include "generated_tree.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/node_widget.h"
#include "canvas/port_edit.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"

#include <sapla2/xml_parsing.h>

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

using QtNodes::BehaviorTreeInstanceGraphModel;
using QtNodes::NodeId;
using QtNodes::NodeRole;

namespace {

const ModeFlags kEditorFlags = CopyPaste | UndoRedo | DropNode | ContextMenuNode | ModifyTreeId;

QTemporaryDir* gFolder = nullptr;

QString WriteTree(int nodes)
{
    const QString path = gFolder->filePath(QStringLiteral("tree_%1.xml").arg(nodes));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bench::TreeDocument(nodes).c_str()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return path;
}

/** The node of the canvas with that instance name; a missing one ends the bench. */
NodeId NodeNamed(const BehaviorTreeInstanceGraphModel* model, const std::string& name)
{
    for (NodeId id : model->thisTreeNodeIds()) {
        if (model->getNodeInfo(id)->instance->instance_name == name)
            return id;
    }
    std::fprintf(stderr, "no node %s\n", name.c_str());
    std::exit(1);
}

/** The view at zoom 1 centred on the node, as when a user works on it. */
void FocusOn(GraphicsWidget* canvas, NodeId id)
{
    auto* view = canvas->view();
    view->resetTransform();
    view->centerOn(canvas->graphModel()->nodeData(id, NodeRole::Position).toPointF());
    QCoreApplication::processEvents();
    view->viewport()->repaint();
}

/// The editor mode beside its tab area in a shown window, with one generated tree file opened:
/// the canvas it shows is the one edited.
class EditorWorld
{
public:
    explicit EditorWorld(int nodes)
        : _path(WriteTree(nodes))
    {
        if (!_editor.mode->openFile(_path)) {
            std::fprintf(stderr, "the editor did not open %s\n", qPrintable(_path));
            std::exit(1);
        }
        for (auto* canvas : _editor.view->graphicViews()->findChildren<GraphicsWidget*>()) {
            if (canvas->loadedTree().filePath == _path && canvas->isVisible())
                _canvas = canvas;
        }
        if (!_canvas) {
            std::fprintf(stderr, "no canvas shown for %s\n", qPrintable(_path));
            std::exit(1);
        }
        QCoreApplication::processEvents();
        _canvas->view()->viewport()->repaint();
    }
    EditorWorld(const EditorWorld&) = delete;
    EditorWorld& operator=(const EditorWorld&) = delete;

    GraphicsWidget* canvas() const { return _canvas; }
    BehaviorTreeInstanceGraphModel* model() const { return _canvas->graphModel(); }
    int nodes() const { return static_cast<int>(model()->thisTreeNodeIds().size()); }

    NodeId node(const std::string& name) const { return NodeNamed(model(), name); }
    void focus(NodeId id) { FocusOn(canvas(), id); }

private:
    QString _path;
    EditorWindow _editor;
    GraphicsWidget* _canvas = nullptr;
};

/// The hubs with one generated tree file read into the store, and one canvas on it.
class World
{
public:
    explicit World(int nodes)
        : _path(WriteTree(nodes))
    {
        _data.init();
        _views.setModeFlags(kEditorFlags);
        auto document = _data.loadTreeFile(_path, ModelMerge::Ask);
        if (!document || !document->treesRead) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(_path));
            std::exit(1);
        }
        _data.insertTrees(*document, [this](const QString& name) {
            return TreeID { _path, name };
        });
        _window.resize(1000, 700);
        _window.show();
    }

    /** A new canvas on the tree (the last one closed), shown and painted once. */
    GraphicsWidget* open()
    {
        _canvas.reset();
        _canvas = std::make_unique<GraphicsWidget>(&_data.instance(), &_views, &_window);
        _canvas->resize(1000, 700);
        _canvas->loadFromTree({ _path, QStringLiteral("Main") });
        _canvas->show();
        QCoreApplication::processEvents();
        _canvas->view()->viewport()->repaint();
        return _canvas.get();
    }
    void close() { _canvas.reset(); }

    GraphicsWidget* canvas() const { return _canvas.get(); }
    BehaviorTreeInstanceGraphModel* model() const { return _canvas->graphModel(); }
    int nodes() const { return static_cast<int>(model()->thisTreeNodeIds().size()); }

    NodeId node(const std::string& name) const { return NodeNamed(model(), name); }
    void focus(NodeId id) { FocusOn(canvas(), id); }

private:
    QWidget _window;
    DataController _data { &_window };
    ViewController _views { &_data, &_window };
    QString _path;
    std::unique_ptr<GraphicsWidget> _canvas;
};

/** Moves the node a little, as a drag ends, recording one step; keeps the sibling order. */
template <typename W> void MoveNode(W& world, NodeId id)
{
    auto* model = world.model();
    const QPointF pos = model->nodeData(id, NodeRole::Position).toPointF() + QPointF(0, 9);
    model->setNodeData(id, NodeRole::Position, pos);
    emit world.canvas()->scene()->nodeMoved(id, pos);
    QCoreApplication::processEvents();
}

/** Types a new value into the node's first port editor and leaves it: one step. */
template <typename W> void EditPort(W& world, NodeId id, const QString& value)
{
    auto* edit = world.model()->getNodeInfo(id)->widget->template findChild<PortEdit*>();
    if (!edit) {
        std::fprintf(stderr, "no port editor\n");
        std::exit(1);
    }
    edit->setPlainText(value);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(edit, &focusOut);
    QCoreApplication::processEvents();
}

struct UndoTimes
{
    std::vector<double> undo, redo;
};

/** One undo and one redo of the step on top of the world's history. */
template <typename W> void UndoRedo(W& world, UndoTimes& times)
{
    QUndoStack& stack = world.model()->undoStack();
    times.undo.push_back(bench::TimeMs([&] { stack.undo(); }));
    times.redo.push_back(bench::TimeMs([&] { stack.redo(); }));
}

bool UndoBench(int rounds, int largeNodes, int reloadRounds)
{
    EditorWorld small(20), large(largeNodes);
    std::printf("undo and redo of one edit in the editor: %d against %d nodes, %d interleaved "
                "rounds\n",
        small.nodes(), large.nodes(), rounds);

    // The moved node and the edited node are leaves in the middle of each tree.
    const std::string middle = "move_" + std::to_string(largeNodes / 100) + "_5";
    const NodeId smallMoved = small.node("move_0_1"), largeMoved = large.node(middle);
    UndoTimes smallMove, largeMove, smallPort, largePort;

    small.focus(smallMoved);
    large.focus(largeMoved);
    MoveNode(small, smallMoved);
    MoveNode(large, largeMoved);
    for (int round = 0; round < rounds; ++round) {
        UndoRedo(small, smallMove);
        UndoRedo(large, largeMove);
    }
    EditPort(small, smallMoved, QStringLiteral("{small_goal}"));
    EditPort(large, largeMoved, QStringLiteral("{large_goal}"));
    for (int round = 0; round < rounds; ++round) {
        UndoRedo(small, smallPort);
        UndoRedo(large, largePort);
    }

    // The full reload: every node of the canvas built again from the snapshot.
    std::vector<double> reloads;
    for (int round = 0; round < reloadRounds; ++round) {
        auto* model = large.model();
        const auto snapshot = std::make_shared<QJsonDocument>(model->saveCurrentState());
        {
            QtNodes::FlagsLockHelper lock(model, true, true);
            for (NodeId id : model->thisTreeNodeIds()) {
                if (model->nodeExists(id))
                    model->deleteNode(id);
            }
        }
        QCoreApplication::processEvents();
        reloads.push_back(bench::TimeMs([&] { model->loadState(snapshot); }));
    }
    const double reload = bench::Median(reloads);

    bool ok = true;
    std::printf("  floor: the same step on the %d-node canvas; full reload of %d nodes from its "
                "snapshot: %.1f ms (median of %d)\n",
        small.nodes(), large.nodes(), reload, reloadRounds);
    const struct
    {
        const char* name;
        const std::vector<double>& side;
        const std::vector<double>& against;
    } lines[] = {
        { "undo of a move, large / small canvas", largeMove.undo, smallMove.undo },
        { "redo of a move, large / small canvas", largeMove.redo, smallMove.redo },
        { "undo of a port edit, large / small canvas", largePort.undo, smallPort.undo },
        { "redo of a port edit, large / small canvas", largePort.redo, smallPort.redo },
    };
    for (const auto& line : lines)
        ok &= bench::Ratio(line.name, bench::Median(line.side), bench::Median(line.against), 2.0);
    const std::vector<double>* larges[]
        = { &largeMove.undo, &largeMove.redo, &largePort.undo, &largePort.redo };
    const char* names[] = { "undo of a move / full reload", "redo of a move / full reload",
        "undo of a port edit / full reload", "redo of a port edit / full reload" };
    for (int i = 0; i < 4 && reloadRounds > 0; ++i)
        ok &= bench::Ratio(names[i], bench::Median(*larges[i]), reload, 0.2);
    return ok;
}

bool PasteBench(int rounds, int nodes)
{
    World source(nodes), target(20);
    source.open();
    target.open();
    // The whole tree of the source on the clipboard, as a user copies it.
    auto* model = source.model();
    source.canvas()->copyItems(model->thisTreeNodeIds(), model->ConnectionIdsOrdered());
    std::printf("paste of %d nodes into a %d-node canvas against opening a %d-node tree, %d "
                "interleaved rounds\n",
        source.nodes(), target.nodes(), source.nodes(), rounds);

    std::vector<double> pastes, opens;
    for (int round = 0; round < rounds; ++round) {
        pastes.push_back(bench::TimeMs([&] {
            target.canvas()->onPaste();
            target.canvas()->view()->viewport()->repaint();
        }));
        target.model()->undoStack().undo();
        QCoreApplication::processEvents();
        source.close();
        QCoreApplication::processEvents();
        opens.push_back(bench::TimeMs([&] { source.open(); }));
        // The clipboard keeps the first copy: the next paste is the same fragment.
    }
    std::printf(
        "  floor: opening the %d-node tree into a shown canvas until it painted\n", source.nodes());
    return bench::Ratio(
        "paste / open of as many nodes", bench::Median(pastes), bench::Median(opens), 1.5);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::QuietOffscreen();
    QTemporaryDir folder;
    gFolder = &folder;
    // Settings of its own, empty: nothing of the user's is read or written.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const int large = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int paste = argc > 3 ? std::atoi(argv[3]) : 500;
    const int reloads = argc > 4 ? std::atoi(argv[4]) : std::max(1, rounds / 4);
    bool ok = UndoBench(rounds, large, reloads);
    if (paste > 0)
        ok &= PasteBench(std::max(1, rounds / 2), paste);
    std::printf("%s\n", ok ? "all targets met" : "some targets MISSED");
    return 0;
}
