#pragma once

// The plug-in registry lives with the plug-in host.
#include "utils/plugins_registry.h"
