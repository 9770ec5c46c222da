#include "trace_log_format.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray xml;
    sapla::LogInfo info;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (sapla::ReadTraceLog(bytes, xml, info)) {
        // What a reader promises: ordered, known statuses.
        for (std::size_t i = 1; i < info.transitions.size(); ++i) {
            if (info.transitions[i].timestamp < info.transitions[i - 1].timestamp)
                __builtin_trap();
        }
    }
    return 0;
}
