/*
 * Shows the include paths of one tree file as a single-column table, checks them against the disk
 * and tells its owner when the list changes. A new text in a cell takes two routes: the model's
 * signal leads to updateIncludes, which sends the whole list, and the table's signal leads to
 * checkItem, which stores its result in the item for updateButtons. Adding or removing a row
 * signals no new text, so those slots send the list themselves. Relative paths are read from the
 * folder of the tree file; for a file without a folder the widget stays disabled.
 */
#include "include_files_widget.h"

#include "data_prompts.h"
#include "save_project_dialog.h"
#include "ui_include_files_widget.h"
#include "utils/utils.h"

#include <QDir>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>

#include <algorithm>

namespace {

constexpr int kMaxTableHeight = 100;

// A never-saved tree file has no folder that its includes could be relative to.
bool IsNewFile(const QString& path)
{
    return path.startsWith(QLatin1Char(':'));
}

} // namespace

IncludeFilesWidget::IncludeFilesWidget(const QString& filepath, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::IncludeFilesWidget)
    , _parent_file_path(filepath)
{
    ui->setupUi(this);
    // Returning early leaves out the event filter and the connections, so a list set later is
    // shown but neither checked nor announced.
    if (IsNewFile(_parent_file_path)) {
        setToolTip(QStringLiteral("Please save the new file before adding includes"));
        setEnabled(false);
        return;
    }

    ui->tableWidget->installEventFilter(this);
    connect(ui->tableWidget, &QTableWidget::itemSelectionChanged, this,
        &IncludeFilesWidget::updateButtons);
    // Only a new text changes the list; the colours and tooltips of the check do not.
    connect(ui->tableWidget->model(), &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            // Placing a whole item with setItem reports an empty role list, which does not count
            // here; filling the table through setInculdes therefore sends nothing back to the
            // owner.
            if (roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole))
                updateIncludes();
        });
    // setItem reaches checkItem as well, so rows are checked while the table is filled.
    connect(ui->tableWidget, &QTableWidget::itemChanged, this, &IncludeFilesWidget::checkItem);
    adjustHeight();
}

IncludeFilesWidget::~IncludeFilesWidget()
{
    delete ui;
}

void IncludeFilesWidget::setInculdes(const QStringList& items)
{
    ui->tableWidget->setRowCount(0);
    ui->tableWidget->setColumnCount(1);
    for (const QString& path : items) {
        const int row = ui->tableWidget->rowCount();
        ui->tableWidget->insertRow(row);
        ui->tableWidget->setItem(row, 0, new QTableWidgetItem(path));
    }
    adjustHeight();
}

void IncludeFilesWidget::updateIncludes()
{
    QList<QString> includes;
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const QTableWidgetItem* item = ui->tableWidget->item(row, 0);
        // Empty rows stay in the list, so its positions match the table rows.
        includes.append(item ? item->text() : QString());
    }
    emit includesUpdated(includes);
}

QFileInfo IncludeFilesWidget::getInfo(const QString& path) const
{
    const QDir folder = QFileInfo(_parent_file_path).absoluteDir();
    // For a tree /p/main.xml the entry "sub/../a.xml" becomes /p/a.xml; an absolute entry ignores
    // the folder.
    return QFileInfo(folder.absoluteFilePath(QDir::cleanPath(path)));
}

bool IncludeFilesWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A click elsewhere ends the choice of a row; the buttons then follow the empty selection.
    if (watched == ui->tableWidget && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
        ui->tableWidget->selectionModel()->clear();
    // The event goes on to the table. Leaving by keyboard keeps the selection, so the buttons can
    // be reached with a row still chosen.
    return QWidget::eventFilter(watched, event);
}

void IncludeFilesWidget::on_toolButtonAdd_clicked()
{
    addItem();
    adjustHeight();
    updateIncludes();
}

void IncludeFilesWidget::on_toolButtonRemove_clicked()
{
    // This is -1 when no cell is current, for instance after eventFilter has cleared the selection
    // model.
    const int row = ui->tableWidget->currentRow();
    if (row < 0)
        return;
    ui->tableWidget->removeRow(row);
    adjustHeight();
    updateIncludes();
}

void IncludeFilesWidget::on_toolButtonOpen_clicked()
{
    const QList<QTableWidgetItem*> selected = ui->tableWidget->selectedItems();
    if (selected.size() == 1)
        emit openIncludeRequested(getInfo(selected.front()->text()).absoluteFilePath());
}

void IncludeFilesWidget::on_toolButtonImport_clicked()
{
    DataPrompts::CheckedFileQuestion question;
    question.caption = QStringLiteral("Select an include file");
    question.filter = QStringLiteral("Single XML (*.xml)");
    question.settingsKey = Keys::LoadFileFolder.key;
    question.checkText = QStringLiteral("Select as relative path");
    question.checkToolTip = QStringLiteral("The selected file path will be converted to relative "
                                           "path with respect to the tree file.");
    question.checked = Keys::ResolveBrowseToLocal.read();
    const auto [chosen, relative] = DataPrompts::current().openFileChecked(this, question);
    if (chosen.isEmpty())
        return;
    Keys::ResolveBrowseToLocal.write(relative);

    QString entry = chosen;
    // With the tree at /p/main.xml, /p/sub/a.xml is entered as sub/a.xml, which getInfo resolves
    // back to the same file.
    if (relative && QFileInfo(chosen).isAbsolute())
        entry = QFileInfo(_parent_file_path).absoluteDir().relativeFilePath(chosen);
    // A chosen row is replaced, and a new text sends the list by itself; otherwise the file
    // is added with its text, which sends nothing until the list is sent below.
    const QList<QTableWidgetItem*> selected = ui->tableWidget->selectedItems();
    if (!selected.isEmpty()) {
        selected.front()->setText(entry);
    } else {
        const int row = ui->tableWidget->rowCount();
        ui->tableWidget->insertRow(row);
        ui->tableWidget->setItem(row, 0, new QTableWidgetItem(entry));
    }
    adjustHeight();
    if (selected.isEmpty())
        updateIncludes();
    // The chosen path is sent as picked, since the entry may be relative.
    emit openIncludeRequested(chosen);
}

void IncludeFilesWidget::adjustHeight()
{
    const int rows = ui->tableWidget->rowCount();
    // With sections of 30 pixels, two rows give 63 and four give 123, cut to 100. Whoever changes
    // the row count must call this afterwards.
    const int height = rows * ui->tableWidget->verticalHeader()->defaultSectionSize() + 3;
    ui->tableWidget->setMaximumHeight(std::min(height, kMaxTableHeight));
}

int IncludeFilesWidget::addItem()
{
    const int row = ui->tableWidget->rowCount();
    ui->tableWidget->insertRow(row);
    ui->tableWidget->setItem(row, 0, new QTableWidgetItem());
    return row;
}

void IncludeFilesWidget::checkItem(QTableWidgetItem* item)
{
    if (!item)
        return;
    {
        // What the check writes is no edit: it must neither re-enter nor announce the list.
        const QSignalBlocker blocker(ui->tableWidget);
        // Starts as not valid, so an empty or bad path leaves Open disabled. The blocker silences
        // the table, not its model; the constructor's role test drops what the model still
        // reports.
        item->setData(ValidRole, false);
        const QString text = item->text();
        if (text.isEmpty()) {
            item->setBackground(QColor(255, 105, 55, 55));
            item->setToolTip(
                PlainTextToolTip(QStringLiteral("Enter a absolute path or relative to `%1`")
                                     .arg(_parent_file_path)));
        } else {
            const QFileInfo info = getInfo(text);
            item->setBackground(Qt::transparent);
            item->setToolTip(PlainTextToolTip(info.absoluteFilePath()));
            const bool valid
                = info.exists() && info.isFile() && info.suffix() == QLatin1String("xml");
            item->setData(ValidRole, valid);
            item->setForeground(valid ? Qt::black : Qt::red);
        }
    }
    // A chosen row that was edited may have become openable, or stopped being so.
    if (item->isSelected())
        updateButtons();
}

void IncludeFilesWidget::updateButtons()
{
    const QList<QTableWidgetItem*> selected = ui->tableWidget->selectedItems();
    // Remove takes any selection, while Open relies on the result that checkItem stored, so the
    // disk is not asked again here.
    ui->toolButtonRemove->setEnabled(!selected.isEmpty());
    ui->toolButtonOpen->setEnabled(
        !selected.isEmpty() && selected.front()->data(ValidRole).toBool());
}
