/*
 * Lets the user choose an export directory, a project name and a file name for each tree, and
 * judges them while edited. Edits of the path resolve it against the remembered location, probe it
 * and then refresh the rows and the project name, whose tooltips and marks depend on it. Edits in
 * the table repair the suffix, look the target up on disk and compare the names between rows.
 * Three validity flags meet in updateValidation, which alone switches OK. The dialog's own writes
 * to the table would come back as edits, so _check_name_change_flag is switched off around them.
 */
#include "export_project_dialog.h"

#include "data_prompts.h"
#include "ui_export_project_dialog.h"

#include <QBrush>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryFile>

#include <vector>

namespace {

constexpr int kExportedColumn = 0;
constexpr int kFileColumn = 1;
// The first two roles sit on the exported-name item, the third on the source item. Each of the two
// passes that colour a name computes one of the first two and reads the other.
constexpr int kTargetExistsRole = Qt::UserRole;
constexpr int kSharedNameRole = Qt::UserRole + 1;
constexpr int kSourcePathRole = Qt::UserRole + 2;

const QColor kExistsColor(200, 90, 0);

// The remembered location holds a folder, or the project file of the last export.
QString RememberedDir()
{
    const QString stored = Keys::ExportProjectDir.read();
    if (stored.isEmpty())
        return QDir::currentPath();
    const QFileInfo info(stored);
    if (info.isDir())
        return info.absoluteFilePath();
    // A path that is no folder is taken as a file, so its parent counts: with /work/out present,
    // /work/out/a.btproj gives /work/out.
    if (info.absoluteDir().exists())
        return info.absolutePath();
    return QDir::currentPath();
}

// An exported name must stay inside the export directory: no folders, no "." or "..".
bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\')
        && name != QLatin1String(".") && name != QLatin1String("..");
}

QBrush NameBrush(bool shared, bool exists)
{
    if (shared)
        return QBrush(Qt::red);
    return exists ? QBrush(kExistsColor) : QBrush(Qt::black);
}

} // namespace

void handleFileNameDuplicates(std::unordered_map<QString, QString>& fileNames)
{
    // The names are grouped before any is changed, so each group is judged by its old names:
    // /p/a/x.xml and /p/b/x.xml become a_x.xml and b_x.xml, while a lone y.xml stays.
    std::unordered_map<QString, std::vector<QString>> pathsByName;
    for (const auto& [path, name] : fileNames)
        pathsByName[name].push_back(path);
    for (const auto& [name, paths] : pathsByName) {
        if (paths.size() < 2)
            continue;
        for (const QString& path : paths)
            fileNames[path] = QFileInfo(path).dir().dirName() + QStringLiteral("_") + name;
    }
}

ExportProjectDialog::ExportProjectDialog(
    const QString& projectpath, const QString& projectTitle, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ExportProjectDialog)
{
    ui->setupUi(this);
    if (!projectpath.isEmpty()) {
        const QFileInfo project(projectpath);
        ui->lineEditPath->setText(project.dir().path());
        ui->lineEditName->setText(project.fileName());
    } else {
        on_lineEditPath_textChanged(QString());
        ui->lineEditName->setText(projectTitle + QStringLiteral(".btproj"));
    }
    // Treats the field like a finished edit: an empty one becomes the remembered folder, and
    // setting that text validates it.
    on_lineEditPath_editingFinished();
    connect(ui->tableFiles->model(), &QAbstractItemModel::dataChanged, this,
        &ExportProjectDialog::onTableDataChanged);
    restoreGeometry(Keys::ExportProjectDialogGeometry.read());
}

ExportProjectDialog::~ExportProjectDialog()
{
    // An open name editor commits while the dialog goes; the form is gone by then.
    disconnect(ui->tableFiles->model(), nullptr, this, nullptr);
    Keys::ExportProjectDialogGeometry.write(saveGeometry());
    delete ui;
}

void ExportProjectDialog::setState(QLineEdit* field, const char* property, bool on)
{
    field->setProperty(property, on);
    // A style sheet rule that selects on a property is not evaluated again when the property
    // changes; unpolish and polish force that.
    field->style()->unpolish(field);
    field->style()->polish(field);
}

QString ExportProjectDialog::resolvedDir(const QString& text) const
{
    // With /work remembered, "out" gives /work/out and "../x" gives /x; an absolute text ignores
    // the remembered folder and an empty one gives that folder itself.
    return QDir::cleanPath(QFileInfo(QDir(RememberedDir()), text).absoluteFilePath());
}

void ExportProjectDialog::on_lineEditPath_textChanged(const QString& text)
{
    const QString resolved = resolvedDir(text);
    const QFileInfo info(resolved);
    QString tip = resolved;
    bool valid = false;
    if (text.isEmpty()) {
        valid = false;
    } else if (!info.exists() || !info.isDir()) {
        tip = QStringLiteral("Directory '%1' does not exists.").arg(resolved);
    } else {
        // Creating a file shows that the directory is writable. QTemporaryFile adds a random
        // suffix to the name, so an existing file called test is untouched, and it removes the
        // probe when it goes out of scope.
        QTemporaryFile probe(QDir(resolved).filePath(QStringLiteral("test")));
        valid = probe.open();
        if (!valid)
            tip = QStringLiteral("'%1' is not valid.").arg(resolved);
    }
    ui->lineEditPath->setToolTip(tip);
    _has_valid_dir = valid;
    updateValidation();
}

void ExportProjectDialog::updateValidation()
{
    setState(ui->lineEditPath, "error", !_has_valid_dir);
    ui->buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(_has_valid_dir && _has_valid_names && _has_valid_project_name);
}

void ExportProjectDialog::on_lineEditPath_editingFinished()
{
    const bool wasValid = _has_valid_dir;
    const QString result = resolvedDir(ui->lineEditPath->text());
    // The absolute form is stored and put back into the field; a relative "out" left there would
    // next be resolved against the stored folder and give out/out.
    if (wasValid)
        Keys::ExportProjectDir.write(result);
    updateProjectDir(result);
}

void ExportProjectDialog::updateProjectDir(const QString& path)
{
    // A changed text runs on_lineEditPath_textChanged at once, so the flag read next belongs to
    // this path. An unusable path leaves _project_dir at its former value.
    ui->lineEditPath->setText(path);
    if (_has_valid_dir)
        _project_dir = QDir(path);
    refreshAll();
}

void ExportProjectDialog::on_buttonBrowse_clicked()
{
    const QString chosen = DataPrompts::current().saveDir(
        this, QStringLiteral("Save BehaviorTree Project file"), Keys::ExportProjectDir.key);
    if (!chosen.isEmpty())
        updateProjectDir(chosen);
}

void ExportProjectDialog::on_lineEditName_editingFinished()
{
    const QString name = ui->lineEditName->text();
    if (!name.endsWith(QLatin1String(".btproj")))
        ui->lineEditName->setText(name + QStringLiteral(".btproj"));
    updateProjectFullpath();
}

void ExportProjectDialog::updateProjectFullpath()
{
    QLineEdit* field = ui->lineEditName;
    _has_valid_project_name = IsPlainFileName(field->text());
    if (!_has_valid_project_name) {
        field->setToolTip(QStringLiteral("The project name must be a file name, without folders."));
        setState(field, "warning", false);
    } else if (_has_valid_dir) {
        const QString path = _project_dir.filePath(field->text());
        field->setToolTip(path);
        setState(field, "warning", QFileInfo::exists(path));
    } else {
        field->setToolTip(QString());
        setState(field, "warning", false);
    }
    setState(field, "error", !_has_valid_project_name);
    updateValidation();
}

// Callers switch _check_name_change_flag off first, because the writes to the item signal changes
// that would sort the table and move the row.
void ExportProjectDialog::updateItemFullpath(int row)
{
    QTableWidgetItem* item = ui->tableFiles->item(row, kExportedColumn);
    if (!item)
        return;
    QString fullPath;
    if (!IsPlainFileName(item->text()))
        item->setToolTip(QStringLiteral("The exported name must be a file name, without folders."));
    else {
        if (_has_valid_dir)
            fullPath = _project_dir.filePath(item->text());
        item->setToolTip(fullPath);
    }
    // The path is empty for a bad name or an unusable directory, which counts as no existing
    // target. The result stays on the item so that updateDuplicateFileNames can colour it without
    // asking the disk.
    const bool exists = !fullPath.isEmpty() && QFileInfo::exists(fullPath);
    item->setData(kTargetExistsRole, exists);
    item->setForeground(NameBrush(item->data(kSharedNameRole).toBool(), exists));
}

void ExportProjectDialog::refreshAll()
{
    const bool reacting = _check_name_change_flag;
    _check_name_change_flag = false;
    for (int row = 0; row < ui->tableFiles->rowCount(); ++row)
        updateItemFullpath(row);
    _check_name_change_flag = reacting;
    // The project file lies in the same directory, so its state is refreshed together with the
    // rows.
    updateProjectFullpath();
}

void ExportProjectDialog::updateDuplicateFileNames()
{
    // Marking rows must not re-sort the table under the loop.
    const bool reacting = _check_name_change_flag;
    _check_name_change_flag = false;
    _has_valid_names = true;
    QTableWidget* table = ui->tableFiles;
    std::unordered_map<QString, std::vector<int>> rowsByName;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (const QTableWidgetItem* item = table->item(row, kExportedColumn))
            rowsByName[item->text()].push_back(row);
    }
    for (const auto& [name, rows] : rowsByName) {
        // A name that is not a plain file name is marked like a clash, so a single "a/b.xml" turns
        // red and blocks OK.
        const bool shared = rows.size() > 1 || !IsPlainFileName(name);
        if (shared)
            _has_valid_names = false;
        for (int row : rows) {
            QTableWidgetItem* item = table->item(row, kExportedColumn);
            item->setData(kSharedNameRole, shared);
            item->setForeground(NameBrush(shared, item->data(kTargetExistsRole).toBool()));
        }
    }
    // The former value goes back, not true: onTableDataChanged calls this with the flag off and
    // switches it on itself.
    _check_name_change_flag = reacting;
    updateValidation();
}

void ExportProjectDialog::onTableDataChanged(
    const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    if (!_check_name_change_flag)
        return;
    _check_name_change_flag = false;
    const bool textChanged
        = roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole);
    if (textChanged && topLeft.column() == kExportedColumn) {
        const int row = topLeft.row();
        QTableWidgetItem* item = ui->tableFiles->item(row, kExportedColumn);
        // setText signals again, but the flag is off; "main" becomes "main.xml" before the path
        // and the clashes are worked out.
        if (item && !item->text().endsWith(QLatin1String(".xml")))
            item->setText(item->text() + QStringLiteral(".xml"));
        updateItemFullpath(row);
        updateDuplicateFileNames();
    }
    _check_name_change_flag = true;
    // Sorting moves rows, so it waits until the row number is no longer needed.
    ui->tableFiles->sortItems(kExportedColumn, Qt::AscendingOrder);
}

bool ExportProjectDialog::addFiles(std::set<std::pair<QString, bool>> files)
{
    std::unordered_map<QString, QString> names;
    std::unordered_map<QString, bool> changed;
    bool anyChanged = false;
    // The set may hold one path with both flags. false sorts before true, so true is stored last
    // and the path gets one row marked as changed.
    for (const auto& [path, isChanged] : files) {
        names[path] = QFileInfo(path).fileName();
        changed[path] = isChanged;
        anyChanged = anyChanged || isChanged;
    }
    handleFileNameDuplicates(names);

    QTableWidget* table = ui->tableFiles;
    _check_name_change_flag = false;
    for (const auto& [path, name] : names) {
        const int row = table->rowCount();
        table->insertRow(row);
        // A path starting with a colon shows its bare name: ":/a/tree.xml" reads "tree". The full
        // path stays in kSourcePathRole, from where filesToSave takes it.
        const QString shown = path.startsWith(':') ? QFileInfo(path).baseName() : path;
        auto* source = new QTableWidgetItem(shown);
        source->setToolTip(shown);
        source->setData(kSourcePathRole, path);
        source->setFlags(source->flags() & ~Qt::ItemIsEditable);
        if (changed[path])
            source->setIcon(QIcon(QStringLiteral(":/resources/icons_svg/asterisk.svg")));
        table->setItem(row, kFileColumn, source);
        table->setItem(row, kExportedColumn, new QTableWidgetItem(name));
        updateItemFullpath(row);
    }
    _check_name_change_flag = true;
    updateDuplicateFileNames();
    table->sortItems(kExportedColumn, Qt::AscendingOrder);
    table->setCurrentCell(-1, -1);
    return anyChanged;
}

QString ExportProjectDialog::projectPath()
{
    return _project_dir.filePath(ui->lineEditName->text());
}

std::set<std::pair<QString, QString>> ExportProjectDialog::filesToSave()
{
    std::set<std::pair<QString, QString>> files;
    QTableWidget* table = ui->tableFiles;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* source = table->item(row, kFileColumn);
        const QTableWidgetItem* exported = table->item(row, kExportedColumn);
        if (source && exported)
            files.emplace(
                source->data(kSourcePathRole).toString(), _project_dir.filePath(exported->text()));
    }
    return files;
}

bool ExportProjectDialog::openAfterSave()
{
    return ui->checkBoxOpen->isChecked();
}
