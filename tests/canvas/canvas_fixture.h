#pragma once

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "fixtures.h"
#include "prompt_recorder.h"

#include <tinyxml2.h>

#include <QMap>
#include <QStringList>
#include <QWidget>

#include <memory>

using QtNodes::BehaviorTreeInstanceGraphModel;
using QtNodes::ConnectionId;
using QtNodes::NodeId;
using QtNodes::NodeRole;
using QtNodes::PortLayout;

/// The switches of the editor and of the two run-view modes.
inline const ModeFlags kEditorFlags
    = CopyPaste | UndoRedo | DropNode | ContextMenuNode | ModifyTreeId;
inline const ModeFlags kMonitorFlags = AllLocked | AllNormalStyle | AllConfigable | ReorderOnStyle;

/** Applies a built-in theme to the framework styles and the behavior-tree colours. */
void ApplyTheme(const QString& name);

/** The fixture file of a format generation under tests/data/canvas/. */
inline QString TreesFile(BT::BTFormat format)
{
    return TestData(format == BT::KSTRN_3 ? "canvas/gen3_trees.xml" : "canvas/gen4_trees.xml");
}

/** Reads the node models and the trees of a file into the hub, each tree under the file's
    path with its hash; the names of the trees, or none when the file is refused (the test then
    fails). The prompts' warnings are printed. */
QStringList ReadTreesFile(DataController& data, const PromptRecorder& prompts, const QString& path);

/// A window with the two hubs, the trees of one fixture file in the store and one canvas.
class CanvasFixture
{
public:
    /** Reads every tree of the fixture of `format` into the store, each with its hash. */
    explicit CanvasFixture(BT::BTFormat format = BT::KSTRN_4);
    ~CanvasFixture();

    /** A new canvas (replacing the last one) in the mode given, showing the tree. */
    GraphicsWidget* open(const QString& treeName, ModeFlags flags = kEditorFlags,
        PortLayout layout = PortLayout::Horizontal);

    BehaviorTreeInstanceGraphModel* model() const { return _canvas->graphModel(); }
    GraphicsWidget* canvas() const { return _canvas.get(); }
    ProjectData& store() { return _data.instance(); }
    sapla::TreeInstance::Ptr stored(const QString& treeName);
    TreeID treeId(const QString& treeName) const { return { _path, treeName }; }
    QWidget& window() { return _window; }
    ViewController& views() { return _views; }
    /** Every question the program asked while the fixture lived. */
    PromptRecorder& prompts() { return _prompts; }

    /** The id of the first node with that instance name; InvalidNodeId when none. */
    NodeId node(const std::string& instanceName) const;
    /** The canvas tree from the synthetic root in canvas order, as "name(child,child)". */
    QString canvasStructure() const;
    /** The stored tree from its root, as "name(child,child)". */
    QString storedStructure(const QString& treeName);

private:
    QString structureBelow(NodeId id) const;

    PromptRecorder _prompts; // no real box ever opens in a test
    QWidget _window;
    DataController _data { &_window };
    ViewController _views { &_data, &_window };
    QString _path;
    std::unique_ptr<GraphicsWidget> _canvas;
};
