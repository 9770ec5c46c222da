/*
 * Reads one XML node element and offers a form from which a node model is built. The constructor
 * takes the model name from the element, limits the type choices by its number of child elements
 * and adds a table row for each attribute that can be a port. getNodeModel() then reads the form
 * as it stands at the time of the call, so it should run after the user has finished. If the XML
 * gives no element, no name or ports are filled in and Ok is disabled.
 */
#include "model_wizard.h"

#include "ui_model_wizard.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidgetItem>

#include <tinyxml2.h>

namespace {

// The order is binding: getNodeModel() casts the index of the chosen entry to BT::PortDirection,
// so the entries must follow the values of that enum.
const QStringList kDirectionNames = { "Input", "Output", "In/Out" };

int CountChildElements(const tinyxml2::XMLElement* element)
{
    int count = 0;
    for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        ++count;
    return count;
}

bool IsPortAttribute(const char* name)
{
    // Of the attributes ID, name, _x and goal, just goal passes. The comparison is case-sensitive,
    // so "id" would pass as well.
    const QString key = QString::fromUtf8(name);
    return !key.startsWith('_') && key != "name" && key != "ID";
}

} // namespace

ModelWizard::ModelWizard(QString xml_text, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ModelWizard)
{
    ui->setupUi(this);

    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const QByteArray bytes = xml_text.toUtf8();
    doc.Parse(bytes.constData(), size_t(bytes.size()));
    const tinyxml2::XMLElement* element = doc.Error() ? nullptr : doc.FirstChildElement();
    if (!element) {
        // Nothing to build a model from: only closing the window is left.
        showTypeChoices(0);
        ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
        return;
    }

    // The reader names a node's model by its ID when it has one, else by its tag; anything
    // else would bring the wizard back for the same node after the re-parse.
    const char* id = element->Attribute("ID");
    ui->labelNodeType->setText(QString::fromUtf8(id ? id : element->Name()));
    showTypeChoices(CountChildElements(element));

    for (auto* attr = element->FirstAttribute(); attr; attr = attr->Next()) {
        if (IsPortAttribute(attr->Name()))
            addPortRow(QString::fromUtf8(attr->Name()));
    }
}

ModelWizard::~ModelWizard()
{
    delete ui;
}

void ModelWizard::showTypeChoices(int childCount)
{
    // No children leaves Action or Condition, one leaves Decorator or Control, and two or more
    // leave just Control. A visible choice is preselected in each case, because getNodeModel()
    // reads the buttons even when the user touches none.
    ui->radioAction->setVisible(childCount == 0);
    ui->radioCondition->setVisible(childCount == 0);
    ui->radioDecorator->setVisible(childCount == 1);
    ui->radioControl->setVisible(childCount >= 1);
    if (childCount == 0)
        ui->radioAction->setChecked(true);
    else if (childCount == 1)
        ui->radioDecorator->setChecked(true);
    else
        ui->radioControl->setChecked(true);
}

void ModelWizard::addPortRow(const QString& name)
{
    const int row = ui->tablePorts->rowCount();
    ui->tablePorts->insertRow(row);
    auto* directions = new QComboBox(ui->tablePorts);
    directions->addItems(kDirectionNames);
    directions->setCurrentIndex(0);
    // The table takes ownership of both cells. getNodeModel() finds them by these columns: the
    // direction in 0, the name in 1.
    ui->tablePorts->setCellWidget(row, 0, directions);
    ui->tablePorts->setItem(row, 1, new QTableWidgetItem(name));
}

sapla::NodeModel::Ptr ModelWizard::getNodeModel()
{
    auto model = std::make_shared<sapla::NodeModel>();
    model->name = ui->labelNodeType->text().toStdString();

    if (ui->radioAction->isChecked()) {
        model->type = BT::ACTION;
        model->num_children = { 0, 0 };
    } else if (ui->radioCondition->isChecked()) {
        model->type = BT::CONDITION;
        model->num_children = { 0, 0 };
    } else if (ui->radioControl->isChecked()) {
        model->type = BT::CONTROL;
        // The range comes from the type, not from the node that was read: a control node seen with
        // two children still gets a model that accepts one or more.
        model->num_children = { 1, sapla::Range::MAX };
    } else if (ui->radioDecorator->isChecked()) {
        model->type = BT::DECORATOR;
        model->num_children = { 1, 1 };
    }

    for (int row = 0; row < ui->tablePorts->rowCount(); ++row) {
        sapla::PortModel port;
        // A row without a name item gives an empty port name, and one without a combo box gives an
        // input port.
        const QTableWidgetItem* nameItem = ui->tablePorts->item(row, 1);
        port.name = nameItem ? nameItem->text().toStdString() : std::string();
        const auto* directions = qobject_cast<QComboBox*>(ui->tablePorts->cellWidget(row, 0));
        port.direction
            = directions ? static_cast<BT::PortDirection>(directions->currentIndex()) : BT::INPUT;
        model->ports.push_back(std::move(port));
    }
    model->setOption(sapla::NodeModel::Editable, true);
    return model;
}
