/*
 * Lists the test classes that the editor test program runs.
 */
#include "test_classes.h"
#include "test_main.h"

SAPLA_QT_TEST_MAIN(TestProjectRows, TestProjectMenus, TestSaveProjectDialog,
    TestExportProjectDialog, TestIncludeFiles, TestLoadScaling)
