// Runs the framework's basic test classes in one program.
#include <QApplication>

int runIdentifierTests(int argc, char** argv);
int runModelTests(int argc, char** argv);
int runGeometryTests(int argc, char** argv);
int runStyleTests(int argc, char** argv);
int runViewTests(int argc, char** argv);

int main(int argc, char** argv)
{
    // Must exist before the first run and outlive the last, because qExec creates no application
    // object.
    QApplication app(argc, argv);
    int failures = 0;
    for (auto run :
        { runIdentifierTests, runModelTests, runGeometryTests, runStyleTests, runViewTests }) {
        failures += run(argc, argv);
    }
    // Reduced to 0 or 1, since a raw sum of 256 would wrap to success as a Unix exit status.
    return failures == 0 ? 0 : 1;
}
