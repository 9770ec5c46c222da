// Run recording and the live log: both take the transitions the client fetches while the
// executor records, one into a log-writer plug-in, the other into the live-log window.
#include "monitor_mode.h"

#include "data_controller.h"
#include "data_prompts.h"
#include "log_writer_plugin.h"
#include "monitor/monitor_log_popup.h"
#include "plugin_host/plugins_registry.h"
#include "ui_monitor_side_panel.h"
#include "utils/transitions_model.h"
#include "widgets/transitions_widget.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString kErrorTitle = QStringLiteral("Error");

// A failed start leaves the button unticked without running the stop steps.
void UntickQuietly(QPushButton* button)
{
    const QSignalBlocker blocker(button);
    button->setChecked(false);
}

// The reference is read as a decimal count of microseconds. Text that is no whole number, the
// empty one included, gives 0, and the log then shows the timestamps unshifted: "1500" gives 1500,
// "12ab" gives 0.
Microseconds ReferenceTime(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return Microseconds(ok ? value : 0);
}

} // namespace

// ---- The live-log window ----

MonitorMode::LogPopup::LogPopup(DataController* dataController, QString firstTimestamp)
    : QDialog(nullptr, Qt::WindowStaysOnTopHint)
    , _ref_timestamp(ReferenceTime(firstTimestamp))
{
    // Closing the window destroys it; onLoggingStarted listens for that to untick the log button.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setWindowTitle(QStringLiteral("Monitor Log"));
    _model = new TransitionsModel(dataController, this);
    _widget = new TransitionsWidget(nullptr);
    _widget->setInteractiveMode(false);
    _widget->setModel(_model, Microseconds(0), Microseconds(0));
    auto* layout = new QVBoxLayout(this);
    // The layout hands the parentless widget to the dialog, which deletes it with itself.
    layout->addWidget(_widget);
    if (const QByteArray geometry = Keys::LogPopupGeometry.read(); !geometry.isEmpty())
        restoreGeometry(geometry);
    else
        resize(640, 480);
}

MonitorMode::LogPopup::~LogPopup()
{
    Keys::LogPopupGeometry.write(saveGeometry());
}

// The incoming timestamp is relative to the reference: with a reference of 1000000 and a
// transition at 2500, the row is stamped 1002500.
void MonitorMode::LogPopup::addTransitions(
    const sapla::LogTransition& transition, const QString& nodeName, BT::NodeStatus statusPrev)
{
    _model->addTransition(transition.timestamp + _ref_timestamp, transition.node_uid, nodeName,
        transition.status, statusPrev, true);
    _widget->scrollToBottom();
}

// Rows already in the model carry the old reference in their stamps, so they are cleared together
// with the change of reference.
void MonitorMode::LogPopup::reset(QString firstTimestamp)
{
    _ref_timestamp = ReferenceTime(firstTimestamp);
    _model->clear();
}

// ---- Writers ----

void MonitorMode::initWriters()
{
    // Null entries are left out, so a null found later in _writers_by_name.value() means that the
    // name is not registered.
    for (const auto& [name, writer] : PluginRegistry<LogWriter>::instance().registered()) {
        if (writer)
            _writers_by_name.insert(name, writer);
    }
}

void MonitorMode::onRecordToggled(bool checked)
{
    checked ? onRecordingStarted() : onRecordingStopped();
}

void MonitorMode::onLogToggled(bool checked)
{
    checked ? onLoggingStarted() : onLoggingStopped();
}

void MonitorMode::resetCaptureButtons()
{
    // Unticked with their signals on, so that a running capture ends (the writer closes its
    // file); the next connection enables them again.
    ui_left_panel->buttonLog->setChecked(false);
    // A button that is already unticked emits nothing here, so a capture that was not running gets
    // no stop steps.
    ui_left_panel->buttonRecord->setChecked(false);
    ui_left_panel->buttonLog->setEnabled(false);
    ui_left_panel->buttonRecord->setEnabled(false);
}

// ---- File recording ----

void MonitorMode::failRecordingStart(const QString& text)
{
    // An empty text stands for a cancelled file dialog: no box is shown, but the writer and the
    // button are still reset.
    if (!text.isEmpty())
        DataPrompts::warn(
            _left_panel, kErrorTitle, QStringLiteral("Failed to start recording: ") + text);
    _current_writer.reset();
    UntickQuietly(ui_left_panel->buttonRecord);
}

// The steps build on one another: plug-in, path, the executor's recording, the writer's file, and
// the signal last. A step that fails undoes those before it and unticks the button, so a button
// still ticked at the end means that they all succeeded.
void MonitorMode::onRecordingStarted()
{
    if (_writers_by_name.isEmpty()) {
        DataPrompts::warn(
            _left_panel, kErrorTitle, QStringLiteral("No plugins available to write logs"));
        UntickQuietly(ui_left_panel->buttonRecord);
        return;
    }
    // No preference takes the first writer in name order, while a preferred name that is not
    // registered is refused, not replaced. With writers "A" and "B", an empty choice gives "A" and
    // the choice "C" gives null.
    const QString chosen = Keys::MonitorCurrentLogger.read();
    const std::shared_ptr<LogWriter> writer
        = chosen.isEmpty() ? _writers_by_name.first() : _writers_by_name.value(chosen);
    if (!writer) {
        failRecordingStart(QStringLiteral("No compatible plugin available for logging"));
        return;
    }
    _current_writer = writer;

    const QString suffix = writer->suggestedFileSuffix();
    const QString filter = tr("%1 Log file (*.%2)").arg(writer->name(), suffix);
    const QString path = DataPrompts::current().saveFile(_left_panel,
        QStringLiteral("Save Log file as..."), filter, Keys::MonitorPrevLogFile.key, suffix);
    // The executor has not been asked for anything yet, so a cancelled dialog has no recording to
    // stop.
    if (path.isEmpty()) {
        failRecordingStart(QString());
        return;
    }

    auto* client = ZMQCommunicationManager::Instance();
    const auto recording = client->startLoggingFile();
    if (!recording) {
        // The client keeps its mark after a failed start: clear it, or the other capture's stop
        // would never end the executor's recording.
        client->stopLoggingFile();
        failRecordingStart(QString::fromStdString(recording.error()));
        return;
    }
    const auto& [xml, reference] = *recording;
    // The executor is recording by now, so a writer that fails to start has to end that as well.
    if (const sapla::Valid started = writer->startLogging(path, xml, reference); !started) {
        client->stopLoggingFile();
        failRecordingStart(QString::fromStdString(started.error()));
        return;
    }
    // Connected after the writer has started, so that no transition reaches it before its file is
    // set up. The unique connection keeps a repeated start from writing each transition twice.
    connect(client, &ZMQCommunicationManager::transitionRecorded, this,
        &MonitorMode::onTransitionRecorded, Qt::UniqueConnection);
}

// A call already queued for this slot is delivered even after a disconnect; if the writer has gone
// by then, the transition is dropped.
void MonitorMode::onTransitionRecorded(sapla::LogTransition transition)
{
    if (_current_writer)
        _current_writer->appendTransition(
            transition.timestamp, transition.status, transition.node_uid);
}

void MonitorMode::onRecordingStopped()
{
    auto* client = ZMQCommunicationManager::Instance();
    // Transitions the client received before the stop may still wait in the queue: write them
    // before the writer closes, or the end of the run is lost.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    disconnect(client, &ZMQCommunicationManager::transitionRecorded, this,
        &MonitorMode::onTransitionRecorded);
    // A failed stop is reported but does not end the method: the writer below must still close its
    // file.
    if (const sapla::Valid stopped = client->stopLoggingFile(); !stopped)
        DataPrompts::warn(_left_panel, kErrorTitle,
            QStringLiteral("Failed to stop recording: ") + QString::fromStdString(stopped.error()));
    if (_current_writer) {
        if (const sapla::Valid closed = _current_writer->stopLogging(); !closed)
            qWarning().noquote() << "Recording:" << QString::fromStdString(closed.error());
        // This drops one reference; _writers_by_name keeps the plug-in alive for the next
        // recording.
        _current_writer.reset();
    }
}

// ---- Live log ----

void MonitorMode::failLoggingStart(const QString& text)
{
    if (!text.isEmpty())
        DataPrompts::warn(
            _left_panel, kErrorTitle, QStringLiteral("Failed to start logging: ") + text);
    // A log window left from an earlier capture stays open with its rows, since a failed start
    // returns before the reset.
    UntickQuietly(ui_left_panel->buttonLog);
}

void MonitorMode::onLoggingStarted()
{
    auto* client = ZMQCommunicationManager::Instance();
    const auto recording = client->startLoggingLive();
    if (!recording) {
        client->stopLoggingLive(); // as for the file: no mark may outlive a failed start
        failLoggingStart(QString::fromStdString(recording.error()));
        return;
    }
    const QString& reference = recording->second;
    // Stopping the live log leaves its window open, so a new start may find one and reuse it.
    if (_log_popup) {
        _log_popup->reset(reference);
    } else {
        _log_popup = new LogPopup(_data_controller, reference);
        // Unticking with signals on runs the stop steps, so that a live log ends with its window;
        // if the button is already unticked, nothing more happens. With the mode as context, the
        // connection goes when the mode does.
        connect(_log_popup, &QObject::destroyed, this, [this] {
            _log_popup = nullptr;
            ui_left_panel->buttonLog->setChecked(false);
        });
        _log_popup->show();
    }
    connect(client, &ZMQCommunicationManager::transitionRecorded, this,
        &MonitorMode::onTransitionLogged, Qt::UniqueConnection);
}

void MonitorMode::onTransitionLogged(sapla::LogTransition transition)
{
    if (!_log_popup)
        return;
    // A transition carries the new status alone, so the previous one is remembered per node, with
    // IDLE for a node not met before. If node 7 reports RUNNING and then SUCCESS, its rows read
    // IDLE to RUNNING and RUNNING to SUCCESS. The old value must be copied out before it is
    // overwritten.
    const auto [held, fresh] = _last_statuses.try_emplace(transition.node_uid, BT::IDLE);
    const BT::NodeStatus previous = held->second;
    held->second = transition.status;
    const QString& name = _data_controller->getNodeNameWithUID(transition.node_uid);
    _log_popup->addTransitions(transition, name, previous);
}

// The window and its rows stay for reading; the next start clears them.
void MonitorMode::onLoggingStopped()
{
    auto* client = ZMQCommunicationManager::Instance();
    disconnect(client, &ZMQCommunicationManager::transitionRecorded, this,
        &MonitorMode::onTransitionLogged);
    if (const sapla::Valid stopped = client->stopLoggingLive(); !stopped)
        DataPrompts::warn(_left_panel, kErrorTitle,
            QStringLiteral("Failed to stop logging: ") + QString::fromStdString(stopped.error()));
}

MonitorMode::LogPopup* MonitorMode::logPopup() const
{
    return _log_popup;
}

// The window is deleted later by the event loop, so the button is unticked then and not within
// this call.
void MonitorMode::closeLogPopup()
{
    if (_log_popup)
        _log_popup->close();
}
