/*
 * Runs the three service test classes in turn in one process, adds up their failures and turns the
 * sum into an exit code of 0 or 1. The settings format and path are set first, so that the tests'
 * settings land in the temporary folder.
 */
#include "test_classes.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2Tests");
    // Every run starts with an empty settings file of its own.
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    int failures = 0;
    TestMessageLog messageLog;
    failures += QTest::qExec(&messageLog, argc, argv);
    TestCrashLog crashLog;
    failures += QTest::qExec(&crashLog, argc, argv);
    TestOnlineServices online;
    failures += QTest::qExec(&online, argc, argv);
    return failures == 0 ? 0 : 1;
}
