#include "test_classes.h"
#include "test_main.h"

// TestPreferenceValues first: it checks the logger list before any writer is registered.
SAPLA_QT_TEST_MAIN(TestPreferenceValues, TestPreferenceTheme, TestPreferenceWindow)
