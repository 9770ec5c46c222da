/*
 * Builds a parser plug-in whose name is FAKE_NAME, a string literal the build must define.
 */
#include "fake_plugin.h"

#include <QObject>

class FakeParser : public QObject, public FakeParserBase
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LogParser_iid)
    Q_INTERFACES(LogParser)

public:
    QString name() const override { return QStringLiteral(FAKE_NAME); }
};

#include "fake_parser.moc"
