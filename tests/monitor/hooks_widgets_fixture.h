#pragma once
// Helpers of the hooks widget tests: hooks, the panel with handles on its form, the wiring the
// monitor mode makes, and a window with a tree on a canvas.
#include "fake_executor.h"
#include "fixtures.h"
#include "modal_driver.h"
#include "prompt_recorder.h"
#include "test_main.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/node_widget.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "monitor/hooks_file.h"
#include "monitor/hooks_manager.h"
#include "monitor/widgets/graphics_hook_prompt.h"
#include "monitor/widgets/hook_decoration.h"
#include "monitor/widgets/hooks_widget.h"
#include "monitor/widgets/node_hook_config.h"
#include "monitor/zmq_communication_manager.h"
#include "theme.h"

#include <nlohmann/json.hpp>

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QSvgRenderer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <vector>

using sapla::Monitor::Hook;
using sapla::testing::FakeExecutor;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(Hook::Mode)
Q_DECLARE_METATYPE(BT::NodeStatus)

inline constexpr int kWait = 5000;

inline Hook::Ptr MakeHook(
    std::uint16_t uid, Hook::Mode mode, bool once = false, BT::NodeStatus status = BT::SKIPPED)
{
    auto hook = std::make_shared<Hook>(uid);
    hook->mode = mode;
    hook->remove_when_done = once;
    hook->desired_status = status;
    return hook;
}

/// The hooks panel with handles on its form.
struct Panel
{
    HooksWidget widget;

    QPushButton* button(const char* name) { return widget.findChild<QPushButton*>(name); }
    QFrame* answerFrame() { return widget.findChild<QFrame*>("breakpointButtonsFrame"); }
    QTableView* table() { return widget.findChild<QTableView*>("tableView"); }
    int rows() { return widget.model()->rowCount(); }
    QModelIndex index(int row) { return widget.model()->index(row, 0); }
    QString text(int row) { return index(row).data().toString(); }
    sapla::UID uid(int row) { return index(row).data(Qt::UserRole).toUInt(); }
    bool marked(int row) { return index(row).data(Qt::DecorationRole).value<QColor>() == Qt::red; }
};

/// Connects the panel and the registry as the monitor mode does; rows are named after the
/// data hub's trees, or "?" when it has none.
inline void Wire(HooksWidget& panel, HooksManager& hooks, const DataController* data = nullptr)
{
    QObject::connect(
        &hooks, &HooksManager::hookAdded, &panel, [&panel, &hooks, data](sapla::UID uid) {
            QString tree = "?";
            QString node = "?";
            if (data) {
                const auto found = data->getNodeWithUID(uid);
                if (!found)
                    return;
                tree = found->first.treeName;
                node = QString::fromStdString(found->second);
            }
            panel.addHook(*hooks.getHook(uid, Hook::PRE), tree, node);
        });
    QObject::connect(&hooks, &HooksManager::hookRemoved, &panel, &HooksWidget::removeHook);
    QObject::connect(
        &hooks, &HooksManager::breakpointReached, &panel, &HooksWidget::onBreakpointReached);
    QObject::connect(&hooks, &HooksManager::breakpointUnlocked, &panel,
        [&panel](sapla::UID) { panel.onBreakpointUnlocked(); });
    QObject::connect(
        &panel, &HooksWidget::breakpointButtonPushed, &hooks, &HooksManager::unlockBreakpoint);
    QObject::connect(&panel, &HooksWidget::removeHookRequested, &hooks, &HooksManager::removeHook);
    QObject::connect(
        &panel, &HooksWidget::removeAllHooksRequested, &hooks, &HooksManager::removeAllHooks);
}

/** The registry, emptied while not connected. */
inline HooksManager* EmptyRegistry()
{
    HooksManager* hooks = HooksManager::Instance();
    if (!ZMQCommunicationManager::Instance()->isConnected())
        hooks->removeAllHooks();
    return hooks;
}

/// A window with both hubs and the kitchen tree on a canvas, as the monitor loads it.
struct CanvasWorld
{
    CanvasWorld()
    {
        window = std::make_unique<QWidget>();
        data = std::make_unique<DataController>(window.get());
        data->init();
        view = new ViewController(data.get(), window.get());
        view->setModeFlags(ModeFlags(AllLocked | AllNormalStyle | AllConfigable | ReorderOnStyle));
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(view->graphicViews());
        window->resize(900, 600);
        window->show();
    }
    ~CanvasWorld()
    {
        view->clear();
        delete view;
        data.reset();
        window.reset();
    }

    bool load()
    {
        const auto document
            = data->loadTreeFile(TestData("monitor/kitchen_tree.xml"), ModelMerge::Force);
        if (!document || !document->treesRead)
            return false;
        data->insertTrees(*document, &tree);
        return true;
    }
    static TreeID tree(const QString& name) { return { "tcp://127.0.0.1:5555/" + name, name }; }

    /** The decoration icon of the node with that uid on the current canvas. */
    QWidget* decorationOf(sapla::UID uid) const
    {
        GraphicsWidget* canvas = view->splitWidget()->currentView();
        if (!canvas)
            return nullptr;
        auto* model = canvas->graphModel();
        for (QtNodes::NodeId id : model->thisTreeNodeIds()) {
            const auto* info = model->getNodeInfo(id);
            if (!info || !info->instance || info->instance->uid != uid)
                continue;
            // The one plain 16-pixel square without a button is the decoration.
            for (QWidget* child : info->widget->findChildren<QWidget*>()) {
                if (child->minimumSize() == QSize(16, 16) && child->maximumSize() == QSize(16, 16)
                    && child->metaObject() == &QWidget::staticMetaObject
                    && !child->findChild<QPushButton*>())
                    return child;
            }
        }
        return nullptr;
    }

    /** What the monitor mode announces for the hook of `uid`. */
    void announce(sapla::UID uid)
    {
        const HookDecoration decoration
            = HookDecoration::of(*HooksManager::Instance()->getHook(uid, Hook::PRE));
        emit view->nodeDecorationUpdated(uid, decoration.iconPath, decoration.toolTip);
    }

    PromptRecorder prompts;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<DataController> data;
    ViewController* view = nullptr;
};

// The test classes of each source file.
std::vector<std::unique_ptr<QObject>> HooksPanelTests();
std::vector<std::unique_ptr<QObject>> HookDialogTests();
std::vector<std::unique_ptr<QObject>> HookDecorationTests();
std::vector<std::unique_ptr<QObject>> HookAnswerTests();
