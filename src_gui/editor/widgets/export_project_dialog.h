#pragma once

#include "plugin_host/settings_key.h"

#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QString>

#include <set>
#include <unordered_map>
#include <utility>

namespace Ui {
class ExportProjectDialog;
}
class QLineEdit;

namespace Keys {
inline const sapla::SettingsKey<QByteArray> ExportProjectDialogGeometry {
    QStringLiteral("ExportProjectDialog::geometry"), {}
};
/// Where the last export went: a folder, or the exported project file; empty: the current folder.
inline const sapla::SettingsKey<QString> ExportProjectDir {
    QStringLiteral("ExportProjectDialog::projectDir"), {}
};
} // namespace Keys

/** Gives every path whose exported name is shared the name of its folder, "_", then the old
    name; done once, so names that still clash stay shared. */
void handleFileNameDuplicates(std::unordered_map<QString, QString>& fileNames);

/// Asks for the directory and the project file name of an export and the names under which
/// each tree file is written there; it keeps OK disabled while the directory is unusable or two
/// files would get one name. It writes nothing itself.
class ExportProjectDialog : public QDialog
{
    Q_OBJECT

public:
    /** `projectpath` is empty for a project without file; the name then comes from the title. */
    ExportProjectDialog(const QString& projectpath, const QString& projectTitle, QWidget* parent);
    ~ExportProjectDialog() override;

    /** Fills the table from (path, unsaved changes); true when any file has unsaved changes. */
    bool addFiles(std::set<std::pair<QString, bool>> files);
    /** The export directory joined with the project name. */
    QString projectPath();
    /** (source path, export directory joined with the exported name) of every row. */
    std::set<std::pair<QString, QString>> filesToSave();
    bool openAfterSave();

    /** Puts a directory into the field and refreshes the rows. */
    void updateProjectDir(const QString& path);

private slots:
    void on_buttonBrowse_clicked();
    void on_lineEditPath_textChanged(const QString& text);
    void on_lineEditPath_editingFinished();
    void on_lineEditName_editingFinished();

private:
    void onTableDataChanged(
        const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void updateValidation();
    void updateItemFullpath(int row);
    void updateProjectFullpath();
    void updateDuplicateFileNames();
    void refreshAll();
    /** The field's text resolved against the remembered export location. */
    QString resolvedDir(const QString& text) const;
    static void setState(QLineEdit* field, const char* property, bool on);

    Ui::ExportProjectDialog* ui = nullptr;
    bool _check_name_change_flag = true;
    bool _has_valid_names = true;
    bool _has_valid_dir = false;
    bool _has_valid_project_name = true;
    QDir _project_dir;
};
