#pragma once

#include "log_parser_plugin.h"
#include "sql_session_choice.h"

#include <QObject>
#include <QSqlDatabase>

/// Reads one session of an SQLite log; asks the user which one when there are several.
class SqlLogParser : public QObject, public LogParser, public SqlSessionChoice
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LogParser_iid)
    Q_INTERFACES(LogParser SqlSessionChoice)

public:
    SqlLogParser();

    QStringList acceptingFileSuffix() const override
    {
        return { QStringLiteral("sqll"), QStringLiteral("db3") };
    }
    QString name() const override { return QStringLiteral("SqlLogParser"); }
    sapla::Valid parse(const QString& filename) override;
    void setSessionChooser(Chooser chooser) override { _session_chooser = std::move(chooser); }

private:
    struct Session
    {
        qint64 id = 0;
        QByteArray xml;
    };

    sapla::Valid readSessions(QList<Session>& sessions, QStringList& labels);
    int chooseSession(const QStringList& labels) const;
    /** Reads one session's transitions into a new LogInfo. */
    sapla::Valid getLogInfoImpl(qint64 session_id);

    // The named connection "log_parser" of this parser. Only its name is kept: the plug-in
    // object outlives the SQL module's connection registry at program exit.
    QSqlDatabase connection() const;
    Chooser _session_chooser;
    /// What the open file can hold: no read may yield more rows or bytes than this.
    qint64 _read_bound = 0;
};
