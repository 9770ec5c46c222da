/*
 * Hands the three canvas test classes to the shared test main.
 */
#include "test_main.h"
#include "undo_test_classes.h"

SAPLA_QT_TEST_MAIN(TestCanvasSnapshots, TestTreeUndo, TestCanvasEdits)
