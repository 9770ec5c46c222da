#pragma once

#include "test_paths.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

/// One run of the probe program with standard folders of its own.
struct ProbeRun
{
    QTemporaryDir home;
    QByteArray standardError;
    int exitCode = 0;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;

    QString cacheFolder() const { return home.filePath("cache/ZirorUravevir/Sapla2"); }
    QString dataFolder() const { return home.filePath("data/ZirorUravevir/Sapla2"); }
    QString crashLog() const { return cacheFolder() + "/crash_log.txt"; }
    QString messageLog() const { return dataFolder() + "/sapla2.log"; }

    /** Runs the probe in `mode`; false when it did not start or end in time. */
    bool run(const QString& mode)
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        probe.setProcessEnvironment(env);
        probe.start(QString::fromUtf8(sapla::test::BinDir()) + "/services_probe", { mode });
        if (!probe.waitForFinished(60000))
            return false;
        standardError = probe.readAllStandardError();
        exitCode = probe.exitCode();
        exitStatus = probe.exitStatus();
        return true;
    }
};
