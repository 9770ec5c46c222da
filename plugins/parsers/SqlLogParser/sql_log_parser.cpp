#include "sql_log_parser.h"

#include "sql_transitions.h"

#include <sapla2/xml_parsing.h>

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QInputDialog>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <new>

namespace {

const QString ConnectionName = QStringLiteral("log_parser");
const std::string ConnectionFailed = "Error: connection with database failed";
const std::string DefinitionsFailed = "Error: Definitions query with database failed: \n";
const std::string TransitionsFailed = "Error: Transitions query with database failed";
const std::string OutOfMemory = "Not enough memory to read the log";

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The bytes the log's rows can come from: the database and the journal the library reads it
// with. A stored row takes at least a byte of them, and so does every byte of a stored value.
qint64 fileBytes(const QString& filename)
{
    const qint64 wal = QFileInfo(filename + QStringLiteral("-wal")).size();
    return QFileInfo(filename).size() + std::max<qint64>(wal, 0);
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
    sqlite3* handle = sqliteHandle(db);
    if (!handle)
        return sapla::Unexpected(ConnectionFailed);
    // No value larger than the file: a computed column could otherwise ask for gigabytes.
    _read_bound = sapla::LimitValueSize(handle, std::max<qint64>(fileBytes(filename), 4096));

    QList<Session> sessions;
    QStringList labels;
    sapla::Valid read;
    try {
        read = readSessions(sessions, labels);
    } catch (const std::bad_alloc&) {
        read = sapla::Unexpected(OutOfMemory);
    }
    if (!read)
        return read;
    if (sessions.isEmpty())
        return sapla::Unexpected("Error: No Definitions in database");
    // The chosen entry selects the session: several sessions may share one date label.
    const int chosen = sessions.size() == 1 ? 0 : chooseSession(labels);
    if (chosen < 0 || chosen >= sessions.size())
        return sapla::Unexpected("Canceled by the user");
    const QByteArray& xml = sessions[chosen].xml;
    if (auto ok = sapla::CheckAttributeCounts(
            std::string_view(xml.constData(), static_cast<std::size_t>(xml.size())));
        !ok)
        return ok;
    _tree_xml = xml;
    auto result = getLogInfoImpl(sessions[chosen].id);
    if (!result)
        clear();
    return result;
}

sapla::Valid SqlLogParser::readSessions(QList<Session>& sessions, QStringList& labels)
{
    sqlite3* handle = sqliteHandle(connection());
    if (handle && sapla::FindTable(handle, "Definitions") == sapla::TableKind::Computed)
        return sapla::Unexpected(DefinitionsFailed + "Definitions is not a table");
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM Definitions")))
        return sapla::Unexpected(DefinitionsFailed + query.lastError().text().toStdString());
    const QSqlRecord record = query.record();
    const int id = record.indexOf(QStringLiteral("session_id"));
    const int xml = record.indexOf(QStringLiteral("xml_tree"));
    const int date = record.indexOf(QStringLiteral("date"));
    if (id < 0 || xml < 0)
        return sapla::Unexpected(DefinitionsFailed + "missing column session_id or xml_tree");
    qint64 bytes = 0;
    while (query.next()) {
        Session session { query.value(id).toLongLong(), query.value(xml).toByteArray() };
        bytes += session.xml.size() + 1;
        if (bytes > _read_bound)
            return sapla::Unexpected(DefinitionsFailed + "more data than the file can hold");
        sessions.append(std::move(session));
        const QDateTime started = date < 0 ? QDateTime() : query.value(date).toDateTime();
        labels.append(started.toString(Qt::TextDate));
    }
    if (query.lastError().isValid())
        return sapla::Unexpected(DefinitionsFailed + query.lastError().text().toStdString());
    return {};
}

int SqlLogParser::chooseSession(const QStringList& labels) const
{
    const QString title = QStringLiteral("Choose session");
    const QString label = QStringLiteral("Select the time which the session started");
    if (_session_chooser)
        return _session_chooser(title, label, labels);
    // A host that does not answer (the program always does) gets the parser's own dialog.
    QInputDialog dialog(nullptr, Qt::SubWindow);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(labels);
    dialog.setComboBoxEditable(false);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // The combo box knows which entry was picked; the text alone may be ambiguous.
    const auto* combo = dialog.findChild<QComboBox*>();
    return combo ? combo->currentIndex() : static_cast<int>(labels.indexOf(dialog.textValue()));
}

sapla::Valid SqlLogParser::getLogInfoImpl(qint64 session_id)
{
    QSqlDatabase db = connection();
    if (!db.isOpen() && !db.open())
        return sapla::Unexpected(ConnectionFailed);
    try {
        _log_info = std::make_shared<sapla::LogInfo>();
        _log_info->node_uids = std::make_shared<std::vector<std::uint16_t>>();
        sqlite3* handle = sqliteHandle(db);
        if (!handle || sapla::FindTable(handle, "Transitions") == sapla::TableKind::Computed)
            return sapla::Unexpected(TransitionsFailed);
        return sapla::ReadSqlTransitions(handle, session_id, _read_bound, *_log_info);
    } catch (const std::bad_alloc&) {
        return sapla::Unexpected(OutOfMemory);
    }
}
