#pragma once

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "prompt_recorder.h"

#include <QMenu>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

/// The two hubs with the trees of several fixture files in the store, and canvases on them.
class FilesFixture
{
public:
    /** Reads every tree of each file (paths below tests/data/) into the store. */
    explicit FilesFixture(const QStringList& files);
    ~FilesFixture();

    /** The absolute path of a fixture file given as in the constructor. */
    static QString path(const QString& file);
    /** A new canvas in the mode given, showing the tree; earlier canvases stay open. */
    GraphicsWidget* open(const QString& file, const QString& treeName,
        ModeFlags flags = CopyPaste | UndoRedo | DropNode | ContextMenuNode | ModifyTreeId);

    ProjectData& store() { return _data.instance(); }
    DataController& data() { return _data; }
    ViewController& views() { return _views; }
    QWidget& window() { return _window; }
    PromptRecorder& prompts() { return _prompts; }

private:
    PromptRecorder _prompts;
    QWidget _window;
    DataController _data { &_window };
    ViewController _views { &_data, &_window };
    std::vector<std::unique_ptr<GraphicsWidget>> _canvases;
};

/** The id of the first node (subtree copies included) with that instance name, or invalid. */
QtNodes::NodeId NodeNamed(
    const QtNodes::BehaviorTreeInstanceGraphModel& model, const std::string& instanceName);
/** The instance names of the nodes below `id` in canvas order, as "name(child,child)". */
QString BranchText(const QtNodes::BehaviorTreeInstanceGraphModel& model, QtNodes::NodeId id);

/// Plays `action` on the next popup menu that opens (a menu run with exec), from the event
/// loop. A menu that no step closes is closed after a few seconds, so a test cannot hang.
class PopupDriver : public QObject
{
public:
    explicit PopupDriver(std::function<void(QMenu*)> action);
    bool ran() const { return _ran; }

private:
    std::function<void(QMenu*)> _action;
    bool _ran = false;
    int _ticks = 0;
};

/** The texts of a menu's actions, separators as "-". */
QStringList MenuTexts(const QMenu* menu);
/** The action of a menu (or of one of its submenus) with that text, or null. */
QAction* MenuAction(const QMenu* menu, const QString& text);
