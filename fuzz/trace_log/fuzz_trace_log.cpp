/*
 * Hands each input to ReadTraceLog as a read-only in-memory device and traps when an accepted log
 * holds a transition earlier than the one before it.
 */
#include "trace_log_format.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Borrows the input bytes without a copy.
    QByteArray bytes = QByteArray::fromRawData(
        reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QByteArray xml;
    sapla::LogInfo info;
    if (sapla::ReadTraceLog(in, xml, info)) {
        // What a reader promises: transitions in time order.
        for (std::size_t i = 1; i < info.transitions.size(); ++i) {
            // Equal timestamps pass.
            if (info.transitions[i].timestamp < info.transitions[i - 1].timestamp)
                __builtin_trap();
        }
    }
    return 0;
}
