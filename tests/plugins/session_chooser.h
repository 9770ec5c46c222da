#pragma once

#include "parsers/SqlLogParser/sql_session_choice.h"

#include <QObject>
#include <QStringList>

/// Answers the SQLite parser's session choice in place of the modal dialog, through the
/// parser's typed seam, for as long as it lives.
class SessionChooser
{
public:
    explicit SessionChooser(QObject* plugin)
        : _choice(qobject_cast<SqlSessionChoice*>(plugin))
    {
        if (_choice) {
            _choice->setSessionChooser(
                [this](const QString& title, const QString& label, const QStringList& labels) {
                    seen = labels;
                    titles.append(title);
                    texts.append(label);
                    ++calls;
                    return answer;
                });
        }
    }
    ~SessionChooser()
    {
        if (_choice)
            _choice->setSessionChooser({});
    }
    SessionChooser(const SessionChooser&) = delete;
    SessionChooser& operator=(const SessionChooser&) = delete;

    bool attached() const { return _choice != nullptr; }

    int answer = -1;
    QStringList seen;
    QStringList titles; ///< the question's title, one per call
    QStringList texts; ///< the question's label, one per call
    int calls = 0;

private:
    SqlSessionChoice* _choice = nullptr;
};
