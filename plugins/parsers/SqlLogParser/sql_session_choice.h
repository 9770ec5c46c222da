#pragma once

#include <QString>
#include <QStringList>
#include <QtPlugin>

#include <functional>

/// The SQLite parser's question which of several sessions to open. The parser cannot reach the
/// program's prompt seam, so it offers this one: the program (or a test) answers in place of
/// the parser's own modal dialog. Reached from the plug-in's root object with qobject_cast, so
/// nothing has to link the plug-in.
class SqlSessionChoice
{
public:
    /// Given the question's title and label and the date labels of the sessions in row order:
    /// the chosen index, or -1 to cancel.
    using Chooser
        = std::function<int(const QString& title, const QString& label, const QStringList& labels)>;

    /** Answers later choices with `chooser`; an empty one brings the parser's dialog back. */
    virtual void setSessionChooser(Chooser chooser) = 0;

protected:
    ~SqlSessionChoice() = default;
};

#define SqlSessionChoice_iid "com.ziroruravevir.SqlSessionChoice"
Q_DECLARE_INTERFACE(SqlSessionChoice, SqlSessionChoice_iid)
