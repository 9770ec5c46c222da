#pragma once

#include "sapla2/logging.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sapla {

/// What a query selects: its identity, the kind of filter and the filter text.
struct QueryInfo
{
    enum Type : int {
        NodeType = 0, ///< the filter is a node-model name
        InstanceName = 1, ///< the filter names node instances (wildcards allowed)
    };

    /** A query with a fresh uid: 1 for the first of a process, never repeated. */
    QueryInfo();
    /** A query with a fresh uid and the given type and filter. */
    QueryInfo(Type type, std::string filter);

    int uid = 0;
    Type type = NodeType;
    std::string filter; ///< UTF-8

    /** "Node Type", "Instance Name", or "Unknown" for any other type value. */
    std::string typeStr() const;
    /** "T", "N", or an empty text for any other type value. */
    std::string typeChar() const;
};

/// One transition a query counts, with how long the node stayed in that status.
struct QueryTransition
{
    LogTransition transition;
    Microseconds duration { 0 };
};

/// What a query found over a whole run.
struct QueryResults
{
    std::vector<QueryTransition> transitions;
    Microseconds running_duration { 0 };
    std::int32_t success_count = 0;
    std::int32_t failure_count = 0;

    /** Appends the other's transitions and adds its duration and counts. */
    void append(const QueryResults& other);
};

/// One query over a recorded run, shared by the query panel, the replay and the timeline.
struct LogQuery
{
    using Ptr = std::shared_ptr<LogQuery>;

    QueryInfo info;
    QueryResults results;
    int order = -1;
    bool visible = true;
    std::string color; ///< empty until the query panel gives it one
};

} // namespace sapla
