#pragma once

#include "test_paths.h"

#include <QByteArray>
#include <QString>

class QWidget;

/** The path of a fixture file below tests/data/. */
inline QString TestData(const QString& relativePath)
{
    return QString::fromUtf8(sapla::test::DataDir()) + "/" + relativePath;
}

/** The whole content of a file; empty when it cannot be read. */
QByteArray ReadWholeFile(const QString& path);

/** Writes `content` to `path`, creating its folder; false on failure. */
bool WriteWholeFile(const QString& path, const QByteArray& content);

/** Saves a picture of `widget` as `name`.png in $SAPLA_SCREENSHOT_DIR when that is set, for a
    look at what a test shows; does nothing otherwise. */
void SaveScreenshot(QWidget& widget, const QString& name);
