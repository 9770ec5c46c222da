/*
 * Builds three logs that tell the same story in three layouts: TransitionCount transitions, 10
 * microseconds apart, over one five-node tree. The status and uid of each transition come from its
 * index alone, which keeps the trace, FlatBuffers and SQLite logs in step. The two binary logs are
 * assembled in memory and written with one call, while the SQLite log is filled row by row inside
 * one transaction.
 */
#include "log_files.h"

#include "flat_log_generated.h"

#include <QFile>
#include <QtEndian>

#include <sqlite3.h>

namespace bench {
namespace {

// Holds uids 1 to 5, the range uidOf produces. It must stay free of single quotes, because
// WriteSqlLog pastes it into an SQL string literal.
const QByteArray TreeXml
    = "<root KSTRN_format=\"4\"><BehaviorTree ID=\"Main\"><Sequence _uid=\"1\">"
      "<A _uid=\"2\"/><A _uid=\"3\"/><A _uid=\"4\"/><A _uid=\"5\"/>"
      "</Sequence></BehaviorTree></root>";

std::uint8_t statusOf(int i)
{
    return static_cast<std::uint8_t>(i % 3);
}

// Cycles through 1 to 5 while statusOf cycles through 0 to 2, so the pairs repeat every 15
// transitions: index 7 gives uid 3 and status 1.
std::uint16_t uidOf(int i)
{
    return static_cast<std::uint16_t>(1 + i % 5);
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// Callers name T because it fixes the field's width: a plain 0 would otherwise be deduced as int
// and take four bytes instead of two.
template <typename T> void append(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

bool WriteTraceLog(const QString& path)
{
    QByteArray out("KSTRN4-FileLogger2");
    out.append('\x01');
    append<std::uint32_t>(out, static_cast<std::uint32_t>(TreeXml.size()));
    out.append(TreeXml);
    // The records below hold only the offset from this start time; the last one, 9,999,990, fits
    // easily in 32 bits.
    append<std::int64_t>(out, 1'700'000'000'000'000);
    // One record is 4 + 2 + 2 + 1 = 9 bytes.
    out.reserve(out.size() + 9 * TransitionCount);
    for (int i = 0; i < TransitionCount; ++i) {
        append<std::uint32_t>(out, static_cast<std::uint32_t>(i * 10));
        append<std::uint16_t>(out, 0);
        append<std::uint16_t>(out, uidOf(i));
        out.append(static_cast<char>(statusOf(i)));
    }
    return write(path, out);
}

bool WriteFlatLog(const QString& path)
{
    flatbuffers::FlatBufferBuilder builder;
    std::vector<flatbuffers::Offset<Serialization::TreeNode>> nodes;
    const std::vector<std::uint16_t> children { 2, 3, 4, 5 };
    nodes.push_back(Serialization::CreateTreeNodeDirect(
        builder, 1, &children, Serialization::NodeStatus_IDLE, "Sequence", "Sequence"));
    for (std::uint16_t uid = 2; uid <= 5; ++uid)
        nodes.push_back(Serialization::CreateTreeNodeDirect(
            builder, uid, nullptr, Serialization::NodeStatus_IDLE, "a", "A"));
    std::vector<flatbuffers::Offset<Serialization::NodeModel>> models {
        Serialization::CreateNodeModelDirect(builder, "Sequence", Serialization::NodeType_CONTROL),
        Serialization::CreateNodeModelDirect(builder, "A", Serialization::NodeType_ACTION)
    };
    builder.Finish(Serialization::CreateBehaviorTreeDirect(builder, 1, &nodes, &models));

    QByteArray out;
    // The length goes first, so the records begin at byte 4 + GetSize().
    append<std::uint32_t>(out, builder.GetSize());
    out.append(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
    out.reserve(out.size() + 12 * TransitionCount);
    for (int i = 0; i < TransitionCount; ++i) {
        // Time is split into seconds and microseconds: index 250,007 gives 1,700,000,002 and
        // 500,070.
        append<std::uint32_t>(out, static_cast<std::uint32_t>(1'700'000'000 + i / 100'000));
        append<std::uint32_t>(out, static_cast<std::uint32_t>(i % 100'000 * 10));
        append<std::uint16_t>(out, uidOf(i));
        out.append('\0');
        out.append(static_cast<char>(statusOf(i)));
    }
    return write(path, out);
}

bool WriteSqlLog(const QString& path)
{
    // CREATE TABLE would fail on a file that already had these tables.
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    const auto exec = [db](const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    bool ok = exec("BEGIN")
        && exec(
            "CREATE TABLE Definitions (session_id INTEGER PRIMARY KEY, xml_tree BLOB, date TEXT)")
        && exec("CREATE TABLE Transitions (timestamp INTEGER, session_id INTEGER, uid INTEGER, "
                "state INTEGER, duration INTEGER)")
        && exec(("INSERT INTO Definitions VALUES (1, '" + TreeXml + "', '2024-03-01T10:00:00')")
                    .constData());
    sqlite3_stmt* st = nullptr;
    ok = ok
        && sqlite3_prepare_v2(
               db, "INSERT INTO Transitions VALUES (?, ?, ?, ?, 0)", -1, &st, nullptr)
            == SQLITE_OK;
    for (int i = 0; ok && i < TransitionCount; ++i) {
        sqlite3_bind_int64(st, 1, 1'700'000'000'000'000 + std::int64_t { i } * 10);
        sqlite3_bind_int64(st, 2, 1);
        sqlite3_bind_int64(st, 3, uidOf(i));
        sqlite3_bind_int64(st, 4, statusOf(i));
        ok = sqlite3_step(st) == SQLITE_DONE;
        // A stepped statement must be reset before it can be bound again.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // After a failure the COMMIT is skipped, and closing the connection rolls the transaction
    // back.
    ok = ok && exec("COMMIT");
    sqlite3_close(db);
    return ok;
}

} // namespace bench
