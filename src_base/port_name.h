#pragma once

#include <string_view>

namespace sapla::detail {

/** Whether CheckPortName accepts `name`, without building a string or a message: the reader
    asks this once per attribute of a subtree node. */
bool IsPortName(std::string_view name);

} // namespace sapla::detail
