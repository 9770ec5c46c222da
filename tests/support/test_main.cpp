/*
 * Runs all the test objects under one QApplication and one temporary settings folder, so what one
 * object leaves in either is seen by the next.
 */
#include "test_main.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

int RunQtTests(int argc, char** argv, std::vector<std::unique_ptr<QObject>> tests)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2Tests");

    // Every run starts with an empty settings file of its own.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    int failures = 0;
    for (auto& test : tests)
        failures += QTest::qExec(test.get(), argc, argv);
    // Reduced to 0 or 1 because many systems keep only the low byte of an exit code, where 256
    // failures would read as success.
    return failures == 0 ? 0 : 1;
}
