#pragma once
// For tests that show a reader refuses a named pipe instead of blocking on it.

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/// Should a read of `path` block all the same, ends it after about 3 s: when `path` is a named
/// pipe still waiting then, a writer comes and goes. Keep it alive across the read under test.
class PipeUnblocker
{
public:
    explicit PipeUnblocker(const QString& path)
        : _path(QFile::encodeName(path))
        , _thread([this] { run(); })
    {
    }
    ~PipeUnblocker()
    {
        _done = true;
        _thread.join();
    }
    PipeUnblocker(const PipeUnblocker&) = delete;
    PipeUnblocker& operator=(const PipeUnblocker&) = delete;

private:
    void run()
    {
        for (int i = 0; i < 300 && !_done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        struct stat info = {};
        if (_done || ::stat(_path.constData(), &info) != 0 || !S_ISFIFO(info.st_mode))
            return;
        const int fd = ::open(_path.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

    const QByteArray _path;
    std::atomic<bool> _done { false };
    std::thread _thread;
};
