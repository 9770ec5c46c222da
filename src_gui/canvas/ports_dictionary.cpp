/*
 * Owns the completion model, which has no QObject parent: the destructor deletes it, and callers
 * of completerDictionary() must not.
 */
#include "ports_dictionary.h"

#include <QStringListModel>

PortsDictionary* PortsDictionary::Instance()
{
    static PortsDictionary instance;
    return &instance;
}

PortsDictionary::PortsDictionary()
    : _completer_dictionary(new QStringListModel())
{
}

PortsDictionary::~PortsDictionary()
{
    delete _completer_dictionary;
}

QAbstractItemModel* PortsDictionary::completerDictionary() const
{
    return _completer_dictionary;
}
