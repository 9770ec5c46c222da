/*
 * Gives each newly constructed query a process-wide number, names its type for display, and merges
 * the results of one query run into another.
 */
#include "sapla2/query.h"

#include <atomic>
#include <utility>

namespace sapla {

namespace {

int NextQueryUid()
{
    static std::atomic<int> counter { 0 };
    // fetch_add returns the old value, so the first uid is 1. Relaxed order suffices, as only
    // uniqueness matters.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

QueryInfo::QueryInfo()
    : uid(NextQueryUid())
{
}

QueryInfo::QueryInfo(Type type, std::string filter)
    : uid(NextQueryUid())
    , type(type)
    , filter(std::move(filter))
{
}

std::string QueryInfo::typeStr() const
{
    switch (type) {
    case NodeType:
        return "Node Type";
    case InstanceName:
        return "Instance Name";
    }
    return "Unknown";
}

std::string QueryInfo::typeChar() const
{
    switch (type) {
    case NodeType:
        return "T";
    case InstanceName:
        return "N";
    }
    return "";
}

void QueryResults::append(const QueryResults& other)
{
    // The other's transitions go behind the existing ones, without sorting by time.
    transitions.insert(transitions.end(), other.transitions.begin(), other.transitions.end());
    running_duration += other.running_duration;
    success_count += other.success_count;
    failure_count += other.failure_count;
}

} // namespace sapla
