#pragma once

#include <QString>

#include <string>

namespace backward {

/** Where the fatal-signal handler writes the crash log; empty means no file. */
void setFileOutput(const std::string& path);
/** The first line of the crash log. */
void setFileHeader(const std::string& header);

} // namespace backward

/** The program version, as the crash log, the update check and the usage report carry it. */
inline constexpr const char* SaplaVersion = "1.7.1";

/** The crash log's path: "crash_log.txt" in the user's writable cache folder. */
QString CrashLogPath();

/** Points the fatal-signal handler at the crash log, with the version header line. */
void ConfigureBackwardCPP();
