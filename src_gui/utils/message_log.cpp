/*
 * Formats a message once through MessageLogLine() and sends the same local 8-bit bytes to the log
 * file, unless it is a debug message, and to standard error.
 */
#include "utils/message_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace {

QString logFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// No lock: each call opens the file for appending, writes one line and closes it.
void appendToLogFile(const QByteArray& line)
{
    // When the folder or the file can't be made, the line is left out of the file, but
    // debugHandler() still prints it.
    if (!QDir().mkpath(logFolder()))
        return;
    QFile file(MessageLogPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(line + '\n');
    file.flush();
}

} // namespace

QString MessageLogPath()
{
    return QDir(logFolder()).filePath("sapla2.log");
}

QString MessageLogLine(QtMsgType type, const QString& dateText, const QString& msg)
{
    switch (type) {
    case QtInfoMsg:
        // The two-argument arg() fills both places in one pass, so a "%1" inside the message stays
        // as it is.
        return QString("Info: %0 - %1").arg(dateText, msg);
    case QtWarningMsg:
        return QString("Warning: %0 - %1").arg(dateText, msg);
    case QtCriticalMsg:
        return QString("Critical: %0 - %1").arg(dateText, msg);
    case QtFatalMsg:
        return QString("Fatal: %0 - %1").arg(dateText, msg);
    case QtDebugMsg:
    default:
        return msg;
    }
}

void debugHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    const QString date = QDateTime::currentDateTime().toString(Qt::TextDate);
    const QByteArray line = MessageLogLine(type, date, msg).toLocal8Bit();
    if (type != QtDebugMsg)
        appendToLogFile(line);
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    // The log file is closed and standard error flushed by now, so the abort loses no text.
    if (type == QtFatalMsg)
        std::abort();
}
