/*
 * Builds a writer plug-in whose name is FAKE_NAME, a string literal the build must define.
 */
#include "fake_plugin.h"

#include <QObject>

class FakeWriter : public QObject, public FakeWriterBase
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LogWriter_iid)
    Q_INTERFACES(LogWriter)

public:
    QString name() const override { return QStringLiteral(FAKE_NAME); }
};

#include "fake_writer.moc"
