#pragma once

#include "plugin_host/settings_key.h"

#include <QByteArray>
#include <QColor>
#include <QFileDialog>
#include <QString>

class QFrame;
class QSvgRenderer;
class QWidget;

namespace Keys {
inline const sapla::SettingsKey<QByteArray> FileDialogGeometry {
    QStringLiteral("QtFileDialog::geometry"), {}
};
} // namespace Keys

/** Open-file dialog remembering its folder under `settings_name`; the path, or empty. */
QString LoadFileDialog(QWidget* parent, const QString& caption, const QString& filter,
    const QString& settings_name, QString* selected_filter = nullptr, QString* dir_path = nullptr);

/** Save-file dialog remembering its folder; the path with `force_suffix` forced (an empty
    suffix forces none), or empty. */
QString SaveFileDialog(QWidget* parent, const QString& caption, const QString& filter,
    const QString& settings_name, const QString& force_suffix, QString* dir_path = nullptr);

/** Folder chooser remembering the chosen folder; the folder, or empty. */
QString SaveDirDialog(QWidget* parent, const QString& caption, const QString& settings_name,
    QString* dir_path = nullptr);

/** A tooltip that shows `text` as it is: a text Qt would take for markup (a name from a file or
    a peer, such as "<img src=...>") is escaped inside a rich-text paragraph. */
QString PlainTextToolTip(const QString& text);

/** A renderer of the SVG file with its black tinted to `color`, child of `parent`. */
QSvgRenderer* GetSvgRendered(QString filename, QColor color, QObject* parent);

/// A non-native open dialog that can carry extra widgets beside its file-name field. It reads
/// the folder stored under its settings key but never stores one.
class QtFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    QtFileDialog(QWidget* parent, const QString& caption, const QString& filter,
        const QString& settings_name, QString* selected_filter = nullptr,
        QString* dir_path = nullptr);
    ~QtFileDialog() override;

    /** Appends `widget` to the right of the file-name field. */
    void addWidgetToFileName(QWidget* widget);
    /** Runs the dialog modally for one existing file; its path, or empty. */
    QString getOpenFileName();

private:
    QFrame* _filename_frame = nullptr;
};
