#pragma once

#include "log_writer_plugin.h"

#include <QFile>
#include <QObject>

/// Writes the program's own trace log: magic, protocol, tree XML, reference time, then one
/// 9-byte record per transition.
class TraceLogWriter : public QObject, public LogWriter
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LogWriter_iid)
    Q_INTERFACES(LogWriter)

public:
    TraceLogWriter() = default;
    ~TraceLogWriter() override;

    sapla::Valid startLogging(
        QString filepath, QString xml_tree_definition, QString first_timestamp) override;
    sapla::Valid stopLogging() override;
    QString suggestedFileSuffix() const override { return QStringLiteral("btlog"); }
    QString name() const override { return QStringLiteral("FileLogger2"); }
    void appendTransition(
        Microseconds timestamp, BT::NodeStatus status, std::uint16_t node_uid) override;

private:
    bool write(const char* data, qint64 size);

    QFile _file;
    // The first failed write of the recording; reported by stopLogging.
    QString _write_error;
};
