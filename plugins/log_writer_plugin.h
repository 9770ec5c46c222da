#pragma once

#include <QString>
#include <QtPlugin>

#include <sapla2/base.h>
#include <sapla2/bt_types.h>

#include <cstdint>

/// Records a monitored run into a file, one transition at a time.
/// Never deleted through this interface, hence the protected, non-virtual destructor.
class LogWriter
{
public:
    /** Opens the recording at `filepath` and writes its head; `first_timestamp` is decimal µs. */
    virtual sapla::Valid startLogging(
        QString filepath, QString xml_tree_definition, QString first_timestamp)
        = 0;
    /** Ends the recording. */
    virtual sapla::Valid stopLogging() { return {}; }
    /** The suffix, without the dot, of this writer's recordings. */
    virtual QString suggestedFileSuffix() const = 0;
    /** The writer's name: its registry key and the value of the logger setting. */
    virtual QString name() const = 0;
    /** True when the recordings are of format generation 3. */
    virtual bool isVersion3() const { return false; }
    /** Adds one transition; `timestamp` counts from the reference time of startLogging. */
    virtual void appendTransition(
        Microseconds timestamp, BT::NodeStatus status, std::uint16_t node_uid)
        = 0;

protected:
    LogWriter() = default;
    ~LogWriter() = default;
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;
};

#define LogWriter_iid "com.ziroruravevir.LogWriter"
Q_DECLARE_INTERFACE(LogWriter, LogWriter_iid)
