#pragma once
// Writes that fail part way, as on a full disk: the size of the files this process writes is
// capped for one scope.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

/// Caps every file this process writes at `bytes` (RLIMIT_FSIZE) while it lives, with SIGXFSZ
/// ignored so that a write past the cap fails with "File too large" instead of ending the
/// process. The old limit and signal action come back at the end of the scope, so keep the
/// scope to the one save under test.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_old_limit);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &_old_action);
        rlimit capped = _old_limit;
        capped.rlim_cur = bytes;
        _applied = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_old_limit);
        sigaction(SIGXFSZ, &_old_action, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    /** False when the system refused the cap (the test cannot show anything then). */
    bool applied() const { return _applied; }

private:
    rlimit _old_limit {};
    struct sigaction _old_action = {};
    bool _applied = false;
};

/// What a folder holds, to show that a failed write left no temporary file behind.
inline QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
