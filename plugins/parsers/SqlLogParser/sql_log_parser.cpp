#include "sql_log_parser.h"

#include "sql_transitions.h"

#include <QComboBox>
#include <QDateTime>
#include <QInputDialog>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

#include <new>

namespace {

const QString ConnectionName = QStringLiteral("log_parser");
const std::string ConnectionFailed = "Error: connection with database failed";

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

SqlLogParser::SqlLogParser()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
    // A log is only read: a missing path must not become a new empty database, and a journal
    // left beside the log must not be rolled back into it.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
}

QSqlDatabase SqlLogParser::connection() const
{
    return QSqlDatabase::database(ConnectionName, false);
}

sapla::Valid SqlLogParser::parse(const QString& filename)
{
    clear();
    QSqlDatabase db = connection();
    db.close();
    db.setDatabaseName(filename);
    if (!db.open())
        return sapla::Unexpected(ConnectionFailed);

    QList<Session> sessions;
    QStringList labels;
    if (auto ok = readSessions(sessions, labels); !ok)
        return ok;
    if (sessions.isEmpty())
        return sapla::Unexpected("Error: No Definitions in database");
    // The chosen entry selects the session: several sessions may share one date label.
    const int chosen = sessions.size() == 1 ? 0 : chooseSession(labels);
    if (chosen < 0 || chosen >= sessions.size())
        return sapla::Unexpected("Canceled by the user");
    _tree_xml = sessions[chosen].xml;
    auto result = readTransitions(sessions[chosen].id);
    if (!result)
        clear();
    return result;
}

sapla::Valid SqlLogParser::readSessions(QList<Session>& sessions, QStringList& labels)
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM Definitions"))) {
        return sapla::Unexpected("Error: Definitions query with database failed: \n"
            + query.lastError().text().toStdString());
    }
    const QSqlRecord record = query.record();
    const int id = record.indexOf(QStringLiteral("session_id"));
    const int xml = record.indexOf(QStringLiteral("xml_tree"));
    const int date = record.indexOf(QStringLiteral("date"));
    if (id < 0 || xml < 0) {
        return sapla::Unexpected("Error: Definitions query with database failed: \n"
                                 "missing column session_id or xml_tree");
    }
    while (query.next()) {
        sessions.append({ query.value(id).toLongLong(), query.value(xml).toByteArray() });
        const QDateTime started = date < 0 ? QDateTime() : query.value(date).toDateTime();
        labels.append(started.toString(Qt::TextDate));
    }
    return {};
}

int SqlLogParser::chooseSession(const QStringList& labels) const
{
    if (_session_chooser) {
        int index = -1;
        QMetaObject::invokeMethod(_session_chooser, "chooseSession", Qt::DirectConnection,
            Q_RETURN_ARG(int, index), Q_ARG(QStringList, labels));
        return index;
    }
    QInputDialog dialog(nullptr, Qt::SubWindow);
    dialog.setWindowTitle(QStringLiteral("Choose session"));
    dialog.setLabelText(QStringLiteral("Select the time which the session started"));
    dialog.setComboBoxItems(labels);
    dialog.setComboBoxEditable(false);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // The combo box knows which entry was picked; the text alone may be ambiguous.
    const auto* combo = dialog.findChild<QComboBox*>();
    return combo ? combo->currentIndex() : static_cast<int>(labels.indexOf(dialog.textValue()));
}

sapla::Valid SqlLogParser::getLogInfoImpl(int session_id)
{
    return readTransitions(session_id);
}

sapla::Valid SqlLogParser::readTransitions(qint64 session_id)
{
    QSqlDatabase db = connection();
    if (!db.isOpen() && !db.open())
        return sapla::Unexpected(ConnectionFailed);
    _log_info = std::make_shared<sapla::LogInfo>();
    _log_info->node_uids = std::make_shared<std::vector<std::uint16_t>>();
    sqlite3* handle = sqliteHandle(db);
    if (!handle)
        return sapla::Unexpected("Error: Transitions query with database failed");
    try {
        return sapla::ReadSqlTransitions(handle, session_id, *_log_info);
    } catch (const std::bad_alloc&) {
        return sapla::Unexpected("Not enough memory to read the log");
    }
}
