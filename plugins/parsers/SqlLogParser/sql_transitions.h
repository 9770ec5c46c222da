#pragma once

#include <sapla2/base.h>
#include <sapla2/logging.h>

#include <cstdint>

struct sqlite3;

namespace sapla {

/// Whether a name of the schema is a table whose rows lie in the file. A view or a virtual
/// table computes its rows, without end or in any amount, from a file of a few bytes.
enum class TableKind { Missing, Stored, Computed };

/** What `name` is in the schema of the open database (names compare case-blind, as SQL's). */
TableKind FindTable(sqlite3* db, const char* name);

/** Limits every text or blob the database yields to `bytes`; returns the limit set. */
std::int64_t LimitValueSize(sqlite3* db, std::int64_t bytes);

/** Reads the transitions of one session from an open database into `info`, in time order.
 *  More than `max_rows` rows are refused. */
Valid ReadSqlTransitions(
    sqlite3* db, std::int64_t session_id, std::int64_t max_rows, LogInfo& info);

} // namespace sapla
