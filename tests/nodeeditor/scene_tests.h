#pragma once

// Each scene_*.cpp runs its own test class; main() runs them all.
int runSceneTests(int argc, char* argv[]);
int runUndoTests(int argc, char* argv[]);
int runInteractionTests(int argc, char* argv[]);
int runRenderTests(int argc, char* argv[]);
int runPaintTests(int argc, char* argv[]);
