/*
 * Builds a plug-in that announces itself by the parser IID alone, while qobject_cast reaches both
 * its interfaces.
 */
#include "fake_plugin.h"

#include <QObject>

// Both interfaces in one object.
class FakeDual : public QObject, public FakeParserBase, public FakeWriterBase
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LogParser_iid)
    Q_INTERFACES(LogParser LogWriter)

public:
    QString name() const override { return QStringLiteral("Dual"); }
};

#include "fake_dual.moc"
