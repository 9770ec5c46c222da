/*
 * Lists the four test classes that this test program runs.
 */
#include "test_main.h"
#include "tools_test_classes.h"

SAPLA_QT_TEST_MAIN(TestCanvasSubtrees, TestCanvasClipboard, TestCanvasMenus, TestNodePalette)
