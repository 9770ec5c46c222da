#include <QFile>
#include <QObject>
#include <QtPlugin>

// A plug-in of some other interface: the host must not even instantiate it. Its constructor
// leaves a marker file where FAKE_MARKER points.
class FakeForeign : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.example.Unrelated")

public:
    FakeForeign()
    {
        QFile marker(qEnvironmentVariable("FAKE_MARKER"));
        if (!marker.fileName().isEmpty() && marker.open(QIODevice::WriteOnly))
            marker.write("constructed");
    }
};

#include "fake_foreign.moc"
