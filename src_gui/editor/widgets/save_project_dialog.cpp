/*
 * Asks for a project file path and a choice of tree files, and judges the path whenever its text
 * changes. The check leaves its verdict on the line edit itself: the "error" property says whether
 * the text is usable, and the tooltip holds either the finished path or the reason for the
 * refusal. projectPath() and the editing-finished slot read that pair, so the two must be kept in
 * step. The file rows work alike: the name's tooltip carries the full path until filesToSave()
 * collects the checked ones.
 */
#include "save_project_dialog.h"

#include "center_check_state_widget.h"
#include "data_prompts.h"
#include "ui_save_project_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryFile>

namespace {

constexpr int kSaveColumn = 0;
constexpr int kNameColumn = 1;

QString StartFolder()
{
    const QString folder = Keys::LoadFileFolder.read();
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

// True when a file can be created next to `path`; the probe leaves nothing behind.
bool CanCreateBeside(const QString& path)
{
    // A name without XXXXXX gets a random part appended, so the probe tests the folder and the
    // name's characters while no file called `path` appears.
    QTemporaryFile probe(path);
    return probe.open();
}

} // namespace

SaveProjectDialog::SaveProjectDialog(
    const QString& projectPath, const QString& projectName, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SaveProjectDialog)
{
    ui->setupUi(this);
    ui->tableFiles->horizontalHeader()->setSectionResizeMode(kSaveColumn, QHeaderView::Fixed);
    // setupUi() has connected the on_... slots by name, so setting the text runs the check.
    // setText() does not emit editingFinished, hence the direct call that follows.
    ui->lineEditPath->setText(projectPath.isEmpty() ? projectName : projectPath);
    on_lineEditPath_editingFinished();
    restoreGeometry(Keys::SaveProjectDialogGeometry.read());
}

SaveProjectDialog::~SaveProjectDialog()
{
    Keys::SaveProjectDialogGeometry.write(saveGeometry());
    delete ui;
}

void SaveProjectDialog::setFieldState(bool warning, bool error)
{
    QLineEdit* field = ui->lineEditPath;
    field->setProperty("warning", warning);
    field->setProperty("error", error);
    // Style sheet rules that select on a property are not evaluated again when it changes;
    // repolishing the field applies the new state.
    field->style()->unpolish(field);
    field->style()->polish(field);
}

void SaveProjectDialog::on_lineEditPath_textChanged(const QString& text)
{
    QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    // Refused until proven otherwise: each early return below leaves OK disabled and the error
    // set, and has just the tooltip to fill in.
    ok->setEnabled(false);
    setFieldState(false, true);

    const QFileInfo info(QDir(StartFolder()), text);
    if (info.isDir()) {
        ui->lineEditPath->setToolTip(QStringLiteral("Set the filename"));
        return;
    }
    if (!info.absoluteDir().exists()) {
        ui->lineEditPath->setToolTip(
            QStringLiteral("Folder '%1' doesn't exist.").arg(info.absolutePath()));
        return;
    }
    // With the start folder /work, "robot" becomes /work/robot.btproj and "robot.v2" becomes
    // /work/robot.v2.btproj; an absolute text ignores the start folder.
    QString path = QDir::cleanPath(info.absoluteFilePath());
    if (info.suffix() != QLatin1String("btproj"))
        path += QStringLiteral(".btproj");

    // Looked up anew, since the added suffix names another entry: /work/robot may be free while
    // /work/robot.btproj is a folder.
    const QFileInfo target(path);
    const bool exists = target.exists();
    if (target.isDir() || (!exists && !CanCreateBeside(path))) {
        ui->lineEditPath->setToolTip(QStringLiteral("'%1' is not valid.").arg(path));
        return;
    }
    ui->lineEditPath->setToolTip(path);
    ok->setEnabled(true);
    // An existing file is accepted, with the warning state to show that the name is taken.
    setFieldState(exists, false);
}

void SaveProjectDialog::on_lineEditPath_editingFinished()
{
    if (!ui->lineEditPath->property("error").toBool())
        ui->lineEditPath->setText(ui->lineEditPath->toolTip());
}

void SaveProjectDialog::on_buttonBrowse_clicked()
{
    const QString chosen
        = DataPrompts::current().saveFile(this, QStringLiteral("Save BehaviorTree Project file"),
            QStringLiteral("BT Project XML file (*.btproj)"), Keys::LoadFileFolder.key,
            QStringLiteral("btproj"));
    if (!chosen.isEmpty())
        ui->lineEditPath->setText(chosen);
}

void SaveProjectDialog::addFiles(std::set<std::pair<QString, bool>> files)
{
    QTableWidget* table = ui->tableFiles;
    for (const auto& [path, changed] : files) {
        // Rows are appended in the set's order, by path; a second call adds to the list.
        const int row = table->rowCount();
        table->insertRow(row);
        // The name reads at a glance; the tooltip tells apart files of one name in different
        // folders, and is what filesToSave() hands back.
        auto* name = new QTableWidgetItem(QFileInfo(path).fileName());
        name->setToolTip(path);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, kNameColumn, name);

        auto* check = new CenterCheckStateWidget(changed);
        check->setToolTip(changed ? QStringLiteral("Check to save file.")
                                  : QStringLiteral("File is not changed!"));
        table->setCellWidget(row, kSaveColumn, check);
    }
    table->setCurrentCell(-1, -1);
}

QString SaveProjectDialog::projectPath()
{
    // A relative text was checked against the remembered folder: hand back what was checked.
    if (!ui->lineEditPath->property("error").toBool())
        return ui->lineEditPath->toolTip();
    return ui->lineEditPath->text();
}

std::set<QString> SaveProjectDialog::filesToSave()
{
    std::set<QString> files;
    QTableWidget* table = ui->tableFiles;
    for (int row = 0; row < table->rowCount(); ++row) {
        const auto* check
            = qobject_cast<CenterCheckStateWidget*>(table->cellWidget(row, kSaveColumn));
        const QTableWidgetItem* name = table->item(row, kNameColumn);
        if (check && name && check->checkbox->isChecked())
            files.insert(name->toolTip());
    }
    return files;
}
