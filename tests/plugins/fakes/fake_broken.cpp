#include "fake_plugin.h"

#include <QObject>

// Declares the parser interface but cannot be loaded: it needs a variable that nothing defines.
extern int fake_broken_missing_symbol;

class FakeBroken : public QObject, public FakeParserBase
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LogParser_iid)
    Q_INTERFACES(LogParser)

public:
    QString name() const override { return QString::number(fake_broken_missing_symbol); }
};

#include "fake_broken.moc"
