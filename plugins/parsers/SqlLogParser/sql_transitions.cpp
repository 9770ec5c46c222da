/*
 * Reads one session's transitions through the SQLite C API and offers the checks that bound such a
 * read. SqlLogParser limits the size of values right after opening the file, asks FindTable
 * whether the rows are really stored, and only then has the transitions read. Both statements
 * prepared here are held by a unique_ptr, so early returns finalize them as well.
 */
#include "sql_transitions.h"

#include "log_parser_utils.h"

#include <sqlite3.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>

namespace sapla {
namespace {

const std::string QueryFailed = "Error: Transitions query with database failed";

// Result positions of the needed columns; -1 means not found, since 0 is a valid position.
struct Columns
{
    int uid = -1;
    int state = -1;
    int timestamp = -1;

    bool complete() const { return uid >= 0 && state >= 0 && timestamp >= 0; }
};

// Matches by name because SELECT * yields the table's own column order. For timestamp, session_id,
// UID, state the result is timestamp 0, uid 2, state 3.
Columns findColumns(sqlite3_stmt* statement)
{
    Columns columns;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const char* name = sqlite3_column_name(statement, i);
        if (!name)
            continue;
        if (sqlite3_stricmp(name, "uid") == 0)
            columns.uid = i;
        else if (sqlite3_stricmp(name, "state") == 0)
            columns.state = i;
        else if (sqlite3_stricmp(name, "timestamp") == 0)
            columns.timestamp = i;
    }
    return columns;
}

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

} // namespace

TableKind FindTable(sqlite3* db, const char* name)
{
    static const char Sql[] = "SELECT type, sql FROM sqlite_master WHERE name = ?1 COLLATE NOCASE";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, Sql, -1, &raw, nullptr) != SQLITE_OK)
        return TableKind::Missing; // not a database: the query itself reports it
    Statement statement(raw, &sqlite3_finalize);
    if (sqlite3_bind_text(raw, 1, name, -1, SQLITE_STATIC) != SQLITE_OK)
        return TableKind::Missing;
    TableKind kind = TableKind::Missing;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
        // The schema keeps the statement that made the object, its head in a fixed form; the
        // statement, not the type column, is what the library builds the object from.
        const bool stored = type && std::strcmp(type, "table") == 0 && sql
            && std::strncmp(sql, "CREATE TABLE ", 13) == 0;
        // One object that is not a plain table settles the answer, whatever was found before. A
        // virtual table also has the type "table", but its text starts with "CREATE VIRTUAL
        // TABLE", so the 13-character comparison fails.
        if (!stored)
            return TableKind::Computed;
        kind = TableKind::Stored;
    }
    return kind;
}

// The library takes an int and treats a negative limit as a mere query, hence the clamp:
// 5000000000 becomes 2147483647, and 0 becomes 1.
std::int64_t LimitValueSize(sqlite3* db, std::int64_t bytes)
{
    const int limit = static_cast<int>(std::clamp<std::int64_t>(bytes, 1, INT32_MAX));
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limit);
    return limit;
}

// The caller must have set info.node_uids. After an error `info` may hold the rows read so far;
// SqlLogParser::parse clears them.
Valid ReadSqlTransitions(sqlite3* db, std::int64_t session_id, std::int64_t max_rows, LogInfo& info)
{
    // Constant text; the session id is bound, never formatted into the statement.
    static const char Sql[] = "SELECT * FROM Transitions WHERE session_id = :session_id";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, Sql, -1, &raw, nullptr) != SQLITE_OK)
        return Unexpected(QueryFailed);
    Statement statement(raw, &sqlite3_finalize);
    const int index = sqlite3_bind_parameter_index(raw, ":session_id");
    if (index == 0 || sqlite3_bind_int64(raw, index, session_id) != SQLITE_OK)
        return Unexpected(QueryFailed);
    const Columns columns = findColumns(raw);
    if (!columns.complete())
        return Unexpected(QueryFailed);

    auto& uids = *info.node_uids;
    // One bit for each 16-bit uid, so each uid is listed once, in the order of its first row.
    std::bitset<65536> seen;
    int rc = SQLITE_ROW;
    std::int64_t rows = 0;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        // Counted before the row is used: with max_rows 3, the fourth row is refused.
        if (++rows > max_rows)
            return Unexpected(QueryFailed + ": more rows than the file can hold");
        // Keeps the low 16 bits, so 65537 becomes 1 and the index into `seen` is in range.
        const auto uid = static_cast<std::uint16_t>(sqlite3_column_int64(raw, columns.uid));
        // Kept as stored: the enumeration has a fixed underlying type.
        const auto state = static_cast<BT::NodeStatus>(sqlite3_column_int64(raw, columns.state));
        if (!seen[uid]) {
            seen[uid] = true;
            uids.push_back(uid);
        }
        info.transitions.push_back(
            { Microseconds(sqlite3_column_int64(raw, columns.timestamp)), uid, state });
    }
    // The loop also ends on a read error; only SQLITE_DONE means that the rows are complete.
    if (rc != SQLITE_DONE)
        return Unexpected(QueryFailed);
    // The query sets no order, so the time order is made here.
    SortByTime(info.transitions);
    return {};
}

} // namespace sapla
