/*
 * Plugin that offers itself for btlog files; parse refills the log and tree text held by its base
 * and returns any failure as its result.
 */
#pragma once

#include "log_parser_plugin.h"

#include <QObject>

/// Reads trace logs of both layouts.
class TraceLogParser : public QObject, public LogParser
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LogParser_iid)
    Q_INTERFACES(LogParser)

public:
    TraceLogParser() = default;

    QStringList acceptingFileSuffix() const override { return { QStringLiteral("btlog") }; }
    QString name() const override { return QStringLiteral("TraceLogParser"); }
    sapla::Valid parse(const QString& filename) override;
};
