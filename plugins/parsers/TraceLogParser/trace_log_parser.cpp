#include "trace_log_parser.h"

#include "trace_log_format.h"

#include <QFile>

#include <new>

namespace {

// The tree XML alone may take 2 GiB; records beyond that are more than a replay can hold.
constexpr qint64 MaxLogSize = (qint64 { 1 } << 31) - 1;

} // namespace

sapla::Valid TraceLogParser::parse(const QString& filename)
{
    clear();
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        return sapla::Unexpected("Can't open file");
    // Read, not mapped: a file cut short by another process while mapped would fault.
    if (file.size() > MaxLogSize)
        return sapla::Unexpected("Log file is too large");
    sapla::Valid result;
    try {
        result = sapla::ReadTraceLog(file, _tree_xml, *_log_info);
    } catch (const std::bad_alloc&) {
        result = sapla::Unexpected("Not enough memory to read the log");
    }
    if (!result)
        clear(); // no half-read log is left behind
    return result;
}
