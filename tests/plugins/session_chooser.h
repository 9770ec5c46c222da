#pragma once

#include <QObject>
#include <QStringList>

/// Answers the SQLite parser's session choice in place of the modal dialog.
class SessionChooser : public QObject
{
    Q_OBJECT

public:
    int answer = -1;
    QStringList seen;
    int calls = 0;

    Q_INVOKABLE int chooseSession(QStringList labels)
    {
        seen = labels;
        ++calls;
        return answer;
    }
};
