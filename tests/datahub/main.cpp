/*
 * Hands the six data hub test classes to the shared test main.
 */
#include "test_classes.h"
#include "test_main.h"

SAPLA_QT_TEST_MAIN(TestProjectData, TestDataModels, TestDataFiles, TestDataSearch, TestLiveDialogs,
    TestNamePattern)
