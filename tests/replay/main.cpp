/*
 * Gathers the four replay test classes into one test program.
 */
#include "replay_mode_tests.h"
#include "test_main.h"

SAPLA_QT_TEST_MAIN(TestReplayOpen, TestReplayPlayback, TestReplayQueries, TestReplayWindow)
