#include "test_classes.h"
#include "test_main.h"

// TestThemeStart first: it needs a run in which no theme has been applied yet.
SAPLA_QT_TEST_MAIN(TestThemeStart, TestStyleSheets, TestThemeApply, TestThemeEditor)
