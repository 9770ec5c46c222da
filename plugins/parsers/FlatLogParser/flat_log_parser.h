#pragma once

#include "log_parser_plugin.h"

#include <QObject>

/// Reads FlatBuffers logs of format generation 3 and rebuilds their tree as a document.
class FlatLogParser : public QObject, public LogParser
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LogParser_iid)
    Q_INTERFACES(LogParser)

public:
    FlatLogParser() = default;

    QStringList acceptingFileSuffix() const override { return { QStringLiteral("fbl") }; }
    QString name() const override { return QStringLiteral("FlatLogParser"); }
    bool isVersion3() const override { return true; }
    sapla::Valid parse(const QString& filename) override;
};
