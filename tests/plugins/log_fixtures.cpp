/*
 * Builds log files for the plug-in tests in three formats. The trace and FlatBuffers builders
 * return byte arrays that a test joins itself, one head followed by any number of records, and
 * WriteFile puts the result on disk. The SQLite builders create a database directly at a path
 * instead. Integers in heads and records pass through Little, so the bytes are the same on any
 * host byte order. Nothing is shared between calls except the file at the given path.
 */
#include "log_fixtures.h"

#include "flat_log_generated.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace fixtures {

// The parts stand back to back without padding: 18 bytes of magic, 1 of protocol, 4 of length, the
// XML and 8 of time. An XML of 100 bytes therefore gives a head of 131 bytes, and the first record
// starts right there.
QByteArray TraceHead(const QByteArray& xml, std::int64_t first_timestamp, std::uint8_t protocol)
{
    QByteArray bytes("KSTRN4-FileLogger2");
    bytes.append(static_cast<char>(protocol));
    bytes.append(Little<std::uint32_t>(static_cast<std::uint32_t>(xml.size())));
    bytes.append(xml);
    bytes.append(Little<std::int64_t>(first_timestamp));
    return bytes;
}

QByteArray TraceRecord(std::uint64_t offset, std::uint16_t uid, std::uint8_t status)
{
    // Dropping the top two of eight little-endian bytes keeps the low 48 bits, so an offset of
    // 2^48 + 5 is stored as 5. With two bytes of uid and one of status the record comes to 9
    // bytes.
    QByteArray bytes = Little<std::uint64_t>(offset).left(6);
    bytes.append(Little<std::uint16_t>(uid));
    bytes.append(static_cast<char>(status));
    return bytes;
}

QByteArray LegacyHead(const QByteArray& xml, std::int64_t first_timestamp)
{
    QByteArray bytes = Little<std::uint32_t>(static_cast<std::uint32_t>(xml.size()));
    bytes.append(xml);
    bytes.append(Little<std::int64_t>(first_timestamp));
    return bytes;
}

QByteArray LegacyRecord(std::uint64_t offset, std::uint16_t uid, std::uint8_t status)
{
    // One word holds the offset in bits 0 to 44, the uid in 45 to 60 and the status in 61 to 63.
    // The mask stops a large offset from spilling into the uid. The status has three bits left, so
    // 9 would be stored as 1.
    const std::uint64_t word = (offset & ((std::uint64_t { 1 } << 45) - 1))
        | (std::uint64_t { uid } << 45) | (std::uint64_t { status } << 61);
    return Little<std::uint64_t>(word);
}

QByteArray FlatHead(const FlatTree& tree)
{
    // A FlatBuffer is built from the leaves up: strings and vectors must be complete before the
    // table that refers to them is started. Hence remaps come before their node, ports before
    // their model, and the root last.
    flatbuffers::FlatBufferBuilder builder;
    std::vector<flatbuffers::Offset<Serialization::TreeNode>> nodes;
    for (const auto& node : tree.nodes) {
        std::vector<flatbuffers::Offset<Serialization::PortConfig>> remaps;
        for (const auto& [port, value] : node.remaps)
            remaps.push_back(
                Serialization::CreatePortConfigDirect(builder, port.c_str(), value.c_str()));
        nodes.push_back(Serialization::CreateTreeNodeDirect(builder, node.uid, &node.children,
            static_cast<Serialization::NodeStatus>(node.status), node.instance_name.c_str(),
            node.registration_name.c_str(), &remaps));
    }
    std::vector<flatbuffers::Offset<Serialization::NodeModel>> models;
    for (const auto& model : tree.models) {
        std::vector<flatbuffers::Offset<Serialization::PortModel>> ports;
        for (const auto& port : model.ports) {
            ports.push_back(Serialization::CreatePortModelDirect(builder, port.name.c_str(),
                static_cast<Serialization::PortDirection>(port.direction), port.type_info.c_str(),
                port.description.c_str()));
        }
        models.push_back(Serialization::CreateNodeModelDirect(
            builder, model.name.c_str(), static_cast<Serialization::NodeType>(model.type), &ports));
    }
    // A null pointer leaves the field out of the table, while a pointer to an empty vector stores
    // a vector of length 0. A reader can tell the two apart.
    auto root = Serialization::CreateBehaviorTreeDirect(
        builder, tree.root_uid, tree.omit_nodes ? nullptr : &nodes, &models);
    builder.Finish(root);
    const auto* data = reinterpret_cast<const char*>(builder.GetBufferPointer());
    // The size counts the FlatBuffer alone, without the four bytes of the prefix itself.
    QByteArray bytes = Little<std::uint32_t>(builder.GetSize());
    bytes.append(data, builder.GetSize());
    return bytes;
}

QByteArray FlatRecord(std::uint32_t sec, std::uint32_t usec, std::uint16_t uid, std::uint8_t status)
{
    // Little takes its width from the argument type, so these are 4 + 4 + 2 bytes. Changing a
    // parameter type would shift the two single bytes that complete the 12.
    QByteArray bytes = Little(sec) + Little(usec) + Little(uid);
    bytes.append('\x7f'); // not read
    bytes.append(static_cast<char>(status));
    return bytes;
}

namespace {

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool insertSessions(sqlite3* db, const std::vector<SqlSession>& sessions)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO Definitions VALUES (?, ?, ?)", -1, &st, nullptr)
        != SQLITE_OK)
        return false;
    bool ok = true;
    for (const auto& s : sessions) {
        const QByteArray date = s.date.toUtf8();
        sqlite3_bind_int64(st, 1, s.id);
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the row's buffers may
        // go away before the statement does.
        sqlite3_bind_blob(
            st, 2, s.xml.constData(), static_cast<int>(s.xml.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, date.constData(), static_cast<int>(date.size()), SQLITE_TRANSIENT);
        // After a failed row the short circuit skips the remaining steps, but the loop still runs
        // out and the statement is finalized.
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return ok;
}

bool insertTransitions(sqlite3* db, const std::vector<SqlTransition>& transitions)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO Transitions VALUES (?, ?, ?, ?)", -1, &st, nullptr)
        != SQLITE_OK)
        return false;
    bool ok = true;
    for (const auto& t : transitions) {
        // Values are bound by position in the order of the CREATE TABLE in WriteSqlLog, which is
        // not the order of the struct's fields.
        sqlite3_bind_int64(st, 1, t.timestamp);
        sqlite3_bind_int64(st, 2, t.session_id);
        sqlite3_bind_int64(st, 3, t.uid);
        sqlite3_bind_int64(st, 4, t.state);
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return ok;
}

} // namespace

bool WriteSqlLog(const QString& path, const std::vector<SqlSession>& sessions,
    const std::vector<SqlTransition>& transitions, bool with_transitions_table)
{
    // A database left over from an earlier call would make CREATE TABLE fail.
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it has to be closed all the
        // same.
        sqlite3_close(db);
        return false;
    }
    // One transaction spans all the inserts, which spares a disk sync per row. If a step fails,
    // COMMIT is skipped and closing the connection rolls everything back.
    bool ok = exec(db, "BEGIN")
        && exec(db,
            "CREATE TABLE Definitions (session_id INTEGER PRIMARY KEY, "
            "xml_tree BLOB NOT NULL, date TEXT)")
        && insertSessions(db, sessions);
    if (with_transitions_table) {
        // Column order differs from the reading order on purpose: columns are found by name.
        ok = ok
            && exec(db,
                "CREATE TABLE Transitions (timestamp INTEGER, session_id INTEGER, "
                "uid INTEGER, state INTEGER)")
            && insertTransitions(db, transitions);
    }
    ok = ok && exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

bool ExecSql(const QString& path, const char* sql)
{
    // The SQL starts from an empty database and may hold several statements separated by
    // semicolons.
    QFile::remove(path);
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK && exec(db, sql);
    sqlite3_close(db);
    return ok;
}

void RewriteWhile(const QString& path, const QByteArray& bytes, const std::function<void()>& work)
{
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        constexpr qsizetype Piece = 64 * 1024;
        while (!stop) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
            // The stop flag is also checked between pieces, so the join does not wait for a whole
            // file to be written.
            for (qsizetype at = 0; at < bytes.size() && !stop; at += Piece) {
                file.write(bytes.constData() + at, std::min(Piece, bytes.size() - at));
                // Flushing hands the piece to the system at once, so a reader can meet the file at
                // many partial lengths.
                file.flush();
            }
        }
    });
    work();
    // The writer must have ended before the final write, or it could truncate the file again
    // afterwards.
    stop = true;
    writer.join();
    WriteFile(path, bytes);
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

} // namespace fixtures
