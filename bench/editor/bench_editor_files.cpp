// The editor's open of a large one-tree file until its canvas is shown, against the data hub's
// read of the file plus the canvas open alone; and the editor's save of it against the core's
// writer and printer plus a plain write of the bytes.
//
// Sides are timed in interleaved rounds (A, B, A, B, ...) and the medians compared.
//
//   bench_editor_files [rounds] [nodes] [save rounds]
#include "editor_window.h"
#include "generated_tree.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"
#include "plugin_host/preference_keys.h"
#include "utils/save_file.h"

#include <QtNodes/internal/graphics_view.h>

#include <sapla2/xml_parsing.h>

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QSettings>
#include <QTemporaryDir>

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

/** Paints the shown canvas once, as the first frame the user sees. */
void PaintCanvas(GraphicsWidget* canvas)
{
    // Pending show, resize and layout events are delivered first, so the paint meets the final
    // geometry. repaint() then paints before returning, where update() would only queue a paint. A
    // null canvas still gets its events handled; OpenBench checks for null after the timing.
    QCoreApplication::processEvents();
    if (canvas)
        canvas->view()->viewport()->repaint();
}

/// The floor's side: a data hub and one canvas in a shown window, without the editor.
struct Bare
{
    // The hub, the views and the shown window are set up here, before OpenBench starts its timer,
    // so the floor covers only open().
    Bare()
    {
        data.init();
        views.setModeFlags(CopyPaste | UndoRedo | DropNode | ContextMenuNode | ModifyTreeId);
        window.resize(1200, 700);
        window.show();
    }

    /** The hub's read of the file into the store, then a canvas on its tree, painted once. */
    void open(const QString& path)
    {
        auto document = data.loadTreeFile(path, ModelMerge::Ask);
        if (!document || !document->treesRead) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            std::exit(1);
        }
        // Each tree is stored under the pair of path and tree ID. The canvas below looks up its
        // tree by the same pair, with the ID "Main" that the generated document uses, so the
        // insertion has to come first.
        for (auto it = document->trees.cbegin(); it != document->trees.cend(); ++it) {
            it.value()->updateHash();
            data.insertTree({ path, it.key() }, it.value());
        }
        canvas = std::make_unique<GraphicsWidget>(&data.instance(), &views, &window);
        canvas->resize(1000, 700);
        canvas->loadFromTree({ path, QStringLiteral("Main") });
        canvas->show();
        canvas->zoomHome();
        PaintCanvas(canvas.get());
    }
    // The canvas goes before the trees it shows are removed from the hub. OpenBench calls this
    // outside the timed part.
    void close(const QString& path)
    {
        canvas.reset();
        data.removeTreesByFilename(path);
        QCoreApplication::processEvents();
    }

    // The declaration order matters: data, views and canvas are given the address of window, and
    // views that of data. Members are destroyed in reverse, so the canvas goes first and the
    // window last.
    QWidget window;
    DataController data { &window };
    ViewController views { &data, &window };
    std::unique_ptr<GraphicsWidget> canvas;
};

// Searches the whole widget tree below the tab area. isVisible() is false when an ancestor is
// hidden, so a canvas on a background tab is passed over. Returns null if no visible canvas holds
// a tree of this file.
GraphicsWidget* ShownCanvas(ViewController* view, const QString& path)
{
    for (auto* canvas : view->graphicViews()->findChildren<GraphicsWidget*>()) {
        if (canvas->loadedTree().filePath == path && canvas->isVisible())
            return canvas;
    }
    return nullptr;
}

// Each round builds a fresh editor and then a fresh Bare, each in its own scope, so neither side
// finds the file already loaded and the first is gone before the second starts. Construction and
// clean-up stay outside the timed lambdas.
bool OpenBench(int rounds, const QString& path, int nodes)
{
    std::printf("editor open of a %d-node file until its canvas is shown, %d interleaved "
                "rounds\n",
        nodes, rounds);
    std::vector<double> editorOpens, floors;
    for (int round = 0; round < rounds; ++round) {
        {
            EditorWindow editor;
            GraphicsWidget* shown = nullptr;
            editorOpens.push_back(bench::TimeMs([&] {
                if (!editor.mode->openFile(path)) {
                    std::fprintf(stderr, "the editor did not open %s\n", qPrintable(path));
                    std::exit(1);
                }
                shown = ShownCanvas(editor.view, path);
                PaintCanvas(shown);
            }));
            if (!shown) {
                std::fprintf(stderr, "no canvas shown\n");
                std::exit(1);
            }
            editor.mode->clearProject(false, false);
            QCoreApplication::processEvents();
        }
        {
            Bare bare;
            floors.push_back(bench::TimeMs([&] { bare.open(path); }));
            bare.close(path);
        }
    }
    std::printf("  floor: the data hub's read of the file plus the canvas open alone (shown, "
                "fitted, painted once): %.1f ms\n",
        bench::Median(floors));
    // With medians of 110 ms and 100 ms the ratio is 1.1 and the target is met; 130 ms against 100
    // ms would miss it.
    return bench::Ratio("editor open / (hub read + canvas open)", bench::Median(editorOpens),
        bench::Median(floors), 1.2);
}

/** The core's writer and printer over the stored tree, and a plain write of the bytes (or the
    program's atomic write, flushed to disk before the rename). */
void CoreSave(DataController* data, const QString& path, const QString& target, bool atomic)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("root");
    doc.InsertEndChild(root);
    root->SetAttribute("KSTRN_format", 4);
    sapla::SaveXMLParams params;
    sapla::NodeModelLibrary used;
    // The hub may hold trees of other files; only those stored under path are written, and null
    // entries are skipped.
    for (const auto& [treeId, tree] : data->trees()) {
        if (treeId.filePath != path || !tree)
            continue;
        tinyxml2::XMLElement* element = doc.NewElement("BehaviorTree");
        root->InsertEndChild(element);
        sapla::SaveTreeToXML(*tree, element, params);
        // Keyed by model name, so a model used by many nodes is collected once: the thousands of
        // MoveBase nodes in a large generated file give one entry.
        for (const auto& node : tree->nodes)
            used.emplace(node->model->name, node->model);
    }
    tinyxml2::XMLElement* models = doc.NewElement("TreeNodesModel");
    root->InsertEndChild(models);
    sapla::SaveModelsToXML(used, models);
    const std::string text = sapla::PrintXML(doc, true);
    if (atomic) {
        if (!sapla::WriteFileAtomically(target, QByteArray::fromStdString(text))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            std::exit(1);
        }
        return;
    }
    QFile file(target);
    // write() returns -1 on failure. The file is closed by its destructor at the end of the
    // function, so handing over buffered bytes still falls within the caller's timing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(text.data(), static_cast<qint64>(text.size())) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        std::exit(1);
    }
}

// One editor serves all rounds, and CoreSave reads the trees from that editor's own hub, so both
// sides write out the same stored trees. The floors go to plainTarget and leave the editor's file
// alone. A failed open returns false, which main counts as a missed target.
bool SaveBench(int rounds, const QString& path, const QString& plainTarget, int nodes)
{
    std::printf("editor save of the %d-node file, %d interleaved rounds\n", nodes, rounds);
    EditorWindow editor;
    if (!editor.mode->openFile(path))
        return false;
    QCoreApplication::processEvents();
    std::vector<double> saves, floors, atomics;
    for (int round = 0; round < rounds; ++round) {
        saves.push_back(bench::TimeMs([&] { editor.mode->saveTreeFile(path, path, false); }));
        floors.push_back(bench::TimeMs([&] { CoreSave(editor.data, path, plainTarget, false); }));
        atomics.push_back(bench::TimeMs([&] { CoreSave(editor.data, path, plainTarget, true); }));
    }
    std::printf("  floor: the core's tree and model writers, its printer and a plain write of "
                "the bytes: %.2f ms; the same with the program's atomic write (flushed to disk, "
                "then renamed): %.2f ms\n",
        bench::Median(floors), bench::Median(atomics));
    // Only the ratio against the plain write decides the result; the atomic figure below is
    // printed for information, with 0 in place of a division by zero.
    const bool ok = bench::Ratio("editor save / (core writer + printer + write)",
        bench::Median(saves), bench::Median(floors), 1.5);
    std::printf("  for reference, editor save / (core writer + printer + atomic write): %.3fx "
                "(no target)\n",
        bench::Median(atomics) > 0 ? bench::Median(saves) / bench::Median(atomics) : 0.0);
    editor.mode->clearProject(false, false);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Must happen before QApplication is constructed, because that is when Qt picks its platform
    // plugin. A platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::QuietOffscreen();
    QTemporaryDir folder;
    // Settings of its own, empty: nothing of the user's is read or written.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // setPath() does not affect QSettings objects that already exist, so this has to precede the
    // first EditorWindow or Bare.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    // atoi gives 0 for text that is not a number, and a count of 0 or less skips that bench below:
    // the arguments "0 10000 15" run the save bench alone.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const int nodes = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int saveRounds = argc > 3 ? std::atoi(argv[3]) : 15;

    const QString path = folder.filePath(QStringLiteral("large_tree.xml"));
    QFile file(path);
    // The default of 10000 nodes comes out as the root, 196 groups of 51 nodes (the group and ten
    // blocks of five) and 3 padding nodes.
    if (!file.open(QIODevice::WriteOnly) || file.write(bench::TreeDocument(nodes).c_str()) < 0)
        return 1;
    // Closing flushes the buffered bytes, which the benches need because they reopen the file by
    // its path.
    file.close();

    bool ok = true;
    if (saveRounds > 0)
        ok &= SaveBench(saveRounds, path, folder.filePath(QStringLiteral("plain.xml")), nodes);
    // The &= does not short-circuit, so this bench runs even after the save bench has missed its
    // target.
    if (rounds > 0)
        ok &= OpenBench(rounds, path, nodes);
    std::printf("%s\n", ok ? "all targets met" : "some targets MISSED");
    return 0;
}
