#pragma once

#include "plugin_host/settings_key.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>

class CodeViewer;

/// A top-level window, staying on top, that shows one tree file's path and XML text. It deletes
/// itself when closed.
namespace Keys {
inline const sapla::SettingsKey<QByteArray> PreviewGeometry {
    QStringLiteral("XMLPreviewDialog::geometry"), {}
};
} // namespace Keys

class XMLPreviewDialog : public QMainWindow
{
    Q_OBJECT

public:
    explicit XMLPreviewDialog(QString filePath, QWidget* parent = nullptr);
    ~XMLPreviewDialog() override;

    /** The tree file shown. */
    QString filePath() const { return _file_path; }

public slots:
    /** Replaces the whole text of the viewer. */
    void onSetXML(QString xml);

signals:
    /** The window got its close event; it deletes itself next. */
    void closedEvent();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString _file_path;
    CodeViewer* _code_editor = nullptr;
    bool _closed = false; // closedEvent is emitted once, even if close() runs again
};
