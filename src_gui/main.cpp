#include "utils/register_plugins.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QSettings>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2");
    QSettings::setDefaultFormat(QSettings::IniFormat);

    // The log parsers and writers live beside the program.
    RegisterPlugins(QDir(QCoreApplication::applicationDirPath()));

    QMainWindow window;
    window.setWindowTitle("Sapla 2");
    window.resize(1600, 800);
    window.show();
    return app.exec();
}
