/*
 * Turns port directions, node types and statuses into fixed texts by using the enum value as a
 * table index, and status texts back by trying each status in turn. A value past a table's end
 * gives a null pointer, so check it before building a string.
 */
#include "sapla2/bt_types.h"

#include <array>

namespace BT {

const char* toStr(const PortDirection& val)
{
    static constexpr std::array<const char*, 4> texts = { "Input", "Output", "InOut", "Remapping" };
    return val < texts.size() ? texts[val] : nullptr;
}

const char* toStr(const NodeType& val)
{
    static constexpr std::array<const char*, 6> texts
        = { "Undefined", "Action", "Condition", "Control", "Decorator", "SubTree" };
    return val < texts.size() ? texts[val] : nullptr;
}

const char* toStr(const NodeStatus& val)
{
    static constexpr std::array<const char*, 5> texts
        = { "IDLE", "RUNNING", "SUCCESS", "FAILURE", "SKIPPED" };
    return val < texts.size() ? texts[val] : nullptr;
}

// The match is case-sensitive; an unknown text leaves status as the caller set it.
void fromString(const std::string& str, NodeStatus& status)
{
    static constexpr std::array<NodeStatus, 5> values
        = { IDLE, RUNNING, SUCCESS, FAILURE, SKIPPED };
    for (NodeStatus value : values) {
        if (str == toStr(value)) {
            status = value;
            return;
        }
    }
}

} // namespace BT
