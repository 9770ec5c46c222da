/*
 * Helpers that read and write whole files for the tests and save pictures of widgets on request.
 */
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteWholeFile(const QString& path, const QByteArray& content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // A short write counts as failure too: write() returns the bytes taken, or -1.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

void SaveScreenshot(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("SAPLA_SCREENSHOT_DIR");
    // The .png suffix also selects the image format.
    if (!dir.isEmpty() && QDir().mkpath(dir))
        widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
