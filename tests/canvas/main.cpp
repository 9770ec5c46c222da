/*
 * Names the seven canvas test classes handed to the test main macro.
 */
#include "test_classes.h"
#include "test_main.h"

SAPLA_QT_TEST_MAIN(TestCanvasLoad, TestCanvasWriteBack, TestCanvasLayout, TestCanvasStatus,
    TestCanvasNames, TestCanvasScale, TestNodeWidgetSizes)
