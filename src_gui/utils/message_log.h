#pragma once

#include <QString>
#include <QtMessageHandler>

/** The program's message handler: every message goes to the standard error stream, and every
    one but debug is also appended with a time stamp to "sapla2.log" in the application-local
    data folder. A fatal message aborts after it was written. Safe on any thread. */
void debugHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);

/** The line that `debugHandler` writes for a message of that type at that local time. */
QString MessageLogLine(QtMsgType type, const QString& dateText, const QString& msg);

/** The path of the program log file. */
QString MessageLogPath();
