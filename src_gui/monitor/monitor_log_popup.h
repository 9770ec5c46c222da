#pragma once

#include "monitor/monitor_mode.h"

#include <sapla2/logging.h>

#include <QDialog>
#include <QString>

class DataController;
class TransitionsModel;
class TransitionsWidget;

/// The live log: a window above the others that lists the transitions of the running tree as
/// they arrive. It deletes itself when closed and keeps its place between runs.
class MonitorMode::LogPopup : public QDialog
{
public:
    LogPopup(DataController* dataController, QString firstTimestamp);
    ~LogPopup() override;

    /** Appends a row at the reference time plus the transition's relative time. */
    void addTransitions(
        const sapla::LogTransition& transition, const QString& nodeName, BT::NodeStatus statusPrev);
    /** Empties the table and takes a new reference time. */
    void reset(QString firstTimestamp);

    TransitionsModel* model() const { return _model; }
    TransitionsWidget* widget() const { return _widget; }
    Microseconds referenceTime() const { return _ref_timestamp; }

private:
    TransitionsModel* _model = nullptr;
    TransitionsWidget* _widget = nullptr;
    Microseconds _ref_timestamp { 0 };
};
