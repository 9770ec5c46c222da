/*
 * Fills a form from one node instance, keeps its ports checked while they are edited and copies
 * the form back when the dialog is accepted. The constructor decides which tabs show, builds one
 * editor per condition and, for a SubTree, one table row per port. Changes in the port table lead
 * to checkValidation, which controls OK; the other fields are taken as typed. openTab brings a
 * given part to the front and asks for focus through a queued signal. Until done calls
 * writeToInstance, the edited values live in the widgets alone.
 */
#include "graphic_node_config.h"

#include "ui_graphic_node_config.h"

#include <sapla2/bt_types.h>
#include <sapla2/validation.h>

#include <QBrush>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidgetItem>
#include <QTextCursor>

namespace {

// The tab numbers must follow the page order of the form.
constexpr int kRemapTab = 0;
constexpr int kPreTab = 1;
constexpr int kPostTab = 2;
constexpr int kNameColumn = 0;
constexpr int kValueColumn = 1;

QString Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

GraphicNodeConfig::GraphicNodeConfig(
    sapla::NodeInstance::Ptr instance, bool v3Mode, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_graphic_node_config)
    , _instance(std::move(instance))
    , _v3Mode(v3Mode)
{
    ui->setupUi(this);
    restoreGeometry(Keys::GraphicNodeConfigGeometry.read());

    QTabWidget* tabs = ui->tabWidget;
    // The condition editors are still built and filled below, so scripts the node already has go
    // back into it on Ok.
    if (_v3Mode) {
        for (int tab : { kPreTab, kPostTab }) {
            tabs->setTabVisible(tab, false);
            tabs->setTabEnabled(tab, false);
        }
    }
    tabs->setTabVisible(kRemapTab, false);
    tabs->setTabEnabled(kRemapTab, false);
    // A hidden tab must not stay the shown one.
    for (int tab = 0; tab < tabs->count() && !tabs->isTabVisible(tabs->currentIndex()); ++tab) {
        if (tabs->isTabVisible(tab))
            tabs->setCurrentIndex(tab);
    }

    const sapla::NodeModel& model = *_instance->model;
    const QString modelName = Text(model.name);
    ui->labelNodeType->setText(Text(BT::toStr(model.type)));
    ui->labelModelName->setText(modelName);
    ui->lineEditInstanceName->setText(Text(_instance->instance_name));
    // The hint shows what an empty name turns into: writeToInstance then stores the model name.
    ui->lineEditInstanceName->setPlaceholderText(modelName);

    const auto attributeText = [this](sapla::NodeAttribute attribute) {
        const auto it = _instance->attributes.find(attribute);
        return it == _instance->attributes.end() ? QString() : Text(it->second);
    };
    for (sapla::NodeAttribute attribute : sapla::PreConditions) {
        // Editors follow the order of sapla::PreConditions, which the index given to openTab
        // relies on, and the map lets writeToInstance find each by its attribute.
        _conditions_widgets[attribute] = appendToLayout(
            ui->gridLayoutPre, Text(sapla::toStr(attribute)), attributeText(attribute));
    }
    ui->gridLayoutPre->setColumnStretch(0, 0);
    ui->gridLayoutPre->setColumnStretch(1, 1);
    for (sapla::NodeAttribute attribute : sapla::PostConditions) {
        _conditions_widgets[attribute] = appendToLayout(
            ui->gridLayoutPost, Text(sapla::toStr(attribute)), attributeText(attribute));
    }
    ui->gridLayoutPost->setColumnStretch(0, 0);
    ui->gridLayoutPost->setColumnStretch(1, 1);

    if (model.type == BT::SUBTREE) {
        tabs->setTabVisible(kRemapTab, true);
        tabs->setTabEnabled(kRemapTab, true);
        tabs->setCurrentIndex(kRemapTab);
        // Settles OK and the warning for a node without ports; rows added below check again
        // through the cell signal.
        checkValidation();
        // A value list shorter than the ports (a node not built by the core) reads as empty
        // values instead of dropping the ports.
        for (size_t j = 0; j < model.ports.size(); ++j) {
            const std::string& value
                = j < _instance->port_values.size() ? _instance->port_values[j] : std::string();
            addRemapPort(model.ports[j], value);
        }
    }

    if (_instance->attributes.contains(sapla::comment))
        ui->textDescription->setPlainText(attributeText(sapla::comment));

    // Queued, so the focus moves from the event loop after openTab has returned, not in the middle
    // of the tab change.
    connect(this, &GraphicNodeConfig::textWidgetFocusRequested, this,
        &GraphicNodeConfig::focusTextWidget, Qt::QueuedConnection);
}

GraphicNodeConfig::~GraphicNodeConfig()
{
    delete ui;
}

GraphicNodeConfig::ConditionWidgets GraphicNodeConfig::appendToLayout(
    QGridLayout* layout, QString name, QString code)
{
    // Both widgets are created without a parent; adding them to the layout hands them to the
    // widget that owns it.
    auto* label = new QLabel(name);
    auto* editor = new QPlainTextEdit(code);
    editor->setMinimumHeight(50);
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit{ border: 1px solid black; }"));
    // An empty grid reports one row, so the first condition lands in row 1.
    const int row = layout->rowCount();
    layout->addWidget(label, row, 0, Qt::AlignTop);
    layout->addWidget(editor, row, 1, Qt::AlignTop);
    return { label, editor };
}

void GraphicNodeConfig::openTab(QtNodes::ClickedArea area, int index)
{
    using QtNodes::ClickedArea;
    switch (area) {
    case ClickedArea::kPreConditions:
        // These tabs are hidden in this mode, so the request is dropped and the shown tab stays.
        if (_v3Mode)
            return;
        ui->tabWidget->setCurrentWidget(ui->tabPre);
        focusCondition(ui->gridLayoutPre, index);
        break;
    case ClickedArea::kPostConditions:
        if (_v3Mode)
            return;
        ui->tabWidget->setCurrentWidget(ui->tabPost);
        focusCondition(ui->gridLayoutPost, index);
        break;
    case ClickedArea::kPortRemaps:
        ui->tabWidget->setCurrentWidget(ui->tabRemap);
        break;
    case ClickedArea::kDescription:
        ui->tabWidget->setCurrentWidget(ui->tabDescription);
        emit textWidgetFocusRequested(ui->textDescription);
        break;
    case ClickedArea::kNone:
        break;
    }
}

void GraphicNodeConfig::focusCondition(QGridLayout* layout, int index)
{
    // Grid rows start at 1: index 0 and -1 both give row 1, index 2 gives row 3.
    const int row = index < 0 ? 1 : index + 1;
    // An index past the rows (a request from elsewhere) only shows the tab.
    QLayoutItem* item = row < layout->rowCount() ? layout->itemAtPosition(row, 1) : nullptr;
    if (auto* editor = item ? qobject_cast<QPlainTextEdit*>(item->widget()) : nullptr)
        emit textWidgetFocusRequested(editor);
}

void GraphicNodeConfig::focusTextWidget(QPlainTextEdit* textEdit)
{
    textEdit->setFocus(Qt::OtherFocusReason);
    textEdit->moveCursor(QTextCursor::End);
    textEdit->ensureCursorVisible();
}

void GraphicNodeConfig::addRemapPort(const sapla::PortModel& port, const std::string& value)
{
    QTableWidget* table = ui->tablePorts;
    const int row = table->rowCount();
    table->insertRow(row);

    auto* nameItem = new QTableWidgetItem(Text(port.name));
    if (port.direction != BT::REMAP) {
        // The model's own ports keep their names.
        nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
        nameItem->setBackground(QBrush(Qt::gray, Qt::SolidPattern));
    }
    nameItem->setToolTip(QStringLiteral("Direction: ") + Text(BT::toStr(port.direction)));

    auto* valueItem = new QTableWidgetItem(Text(value));
    if (!port.default_value.empty())
        valueItem->setToolTip(QStringLiteral("Default: ") + Text(port.default_value));
    // The whole port travels with the row. writeToInstance takes it from here and replaces just
    // the name, so direction and default value survive the edit.
    valueItem->setData(PortRole, QVariant::fromValue(port));

    // Each item set here is a changed cell, which validates the table.
    table->setItem(row, kNameColumn, nameItem);
    table->setItem(row, kValueColumn, valueItem);
}

void GraphicNodeConfig::on_buttonAdd_clicked()
{
    // Pressing twice without renaming gives two equal names, which keeps OK disabled until one is
    // changed.
    addRemapPort(sapla::PortModel::createSubtreeRemap("port_name"), "{tree_port_name}");
    checkValidation();
}

void GraphicNodeConfig::on_buttonRemove_clicked()
{
    const QList<QTableWidgetItem*> selected = ui->tablePorts->selectedItems();
    if (selected.isEmpty())
        return;
    // One row goes, that of the first selected item. Nothing here looks at the direction;
    // on_tablePorts_itemSelectionChanged enables the button for REMAP rows alone, which protects
    // the model's own ports.
    ui->tablePorts->removeRow(selected.first()->row());
    // Removing a row changes no cell, so the check is called by hand; it may clear a duplicate.
    checkValidation();
}

void GraphicNodeConfig::on_tablePorts_cellChanged(int /*row*/, int /*column*/)
{
    checkValidation();
}

void GraphicNodeConfig::on_tablePorts_itemSelectionChanged()
{
    const QList<QTableWidgetItem*> selected = ui->tablePorts->selectedItems();
    bool removable = false;
    if (!selected.isEmpty()) {
        const QTableWidgetItem* value = ui->tablePorts->item(selected.first()->row(), kValueColumn);
        // The port is read from the value column even when the name cell is selected, since
        // addRemapPort stores it there alone.
        removable = value && value->data(PortRole).value<sapla::PortModel>().direction == BT::REMAP;
    }
    ui->buttonRemove->setEnabled(removable);
}

void GraphicNodeConfig::checkValidation()
{
    const QTableWidget* table = ui->tablePorts;
    QString error;
    QSet<QString> names;
    bool duplicate = false;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, kNameColumn);
        const QString name = item ? item->text() : QString();
        // The first bad name ends the loop, so its message wins over a duplicate found before. A
        // missing item counts as an empty name.
        if (const sapla::Valid valid = sapla::CheckPortName(name.toStdString()); !valid) {
            error = Text(valid.error());
            break;
        }
        if (names.contains(name))
            duplicate = true;
        names.insert(name);
    }
    // Valid names a, b, a reach this point with duplicate set and give "Invalid port name:
    // Duplicate".
    if (error.isEmpty() && duplicate)
        error = QStringLiteral("Duplicate");

    ui->labelWarning->setText(
        error.isEmpty() ? QString() : QStringLiteral("Invalid port name: ") + error);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(error.isEmpty());
}

void GraphicNodeConfig::done(int result)
{
    // accept and reject both end here, so the geometry is kept for a cancelled dialog too. The
    // node is written before QDialog::done, whose signals tell others of the result.
    Keys::GraphicNodeConfigGeometry.write(saveGeometry());
    if (result == QDialog::Accepted)
        writeToInstance();
    QDialog::done(result);
}

void GraphicNodeConfig::writeToInstance()
{
    sapla::NodeModel& model = *_instance->model;
    const QString name = ui->lineEditInstanceName->text();
    _instance->instance_name = name.isEmpty() ? model.name : name.toStdString();

    for (const auto& [attribute, widgets] : _conditions_widgets) {
        const QString code = widgets.text_code->toPlainText();
        // An empty editor removes the attribute instead of storing an empty script, mirroring
        // attributeText, which shows a missing attribute as empty.
        if (code.isEmpty())
            _instance->attributes.erase(attribute);
        else
            _instance->attributes[attribute] = code.toStdString();
    }

    if (model.type == BT::SUBTREE) {
        // The node's model object is its own, so this changes this node alone.
        model.ports.clear();
        // ports and port_values are matched by index, as the constructor reads them, so both are
        // emptied and refilled in the same loop. A skipped row adds to neither.
        _instance->port_values.clear();
        const QTableWidget* table = ui->tablePorts;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* nameItem = table->item(row, kNameColumn);
            const QTableWidgetItem* valueItem = table->item(row, kValueColumn);
            if (!nameItem || !valueItem)
                continue;
            sapla::PortModel port = valueItem->data(PortRole).value<sapla::PortModel>();
            port.name = nameItem->text().toStdString();
            model.ports.push_back(port);
            _instance->port_values.push_back(valueItem->text().toStdString());
        }
    }

    const QString description = ui->textDescription->toPlainText();
    if (description.isEmpty())
        _instance->attributes.erase(sapla::comment);
    else
        _instance->attributes[sapla::comment] = description.toStdString();
}
