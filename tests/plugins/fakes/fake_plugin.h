/*
 * Supplies parser and writer bases with fixed answers: parsing fails for every path, starting a
 * log succeeds and transitions are dropped. Concrete plug-ins add name() and the Qt metadata.
 */
#pragma once

#include "log_parser_plugin.h"
#include "log_writer_plugin.h"

// Minimal implementations for the host tests.

class FakeParserBase : public LogParser
{
public:
    QStringList acceptingFileSuffix() const override { return { QStringLiteral("fake") }; }
    sapla::Valid parse(const QString&) override { return sapla::Unexpected("fake"); }
};

class FakeWriterBase : public LogWriter
{
public:
    sapla::Valid startLogging(QString, QString, QString) override { return {}; }
    QString suggestedFileSuffix() const override { return QStringLiteral("fake"); }
    void appendTransition(Microseconds, BT::NodeStatus, std::uint16_t) override { }
};
