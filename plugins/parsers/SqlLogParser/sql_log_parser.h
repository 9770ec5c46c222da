#pragma once

#include "log_parser_plugin.h"

#include <QObject>
#include <QSqlDatabase>

/// Reads one session of an SQLite log; asks the user which one when there are several.
///
/// The property "sessionChooser" may name an object with the invokable
/// `int chooseSession(QStringList labels)` (an index, or -1 to cancel), which then answers in
/// place of the modal dialog; the tests set it.
class SqlLogParser : public QObject, public LogParser
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LogParser_iid)
    Q_INTERFACES(LogParser)
    Q_PROPERTY(QObject* sessionChooser MEMBER _session_chooser)

public:
    SqlLogParser();

    QStringList acceptingFileSuffix() const override
    {
        return { QStringLiteral("sqll"), QStringLiteral("db3") };
    }
    QString name() const override { return QStringLiteral("SqlLogParser"); }
    sapla::Valid parse(const QString& filename) override;

    /** Reads one session's transitions into a new LogInfo. */
    sapla::Valid getLogInfoImpl(int session_id);

private:
    struct Session
    {
        qint64 id = 0;
        QByteArray xml;
    };

    sapla::Valid readSessions(QList<Session>& sessions, QStringList& labels);
    int chooseSession(const QStringList& labels) const;
    sapla::Valid readTransitions(qint64 session_id);

    // The named connection "log_parser" of this parser. Only its name is kept: the plug-in
    // object outlives the SQL module's connection registry at program exit.
    QSqlDatabase connection() const;
    QObject* _session_chooser = nullptr;
};
