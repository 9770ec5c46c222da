// Runs every test class of the scene, items, painters, undo and interaction tests.
#include "scene_tests.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runSceneTests(argc, argv);
    failures += runUndoTests(argc, argv);
    failures += runInteractionTests(argc, argv);
    failures += runRenderTests(argc, argv);
    failures += runPaintTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
