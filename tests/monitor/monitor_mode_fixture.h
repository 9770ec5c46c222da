#pragma once

#include "fake_executor.h"
#include "prompt_recorder.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "monitor/hooks_manager.h"
#include "monitor/monitor_mode.h"
#include "monitor/widgets/zmq_connection_widget.h"
#include "monitor/zmq_communication_manager.h"
#include "plugin_access.h"

#include <QtNodes/internal/node_style.h>
#include <sapla2/xml_parsing.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace monitortest {

inline constexpr int kWait = 5000;

// main_seq 5001, go_home 5002, Patrol 5003, nap 5004, never_reached 5005;
// patrol_or_dock 5101, battery_check 5102, go_dock 5103.
inline const char* const kTreeXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<root KSTRN_format="4" main_tree_to_execute="MainTree">
  <BehaviorTree ID="MainTree">
    <Sequence name="main_seq" _uid="5001">
      <MoveBase name="go_home" goal="1;2;3" _uid="5002"/>
      <SubTree ID="Patrol" _autoremap="true" _uid="5003"/>
      <Sleep name="nap" msec="500" _uid="5004"/>
      <AlwaysFailure name="never_reached" _uid="5005"/>
    </Sequence>
  </BehaviorTree>
  <BehaviorTree ID="Patrol">
    <Fallback name="patrol_or_dock" _uid="5101">
      <IsBatteryOk name="battery_check" _uid="5102"/>
      <MoveBase name="go_dock" goal="0;0;0" _uid="5103"/>
    </Fallback>
  </BehaviorTree>
  <TreeNodesModel>
    <Action ID="MoveBase">
      <input_port name="goal" type="Pose2D">Where to go</input_port>
    </Action>
    <Condition ID="IsBatteryOk"/>
    <SubTree ID="Patrol"/>
  </TreeNodesModel>
</root>
)";

using Statuses = std::vector<std::pair<std::uint16_t, std::uint8_t>>;

/// A shown window with the monitor mode's panels placed as the main window places them, over
/// hubs whose every question is answered by a prompt recorder, and a fake executor serving the
/// tree above. The real plug-ins of the build folder write the recordings.
struct MonitorWorld
{
    MonitorWorld()
    {
        LoadBuiltPlugins();
        sapla::BTFormat = BT::KSTRN_4;
        fake.setTreeXml(kTreeXml);
        fake.setStatusBody(sapla::testing::FakeExecutor::StatusBody({}));
        window = std::make_unique<QWidget>();
        data = new DataController(window.get());
        data->init();
        view = new ViewController(data, window.get());
        view->updateStyle(true);
        mode = new MonitorMode(data, view, window.get());
        view->setModeFlags(mode->flags());

        auto* columns = new QHBoxLayout(window.get());
        columns->addWidget(mode->leftPanel(), 1);
        columns->addWidget(view->graphicViews(), 3);
        columns->addWidget(mode->rightPanel(), 1);
        mode->prepareToShow();
        window->resize(1400, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~MonitorWorld()
    {
        mode->prepareToHide();
        HooksManager::Instance()->removeAllHooks();
        view->clear();
        delete mode;
        window.reset();
    }

    ZMQCommunicationManager* client() const { return ZMQCommunicationManager::Instance(); }
    QString address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(fake.port()); }
    TreeID treeId(const QString& key) const { return TreeID { address() + "/" + key, key }; }

    template <typename T> T* find(const char* name) const
    {
        return mode->leftPanel()->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* recordButton() const { return find<QPushButton>("buttonRecord"); }
    QPushButton* logButton() const { return find<QPushButton>("buttonLog"); }
    QPushButton* connectButton() const { return find<QPushButton>("buttonConnect"); }

    /** Connects through the connection panel and waits until the tree is shown. */
    void connectPanel()
    {
        find<QLineEdit>("lineEditHost")->setText(QStringLiteral("127.0.0.1"));
        find<QLineEdit>("lineEditPort")->setText(QString::number(fake.port()));
        QSignalSpy shown(view, &ViewController::treeIsShown);
        QTest::mouseClick(connectButton(), Qt::LeftButton);
        QVERIFY(shown.wait(kWait) || !shown.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(recordButton()->isEnabled(), kWait);
    }

    /** Serves `statuses` and waits until the mode has received a poll with them. */
    void serveStatuses(const Statuses& statuses)
    {
        fake.setStatusBody(sapla::testing::FakeExecutor::StatusBody(statuses));
        QSignalSpy polled(view, &ViewController::statusReady);
        for (int round = 0; round < 50; ++round) {
            QVERIFY(polled.wait(kWait));
            const auto map = polled.last().at(0).value<BT::NodeStatusMap>();
            bool all = map.size() == statuses.size();
            for (const auto& [uid, status] : statuses)
                all = all && map.contains(uid) && map.at(uid) == BT::NodeStatus(status);
            if (all)
                return;
        }
        QFAIL("the statuses never arrived");
    }

    GraphicsWidget* canvas() const { return view->splitWidget()->currentView(); }

    /** The style a canvas paints the node of that uid with. */
    static QtNodes::NodeStyle canvasStyle(GraphicsWidget* canvas, sapla::UID uid)
    {
        auto* model = canvas->graphModel();
        const auto id = model->nodeIdWithUID(uid);
        return id ? model->nodeData(*id, QtNodes::NodeRole::Style).value<QtNodes::NodeStyle>()
                  : QtNodes::NodeStyle();
    }
    /** The status a canvas shows for the node of that uid; -1 when it has no such node. */
    static int canvasStatus(GraphicsWidget* canvas, sapla::UID uid)
    {
        auto* model = canvas->graphModel();
        const auto id = model->nodeIdWithUID(uid);
        return id ? model->saveNode(*id)[QStringLiteral("status")].toInt() : -1;
    }

    PromptRecorder prompts; // first, so that it is there while everything else is built
    sapla::testing::FakeExecutor fake;
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    DataController* data = nullptr; // children of the window
    ViewController* view = nullptr;
    MonitorMode* mode = nullptr;
};

} // namespace monitortest
