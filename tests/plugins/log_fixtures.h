#pragma once

// Builders of log files in the three formats, byte by byte, for the plug-in tests.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

// ---- Trace logs ----

/** The head of a current-layout trace log: magic, protocol, length, XML, reference time. */
QByteArray TraceHead(
    const QByteArray& xml, std::int64_t first_timestamp, std::uint8_t protocol = 1);
/** One 9-byte record of the current layout. */
QByteArray TraceRecord(std::uint64_t offset, std::uint16_t uid, std::uint8_t status);
/** The head of a legacy trace log: length, XML, reference time. */
QByteArray LegacyHead(const QByteArray& xml, std::int64_t first_timestamp);
/** One 8-byte record of the legacy layout. */
QByteArray LegacyRecord(std::uint64_t offset, std::uint16_t uid, std::uint8_t status);
/** A little-endian integer as bytes. */
template <typename T> QByteArray Little(T value)
{
    QByteArray bytes(sizeof(T), '\0');
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[static_cast<qsizetype>(i)]
            = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

// ---- FlatBuffers logs ----

struct FlatPort
{
    std::string name;
    std::int8_t direction = 0;
    std::string type_info;
    std::string description;
};

struct FlatModel
{
    std::string name;
    std::int8_t type = 1;
    std::vector<FlatPort> ports;
};

struct FlatNode
{
    std::uint16_t uid = 0;
    std::vector<std::uint16_t> children;
    std::string instance_name;
    std::string registration_name;
    std::vector<std::pair<std::string, std::string>> remaps;
    std::int8_t status = 0;
};

struct FlatTree
{
    std::vector<FlatNode> nodes;
    std::vector<FlatModel> models;
    std::uint16_t root_uid = 0;
    bool omit_nodes = false; ///< leave the vector out altogether
};

/** The size-prefixed FlatBuffer of a tree. */
QByteArray FlatHead(const FlatTree& tree);
/** One 12-byte record. */
QByteArray FlatRecord(
    std::uint32_t sec, std::uint32_t usec, std::uint16_t uid, std::uint8_t status);

// ---- SQLite logs ----

struct SqlSession
{
    std::int64_t id = 0;
    QByteArray xml;
    QString date; ///< stored as text, e.g. "2024-03-01T10:00:00"
};

struct SqlTransition
{
    std::int64_t session_id = 0;
    std::int64_t uid = 0;
    std::int64_t state = 0;
    std::int64_t timestamp = 0;
};

/** Creates a database with the Definitions and Transitions tables; false on any failure. */
bool WriteSqlLog(const QString& path, const std::vector<SqlSession>& sessions,
    const std::vector<SqlTransition>& transitions, bool with_transitions_table = true);

/** Runs SQL on a new database at `path`; false on failure. */
bool ExecSql(const QString& path, const char* sql);

/** Runs `work` while another thread keeps truncating `path` and writing `bytes` to it anew, a
 *  piece at a time; `path` holds all of `bytes` again afterwards. */
void RewriteWhile(const QString& path, const QByteArray& bytes, const std::function<void()>& work);

/** Writes bytes to a file; false on failure. */
bool WriteFile(const QString& path, const QByteArray& bytes);

} // namespace fixtures
