#pragma once

#include <QString>

// Large logs of one small tree, written once per run.
namespace bench {

constexpr int TransitionCount = 1'000'000;

/** A current-layout trace log. */
bool WriteTraceLog(const QString& path);
/** A FlatBuffers log. */
bool WriteFlatLog(const QString& path);
/** An SQLite log with one session (id 1) and the transitions of a second one. */
bool WriteSqlLog(const QString& path);

} // namespace bench
