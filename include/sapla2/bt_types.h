#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

/// The unit of every timestamp and duration of a recorded run.
using Microseconds = std::chrono::microseconds;

namespace BT {

enum NodeType : std::uint32_t {
    UNDEFINED = 0,
    ACTION = 1,
    CONDITION = 2,
    CONTROL = 3,
    DECORATOR = 4,
    SUBTREE = 5,
};

enum NodeStatus : std::uint32_t {
    IDLE = 0,
    RUNNING = 1,
    SUCCESS = 2,
    FAILURE = 3,
    SKIPPED = 4,
    // A node that went back to IDLE, stored as its previous status plus 10.
    IDLE_FROM_RUNNING = 11,
    IDLE_FROM_SUCCESS = 12,
    IDLE_FROM_FAILURE = 13,
};

enum PortDirection : std::uint32_t {
    INPUT = 0,
    OUTPUT = 1,
    INOUT = 2,
    REMAP = 3, ///< remapping port of a subtree node; never written into a model element
};

enum BTFormat : std::uint32_t {
    KSTRN_3 = 3,
    KSTRN_4 = 4,
};

/// The status of every node of one tree at one moment, keyed by the low 16 bits of the uid.
using NodeStatusMap = std::unordered_map<std::uint16_t, NodeStatus>;

/** "Input", "Output", "InOut", "Remapping"; nullptr for any other value. */
const char* toStr(const PortDirection& val);
/** "Undefined", "Action", "Condition", "Control", "Decorator", "SubTree"; nullptr otherwise. */
const char* toStr(const NodeType& val);
/** "IDLE" to "SKIPPED" for 0 to 4; nullptr for every other value, the IDLE_FROM_* ones too. */
const char* toStr(const NodeStatus& val);

/** Sets `status` when `str` is exactly one of the five status texts; leaves it alone otherwise. */
void fromString(const std::string& str, NodeStatus& status);

} // namespace BT
