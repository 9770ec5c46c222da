#pragma once

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "fixtures.h"
#include "log_fixtures.h"
#include "plugin_access.h"
#include "prompt_recorder.h"
#include "replay/log_player.h"
#include "replay/log_replay_mode.h"

#include <QtNodes/internal/node_style.h>
#include <sapla2/xml_parsing.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace replaytest {

/// The recorded run of the fixture tree, offsets in microseconds from the log's start.
struct Step
{
    std::uint64_t offset;
    std::uint16_t uid;
    BT::NodeStatus status;
};

// main_seq 5001, go_home 5002, Patrol 5003, nap 5004, never_reached 5005 (never runs);
// patrol_or_dock 5101, battery_check 5102 (fails), go_dock 5103.
inline const std::vector<Step> kRun = {
    { 0, 5001, BT::RUNNING },
    { 0, 5002, BT::RUNNING },
    { 100'000, 5002, BT::SUCCESS },
    { 100'000, 5003, BT::RUNNING },
    { 100'000, 5101, BT::RUNNING },
    { 100'000, 5102, BT::RUNNING },
    { 200'000, 5102, BT::FAILURE },
    { 200'000, 5103, BT::RUNNING },
    { 400'000, 5103, BT::SUCCESS },
    { 400'000, 5101, BT::SUCCESS },
    { 400'000, 5003, BT::SUCCESS },
    { 400'000, 5004, BT::RUNNING },
    { 900'000, 5004, BT::SUCCESS },
    { 900'000, 5001, BT::SUCCESS },
    { 1'000'000, 5001, BT::IDLE },
    { 1'000'000, 5002, BT::IDLE },
    { 1'000'000, 5003, BT::IDLE },
    { 1'000'000, 5004, BT::IDLE },
    { 1'000'000, 5101, BT::IDLE },
    { 1'000'000, 5102, BT::IDLE },
    { 1'000'000, 5103, BT::IDLE },
};

/** The fixture tree document of the replay tests. */
inline QByteArray RunXml()
{
    return ReadWholeFile(TestData(QStringLiteral("replay/patrol_run.xml")));
}

/** A trace log of `xml` with the records of `run`, starting at `first`. */
inline QByteArray TraceLog(
    const QByteArray& xml, std::int64_t first, const std::vector<Step>& run = kRun)
{
    QByteArray bytes = fixtures::TraceHead(xml, first);
    for (const Step& s : run)
        bytes.append(fixtures::TraceRecord(s.offset, s.uid, static_cast<std::uint8_t>(s.status)));
    return bytes;
}

/// A shown window with the replay mode's panels placed as the main window places them, over
/// hubs whose every question is answered by a prompt recorder. The real plug-ins of the build
/// folder read the logs.
struct ReplayWorld
{
    enum Settings { FreshSettings, KeepSettings };

    explicit ReplayWorld(Settings settings = FreshSettings)
    {
        if (settings == FreshSettings) {
            Keys::ReplayRecentFiles.remove();
            Keys::ReplayLastExtension.remove();
        }
        LoadBuiltPlugins();
        sapla::BTFormat = BT::KSTRN_4;
        window = std::make_unique<QWidget>();
        data = new DataController(window.get());
        data->init();
        view = new ViewController(data, window.get());
        view->updateStyle(true);
        mode = new LogReplayMode(data, view, window.get());
        view->setModeFlags(mode->flags());

        auto* columns = new QHBoxLayout(window.get());
        columns->addWidget(mode->leftPanel(), 1);
        auto* centre = new QVBoxLayout();
        centre->addWidget(view->graphicViews(), 1);
        centre->addWidget(mode->footerWidget());
        columns->addLayout(centre, 3);
        columns->addWidget(mode->rightPanel(), 1);
        mode->init();
        mode->prepareToShow();
        window->resize(1400, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~ReplayWorld()
    {
        mode->prepareToHide();
        view->clear();
        delete mode;
        window.reset();
    }

    /** Writes `bytes` as a file of the temporary folder; its path. */
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        if (!fixtures::WriteFile(path, bytes))
            qWarning() << "cannot write" << path;
        return path;
    }

    /** Writes and opens the standard run; its path, empty when the open failed. */
    QString openRun(const QString& name = QStringLiteral("patrol.btlog"), std::int64_t first = 5000)
    {
        const QString path = write(name, TraceLog(RunXml(), first));
        return mode->openFile(path) ? path : QString();
    }

    QString label(const char* name) const
    {
        auto* l = mode->leftPanel()->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing>");
    }

    GraphicsWidget* canvas() const { return view->splitWidget()->currentView(); }

    /** The status a canvas shows for the node of that uid; -1 when it has no such node. */
    static int canvasStatus(GraphicsWidget* canvas, sapla::UID uid)
    {
        auto* model = canvas->graphModel();
        const auto id = model->nodeIdWithUID(uid);
        return id ? model->saveNode(*id)[QStringLiteral("status")].toInt() : -1;
    }

    /** The style a canvas paints the node of that uid with. */
    static QtNodes::NodeStyle canvasStyle(GraphicsWidget* canvas, sapla::UID uid)
    {
        auto* model = canvas->graphModel();
        const auto id = model->nodeIdWithUID(uid);
        return id ? model->nodeData(*id, QtNodes::NodeRole::Style).value<QtNodes::NodeStyle>()
                  : QtNodes::NodeStyle();
    }

    PromptRecorder prompts; // first, so that it is there while everything else is built
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    DataController* data = nullptr; // children of the window
    ViewController* view = nullptr;
    LogReplayMode* mode = nullptr;
};

} // namespace replaytest
