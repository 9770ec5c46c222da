/*
 * Loads the built plug-ins, then runs the four test classes in one process.
 */
#include "plugin_access.h"
#include "test_classes.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2Tests");
    LoadBuiltPlugins();

    std::vector<std::unique_ptr<QObject>> tests;
    tests.emplace_back(new TestTraceLog);
    tests.emplace_back(new TestFlatLog);
    tests.emplace_back(new TestFlatTree);
    tests.emplace_back(new TestSqlLog);

    int failures = 0;
    for (auto& test : tests)
        failures += QTest::qExec(test.get(), argc, argv);
    // POSIX keeps eight bits of an exit status, so a raw sum of 256 failures would read as
    // success.
    return failures == 0 ? 0 : 1;
}
