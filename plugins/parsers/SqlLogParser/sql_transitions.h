#pragma once

#include <sapla2/base.h>
#include <sapla2/logging.h>

struct sqlite3;

namespace sapla {

/** Reads the transitions of one session from an open database into `info`, in time order. */
Valid ReadSqlTransitions(sqlite3* db, std::int64_t session_id, LogInfo& info);

} // namespace sapla
