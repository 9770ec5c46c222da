#pragma once

#include "plugin_host/settings_key.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <set>
#include <utility>

namespace Ui {
class SaveProjectDialog;
}

namespace Keys {
/// The folder the load and save choosers of tree and project files start in; empty: the
/// current folder.
inline const sapla::SettingsKey<QString> LoadFileFolder {
    QStringLiteral("MainWindow::actionLoadFile"), {}
};
inline const sapla::SettingsKey<QByteArray> SaveProjectDialogGeometry {
    QStringLiteral("SaveProjectDialog::geometry"), {}
};
} // namespace Keys

/// Asks where the project file goes, checking the place while the user types, and which of the
/// project's changed tree files are saved with it. It writes nothing itself.
class SaveProjectDialog : public QDialog
{
    Q_OBJECT

public:
    /** `projectPath` is empty for a project never saved; the field then starts with the name. */
    SaveProjectDialog(const QString& projectPath, const QString& projectName, QWidget* parent);
    ~SaveProjectDialog() override;

    /** Lists the project's files as (full path, changed); only changed ones can be ticked. */
    void addFiles(std::set<std::pair<QString, bool>> files);
    /** The checked absolute project file path, or the field's text while it is invalid. */
    QString projectPath();
    /** The full paths of the ticked files. */
    std::set<QString> filesToSave();

private slots:
    void on_buttonBrowse_clicked();
    void on_lineEditPath_textChanged(const QString& text);
    void on_lineEditPath_editingFinished();

private:
    void setFieldState(bool warning, bool error);

    Ui::SaveProjectDialog* ui = nullptr;
};
