#include <QApplication>
#include <QMainWindow>
#include <QSettings>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2");
    QSettings::setDefaultFormat(QSettings::IniFormat);

    QMainWindow window;
    window.setWindowTitle("Sapla 2");
    window.resize(1600, 800);
    window.show();
    return app.exec();
}
