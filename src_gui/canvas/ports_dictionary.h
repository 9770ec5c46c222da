#pragma once

class QAbstractItemModel;
class QStringListModel;

/// The known port values of all loaded trees, offered as completions by every port editor.
/// One per process; the editor replaces its whole list.
class PortsDictionary
{
public:
    /** The one instance, created on first use and destroyed at exit. */
    static PortsDictionary* Instance();

    /** The string-list model that the completers read. */
    QAbstractItemModel* completerDictionary() const;

    PortsDictionary(const PortsDictionary&) = delete;
    PortsDictionary& operator=(const PortsDictionary&) = delete;
    ~PortsDictionary();

private:
    PortsDictionary();

    QStringListModel* _completer_dictionary = nullptr;
};
