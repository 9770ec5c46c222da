/*
 * Runs four test classes one after another in a single process with one QApplication, after
 * pointing the settings at a temporary directory.
 */
#include "test_classes.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2Tests");

    // Every run starts with an empty settings file of its own.
    QTemporaryDir settingsDir;
    // Format and path come before the first default-constructed QSettings, or that one would use
    // the user's real settings.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    std::vector<std::unique_ptr<QObject>> tests;
    tests.emplace_back(new TestFilterWidget);
    tests.emplace_back(new TestTransitionsModel);
    tests.emplace_back(new TestTransitionsWidget);
    tests.emplace_back(new TestTreesWidget);

    int failures = 0;
    for (auto& test : tests)
        failures += QTest::qExec(test.get(), argc, argv);
    // The sum is reduced to 0 or 1, since many systems keep only eight bits of an exit status and
    // 256 would read as success.
    return failures == 0 ? 0 : 1;
}
