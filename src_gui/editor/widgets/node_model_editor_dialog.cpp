/*
 * Turns a node model into an editable form and reads the form back into a model. Both constructors
 * fill the widgets first and finish with init(), which wires the move buttons, picks the type and
 * runs the first check. Later edits of names and ports go through checkValidation(), which
 * compares the form with the library and switches the OK button. The port table itself is the only
 * store for ports: names, defaults and descriptions are items, while a direction is a combo box
 * until setReadOnly() replaces it with text, so getModel() can read either form.
 */
#include "node_model_editor_dialog.h"

#include "ui_node_model_editor_dialog.h"

#include "sapla2/bt_types.h"
#include "sapla2/validation.h"

#include <QComboBox>
#include <QDebug>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidgetItem>

#include <set>
#include <utility>

namespace {

// The direction column normally holds a cell widget and no item, so CellText() returns an empty
// string for it until the viewer puts text there.
constexpr int kNameColumn = 0;
constexpr int kDirectionColumn = 1;
constexpr int kDefaultColumn = 2;
constexpr int kDescriptionColumn = 3;

// Not an entry of the type list: it arrives as a requested type and is then shown as the list's
// placeholder, by which getModel() recognises a SubTree.
const QString kSubTreeText = QStringLiteral("SubTree");

QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}
std::string ToStd(const QString& text)
{
    return text.toStdString();
}

// A cell that was never filled has no item and reads as empty text.
QString CellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// The direction list holds Input, Output and In/Out. A remapping port (a SubTree model's) gets
// a fourth entry of its own, so that it keeps its direction when the model comes back.
void SetDirection(QComboBox* combo, int direction)
{
    // A list index doubles as the numeric value of the direction, which is why the remapping entry
    // has to come directly after the three plain ones.
    const int remap = static_cast<int>(BT::REMAP);
    if (direction == remap && combo->count() <= remap)
        combo->addItem(QString::fromUtf8(BT::toStr(BT::REMAP)));
    // The new entry is selected before the remapping one is removed, so the removal never takes
    // away the current entry and shifts the selection.
    combo->setCurrentIndex(direction);
    if (direction != remap && combo->count() > remap)
        combo->removeItem(remap);
}

// Null for a row whose list setReadOnly() has already replaced with text.
QComboBox* DirectionList(const QTableWidget* table, int row)
{
    return qobject_cast<QComboBox*>(table->cellWidget(row, kDirectionColumn));
}

// A viewer shows the direction as text; reads it back for getModel().
BT::PortDirection DirectionFromText(const QString& text)
{
    // The order must match the values of BT::PortDirection, since the position found is cast to
    // it. Unknown or empty text becomes an input port.
    const QStringList texts { QStringLiteral("Input"), QStringLiteral("Output"),
        QStringLiteral("In/Out"), QString::fromUtf8(BT::toStr(BT::REMAP)) };
    const auto index = texts.indexOf(text);
    return index < 0 ? BT::INPUT : static_cast<BT::PortDirection>(index);
}

} // namespace

// `_editing_model` stays empty here, so no name already in the library is accepted.
NodeModelEditorDialog::NodeModelEditorDialog(
    std::shared_ptr<sapla::NodeModelLibrary> modelLibrary, QString type, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::NodeModelEditorDialog)
    , _model_library(std::move(modelLibrary))
{
    ui->setupUi(this);
    init(type);
}

NodeModelEditorDialog::NodeModelEditorDialog(std::shared_ptr<sapla::NodeModelLibrary> modelLibrary,
    QString toEdit, bool clone, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::NodeModelEditorDialog)
    , _model_library(std::move(modelLibrary))
{
    ui->setupUi(this);

    // A name that is missing and an entry that holds a null pointer are treated alike: both open
    // the empty dialog.
    sapla::NodeModel::Ptr found;
    if (_model_library) {
        const auto it = _model_library->find(ToStd(toEdit));
        if (it != _model_library->end())
            found = it->second;
    }
    if (!found) {
        init(QString());
        return;
    }
    const sapla::NodeModel& model = *found;
    ui->lineeditName->setText(toEdit);
    // A type without a text leaves `typeText` empty, and init() then keeps the type list's current
    // entry.
    const char* typeName = BT::toStr(model.type);
    const QString typeText = typeName ? QString::fromUtf8(typeName) : QString();
    for (const sapla::PortModel& port : model.ports)
        addPort(port.name, static_cast<int>(port.direction), port.default_value, port.description);

    if (clone) {
        // Tries names until one is free. With "Foo" and "Foo_copy" in the library, cloning "Foo"
        // rejects "Foo", then "Foo_copy" at counter 0, and settles on "Foo_copy_1" at counter 1.
        QString candidate = toEdit;
        for (int counter = 0; _model_library->count(ToStd(candidate)) > 0; ++counter) {
            candidate = FromStd(model.name) + QStringLiteral("_copy");
            if (counter > 0)
                candidate += QStringLiteral("_%1").arg(counter);
        }
        ui->lineeditName->setText(candidate);
    } else {
        // Must be set before init(), whose check would otherwise report the model's own name as
        // already existing. A clone leaves it empty and so may not reuse the original's name.
        _editing_model = toEdit;
        // Actions and conditions differ only in name; every other type stays what it is.
        QStringList allowed { typeText };
        if (model.type == BT::ACTION)
            allowed << QStringLiteral("Condition");
        else if (model.type == BT::CONDITION)
            allowed << QStringLiteral("Action");
        // Entries are disabled rather than removed because getModel() derives the type from the
        // entry's index.
        if (auto* entries = qobject_cast<QStandardItemModel*>(ui->comboType->model())) {
            for (int i = 0; i < entries->rowCount(); ++i) {
                QStandardItem* entry = entries->item(i);
                if (!allowed.contains(entry->text()))
                    entry->setEnabled(false);
            }
        }
    }
    init(typeText);
}

NodeModelEditorDialog::~NodeModelEditorDialog()
{
    // Written on destruction, so the geometry is kept however the dialog was closed. Deleting `ui`
    // frees only the struct of pointers; the widgets are children of the dialog and go with it.
    Keys::NodeModelEditorDialogGeometry.write(saveGeometry());
    delete ui;
}

// Runs once per dialog, as the last step of construction: a second call would connect the move
// buttons twice, and the check needs the name and ports in place.
void NodeModelEditorDialog::init(QString type)
{
    connect(ui->buttonMoveDown, &QPushButton::clicked, this, [this] { moveSelectedRow(+1); });
    connect(ui->buttonMoveUp, &QPushButton::clicked, this, [this] { moveSelectedRow(-1); });
    setWarning(QString());

    if (!type.isEmpty()) {
        if (type != kSubTreeText) {
            // Selects the entry with this text; a text the list lacks leaves the current entry
            // selected.
            ui->comboType->setCurrentText(type);
            ui->lineeditName->setFocus();
        } else {
            // A SubTree model is named after its tree; neither its type nor its ID can change.
            ui->comboType->setCurrentIndex(-1);
            // More than a label: getModel() tests this placeholder to tell a SubTree from a form
            // with no type chosen.
            ui->comboType->setPlaceholderText(kSubTreeText);
            ui->comboType->setEnabled(false);
            ui->lineeditName->setReadOnly(true);
        }
    }
    checkValidation();
    // With nothing stored yet the array is empty, and restoreGeometry() leaves the default size.
    restoreGeometry(Keys::NodeModelEditorDialogGeometry.read());
}

void NodeModelEditorDialog::setReadOnly()
{
    setWindowTitle(QStringLiteral("Node Model (not editable)"));
    ui->comboType->setEnabled(false);
    ui->lineeditName->setReadOnly(true);
    ui->lineeditName->setFocusPolicy(Qt::NoFocus);
    ui->lineeditName->clearFocus();
    ui->tablePorts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tablePorts->setFocusPolicy(Qt::NoFocus);
    ui->buttonsWidget->hide();

    // Replacing the button set also removes OK, which is why checkValidation() has to look that
    // button up on each run.
    ui->buttonBox->setStandardButtons(QDialogButtonBox::Cancel);
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Close"));

    QTableWidget* table = ui->tablePorts;
    for (int row = 0; row < table->rowCount(); ++row) {
        QComboBox* combo = DirectionList(table, row);
        if (!combo)
            continue;
        // The text is copied first because the next call deletes the list. A row without a list is
        // skipped above, so calling this method again changes nothing.
        const QString text = combo->currentText();
        table->removeCellWidget(row, kDirectionColumn); // deletes the list
        table->setItem(row, kDirectionColumn, new QTableWidgetItem(text));
    }
}

void NodeModelEditorDialog::setWarning(QString text)
{
    // Separate from `labelWarning`, which checkValidation() rewrites on each run, so a warning set
    // by the caller survives edits.
    ui->labelExclamation->setVisible(!text.isEmpty());
    ui->labelExclamation->setToolTip(text);
}

sapla::NodeModel NodeModelEditorDialog::getModel()
{
    sapla::NodeModel model;
    model.name = ToStd(ui->lineeditName->text());
    model.icon_name.clear();
    model.options = sapla::NodeModel::Editable;

    // The cases follow the order of the entries in the type list. The type also fixes the allowed
    // number of children: none for leaves, one or more for a control, exactly one for a decorator.
    switch (ui->comboType->currentIndex()) {
    case 0:
        model.type = BT::ACTION;
        model.num_children = { 0, 0 };
        break;
    case 1:
        model.type = BT::CONDITION;
        model.num_children = { 0, 0 };
        break;
    case 2:
        model.type = BT::CONTROL;
        model.num_children = { 1, sapla::Range::MAX };
        break;
    case 3:
        model.type = BT::DECORATOR;
        model.num_children = { 1, 1 };
        break;
    default:
        // Reached with index -1, when no entry is selected.
        model.type = ui->comboType->placeholderText() == kSubTreeText ? BT::SUBTREE : BT::UNDEFINED;
        model.num_children = { 0, 0 };
        break;
    }

    const QTableWidget* table = ui->tablePorts;
    for (int row = 0; row < table->rowCount(); ++row) {
        sapla::PortModel port;
        port.name = ToStd(CellText(table, row, kNameColumn));
        port.default_value = ToStd(CellText(table, row, kDefaultColumn));
        port.description = ToStd(CellText(table, row, kDescriptionColumn));
        const QComboBox* combo = DirectionList(table, row);
        // A viewer's rows have no list, so their direction is parsed from the cell text. A list
        // with nothing selected falls through to the same path, finds no text and yields an input
        // port.
        port.direction = combo && combo->currentIndex() >= 0
            ? static_cast<BT::PortDirection>(combo->currentIndex())
            : DirectionFromText(CellText(table, row, kDirectionColumn));
        model.ports.push_back(std::move(port));
    }
    return model;
}

// Appends the row without checking it; callers run checkValidation() once their rows are in.
void NodeModelEditorDialog::addPort(
    std::string name, int direction, std::string defaultValue, std::string Description)
{
    QTableWidget* table = ui->tablePorts;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, kNameColumn, new QTableWidgetItem(FromStd(name)));

    auto* combo = new QComboBox;
    combo->addItems(
        { QStringLiteral("Input"), QStringLiteral("Output"), QStringLiteral("In/Out") });
    SetDirection(combo, direction);
    table->setCellWidget(row, kDirectionColumn, combo);

    table->setItem(row, kDefaultColumn, new QTableWidgetItem(FromStd(defaultValue)));
    table->setItem(row, kDescriptionColumn, new QTableWidgetItem(FromStd(Description)));
}

// Swaps the contents of two neighbouring rows instead of moving a row. A cell widget cannot be
// taken out of the table without being deleted, so the lists stay in place and exchange their
// selections.
void NodeModelEditorDialog::moveSelectedRow(int distance)
{
    QTableWidget* table = ui->tablePorts;
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    if (selected.size() != 1)
        return;
    const int from = selected.first().row();
    const int to = from + distance;
    if (to < 0 || to >= table->rowCount())
        return;

    {
        // A move changes no name, so it needs no validation.
        const QSignalBlocker blocker(table);
        for (int column = 0; column < table->columnCount(); ++column) {
            // "Upper" is the selected row and "lower" its destination, even when the move goes up.
            QWidget* upperWidget = table->cellWidget(from, column);
            QWidget* lowerWidget = table->cellWidget(to, column);
            auto* upperList = qobject_cast<QComboBox*>(upperWidget);
            auto* lowerList = qobject_cast<QComboBox*>(lowerWidget);
            if (upperList && lowerList) {
                // Saved first because the next call overwrites it. If one row is Input and the
                // other a remapping port, SetDirection() adds the fourth entry to the first list
                // and drops it from the second.
                const int index = upperList->currentIndex();
                SetDirection(upperList, lowerList->currentIndex());
                SetDirection(lowerList, index);
            } else if (!upperWidget && !lowerWidget) {
                // Both items are taken out before either is set, because a table does not accept
                // an item that still belongs to one.
                QTableWidgetItem* upper = table->takeItem(from, column);
                QTableWidgetItem* lower = table->takeItem(to, column);
                table->setItem(from, column, lower);
                table->setItem(to, column, upper);
            } else {
                qWarning() << "col" << column << "has inconsistent values";
            }
        }
    }
    // Selecting the destination lets repeated clicks carry the same port along. It happens after
    // the blocker is gone, so the selection signal still updates the buttons.
    table->selectRow(to);
}

void NodeModelEditorDialog::checkValidation()
{
    // Yields the first problem found, in the order model name, library clash, port names,
    // duplicates; an empty string means the form is acceptable.
    const auto problem = [this]() -> QString {
        const QString name = ui->lineeditName->text();
        if (const sapla::Valid valid = sapla::CheckModelName(ToStd(name)); !valid)
            return FromStd(valid.error());
        if (name != _editing_model && _model_library && _model_library->count(ToStd(name)) > 0)
            return QStringLiteral("The model name already exists.");

        const QString prefix = QStringLiteral("Invalid port name: ");
        const QTableWidget* table = ui->tablePorts;
        std::set<QString> names;
        bool duplicate = false;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QString portName = CellText(table, row, kNameColumn);
            if (const sapla::Valid valid = sapla::CheckPortName(ToStd(portName)); !valid)
                return prefix + FromStd(valid.error());
            // The insertion stands on the left of `||` so that it runs for each row even after a
            // duplicate was found. For "a", "b", "a" the third insertion fails and sets the flag,
            // but a malformed name further down is still reported first.
            duplicate = !names.insert(portName).second || duplicate;
        }
        return duplicate ? prefix + QStringLiteral("Duplicate") : QString();
    }();

    ui->labelWarning->setText(problem);
    // A viewer has no OK button.
    if (QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(problem.isEmpty());
}

void NodeModelEditorDialog::on_buttonAdd_clicked()
{
    // Two rows added without renaming the first share this name, and the check then keeps OK
    // disabled.
    addPort("key_name", static_cast<int>(BT::INPUT), {}, {});
    checkValidation();
}

void NodeModelEditorDialog::on_buttonRemove_clicked()
{
    const QList<QTableWidgetItem*> selected = ui->tablePorts->selectedItems();
    if (!selected.isEmpty())
        ui->tablePorts->removeRow(selected.first()->row());
    // Removing a row can resolve a duplicate or a bad name, so the verdict is renewed.
    checkValidation();
}

void NodeModelEditorDialog::on_lineeditName_textEdited(const QString& /*text*/)
{
    checkValidation();
}

// Changes in a direction list do not arrive here, as it is a widget and not an item; no check
// depends on the direction.
void NodeModelEditorDialog::on_tablePorts_cellChanged(int /*row*/, int /*column*/)
{
    checkValidation();
}

void NodeModelEditorDialog::on_tablePorts_itemSelectionChanged()
{
    const QTableWidget* table = ui->tablePorts;
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    const bool any = !selected.isEmpty();
    // The -1 is never compared, since `any` is tested first. With three rows and row 2 selected,
    // up is enabled and down is not, because 2 < 2 fails.
    const int row = any ? selected.first().row() : -1;
    ui->buttonRemove->setEnabled(any);
    ui->buttonMoveUp->setEnabled(any && row > 0);
    ui->buttonMoveDown->setEnabled(any && row < table->rowCount() - 1);
}
