/*
 * Runs two test classes in one QApplication, with user settings kept in a temporary directory, and
 * returns 0 when neither reports a failure.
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
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Has to come before the tests create their first QSettings, which then uses this directory.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    int failures = 0;
    TestStart start;
    failures += QTest::qExec(&start, argc, argv);
    TestMainWindow window;
    failures += QTest::qExec(&window, argc, argv);
    return failures == 0 ? 0 : 1;
}
