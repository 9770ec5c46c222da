#pragma once

#include "sapla2/base.h"

#include <string>

namespace sapla {

/** Checks a node model name: not empty, not "Root", letters, digits and underscores only. */
Valid CheckModelName(const std::string& name);

/** Checks a port name: not empty, not reserved, word characters only, no leading digit. */
Valid CheckPortName(const std::string& name);

/** Checks a port value: a literal, or a blackboard reference in braces holding a valid name. */
Valid CheckPortValue(const std::string& value);

} // namespace sapla
