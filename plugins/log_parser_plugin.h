#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtPlugin>

#include <sapla2/base.h>
#include <sapla2/logging.h>

#include <memory>

/// Reads one recorded run from a file: the tree XML it carries and its transitions.
/// Plug-in objects are never deleted through this interface (the registry does not own them),
/// hence the protected, non-virtual destructor.
class LogParser
{
public:
    /** The file suffixes, without the dot, that this parser reads. */
    virtual QStringList acceptingFileSuffix() const = 0;
    /** The parser's name, its key in the registry. */
    virtual QString name() const = 0;
    /** True when this parser reads logs of format generation 3. */
    virtual bool isVersion3() const { return false; }
    /** Forgets the last parse: a new empty LogInfo and no tree XML. */
    virtual void clear()
    {
        _log_info = std::make_shared<sapla::LogInfo>();
        _tree_xml.clear();
    }
    /** Reads the whole file; on failure the text is meant for the user. */
    virtual sapla::Valid parse(const QString& filename) = 0;

    /** The run of the last parse, shared, not copied; null before the first clear() or parse. */
    std::shared_ptr<sapla::LogInfo> getLogInfo() { return _log_info; }
    /** The tree document of the last parse. */
    const QByteArray& getTreeXML() const { return _tree_xml; }

protected:
    LogParser() = default;
    ~LogParser() = default;
    LogParser(const LogParser&) = delete;
    LogParser& operator=(const LogParser&) = delete;

    QByteArray _tree_xml;
    std::shared_ptr<sapla::LogInfo> _log_info;
};

#define LogParser_iid "com.ziroruravevir.LogParser"
Q_DECLARE_INTERFACE(LogParser, LogParser_iid)
