/*
 * Opens ModelWizard on short XML snippets and checks which node types it offers, which ports it
 * lists and what node model it returns. The helpers reach the dialog's widgets by object name, so
 * the tests depend on those names as much as on the behaviour. Tests that only read the dialog's
 * state never show it. Those that need a result code call exec(), which blocks, so a ModalDriver
 * holding the user's steps has to exist before that call.
 */
#include "test_classes.h"

#include "modal_driver.h"
#include "widgets/model_wizard.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Searches all descendants and returns null unless both type and object name match. Most callers
// use the result at once, so the names passed in have to match those set in the dialog.
template <typename T> T* Child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(name);
}

// Collects the captions in the fixed order control, decorator, action, condition, and the expected
// lists have to follow that order.
QStringList OfferedTypes(QWidget* dialog)
{
    QStringList offered;
    for (const char* name : { "radioControl", "radioDecorator", "radioAction", "radioCondition" }) {
        auto* radio = Child<QRadioButton>(dialog, name);
        // isVisible() would be false for every button as long as the dialog itself is not shown;
        // isHidden() also works on a dialog that was only constructed.
        if (!radio->isHidden())
            offered << radio->text();
    }
    return offered;
}

// Returns the caption of the first checked radio button, or an empty string when none is checked.
QString Preselected(QWidget* dialog)
{
    for (auto* radio : dialog->findChildren<QRadioButton*>()) {
        if (radio->isChecked())
            return radio->text();
    }
    return {};
}

// Clicks the real button instead of calling accept(), so the test also covers the button's
// connection and its enabled state.
void PressOk(QWidget* dialog)
{
    auto* box = Child<QDialogButtonBox>(dialog, "buttonBox");
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

} // namespace

// The number of child elements decides the choice: none gives the leaf types, one allows a control
// or a decorator with the decorator preselected, and three leave only the control.
void TestModelWizard::typeChoicesFollowChildren_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("preselected");
    QTest::newRow("leaf") << "<Move goal=\"a\"/>" << QStringList { "Action", "Condition" }
                          << "Action";
    QTest::newRow("one child") << "<Wrap><AlwaysSuccess/></Wrap>"
                               << QStringList { "Control", "Decorator" } << "Decorator";
    QTest::newRow("three children")
        << "<Group><A/><B/><C/></Group>" << QStringList { "Control" } << "Control";
}

void TestModelWizard::typeChoicesFollowChildren()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, offered);
    QFETCH(QString, preselected);
    ModelWizard wizard(xml, nullptr);
    QCOMPARE(wizard.windowTitle(), QString("Model Importer"));
    QCOMPARE(OfferedTypes(&wizard), offered);
    QCOMPARE(Preselected(&wizard), preselected);
}

// Only threshold and target become rows, in document order; name, ID and _uid describe the node
// itself and must not show up as ports.
void TestModelWizard::attributesBecomeInputPorts()
{
    ModelWizard wizard(
        R"(<Check name="c1" ID="Check" _uid="4" threshold="2" target="{t}"/>)", nullptr);
    auto* table = Child<QTableWidget>(&wizard, "tablePorts");
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 1)->text(), QString("threshold"));
    QCOMPARE(table->item(1, 1)->text(), QString("target"));
    for (int row = 0; row < 2; ++row) {
        auto* combo = qobject_cast<QComboBox*>(table->cellWidget(row, 0));
        // Stops the test here if the cell holds no combo box, before the pointer is used.
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), QString("Input"));
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(2), QString("In/Out"));
    }
    // Port names cannot be edited in place. The direction combos are cell widgets, so this setting
    // does not lock them.
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(Preselected(&wizard), QString("Action"));
}

// An ID attribute wins over the tag, and without one the tag is the name. Blanks before the
// element or a newline after it must not change the result.
void TestModelWizard::wizardModelNameIsIdNotTag_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("name");
    QTest::newRow("type tag with ID") << R"( <Action ID="MoveBase" goal="1"/>)"
                                      << "MoveBase";
    QTest::newRow("model tag") << "<moveBase goal=\"1\"/>\n"
                               << "moveBase";
    QTest::newRow("leading blanks") << "  \n  <Decorator ID=\"Gate\"><A/></Decorator>"
                                    << "Gate";
}

void TestModelWizard::wizardModelNameIsIdNotTag()
{
    // The reader looks the node's model up by its ID; a model named after the tag would
    // bring the wizard back for the same node after the re-parse.
    QFETCH(QString, xml);
    QFETCH(QString, name);
    ModelWizard wizard(xml, nullptr);
    QCOMPARE(Child<QLabel>(&wizard, "labelNodeType")->text(), name);
    QCOMPARE(QString::fromStdString(wizard.getNodeModel()->name), name);
}

// Plays a whole session: change the type, change one port's direction, press OK, then read the
// model back.
void TestModelWizard::acceptedByUser()
{
    ModelWizard wizard(R"(<Action ID="IsClose" threshold="2" target="x"/>)", nullptr);
    ModalDriver driver({ ModalDriver::on<ModelWizard>([](ModelWizard* dialog) {
        QTest::mouseClick(Child<QRadioButton>(dialog, "radioCondition"), Qt::LeftButton);
        auto* table = Child<QTableWidget>(dialog, "tablePorts");
        // Index 1 is the output direction, as the check of ports[0] below confirms; the second row
        // keeps its default, input.
        qobject_cast<QComboBox*>(table->cellWidget(0, 0))->setCurrentIndex(1);
        PressOk(dialog);
    }) });
    QCOMPARE(wizard.exec(), int(QDialog::Accepted));
    QVERIFY(driver.finished());

    const auto model = wizard.getNodeModel();
    QCOMPARE(model->name, std::string("IsClose"));
    QCOMPARE(model->type, BT::CONDITION);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(model->num_children, (sapla::Range { 0, 0 }));
    QCOMPARE(model->options, sapla::NodeModel::Editable);
    QCOMPARE(model->ports.size(), size_t(2));
    QCOMPARE(model->ports[0].name, std::string("threshold"));
    QCOMPARE(model->ports[0].direction, BT::OUTPUT);
    // The attribute value 2 in the XML is not taken over as the port's default.
    QVERIFY(model->ports[0].default_value.empty() && model->ports[0].type_id.empty());
    QCOMPARE(model->ports[1].direction, BT::INPUT);
}

// Enum values travel as int, so the test table needs no metatype for them. 2147483647 is the
// largest 32-bit int, so a control has no practical upper limit on children.
void TestModelWizard::childRangeFollowsType_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::newRow("control") << "<G><A/></G>"
                             << "radioControl" << int(BT::CONTROL) << 1 << 2147483647;
    QTest::newRow("decorator") << "<G><A/></G>"
                               << "radioDecorator" << int(BT::DECORATOR) << 1 << 1;
    QTest::newRow("action") << "<G/>"
                            << "radioAction" << int(BT::ACTION) << 0 << 0;
}

void TestModelWizard::childRangeFollowsType()
{
    QFETCH(QString, xml);
    QFETCH(QString, radio);
    QFETCH(int, type);
    QFETCH(int, min);
    QFETCH(int, max);
    ModelWizard wizard(xml, nullptr);
    // The model is read without exec() or OK, so getNodeModel() has to follow the radio button's
    // current state.
    Child<QRadioButton>(&wizard, qPrintable(radio))->setChecked(true);
    const auto model = wizard.getNodeModel();
    QCOMPARE(int(model->type), type);
    QCOMPARE(model->num_children, (sapla::Range { min, max }));
}

// The button box has no Cancel button, so Escape and closing the window are tried as ways out, and
// both have to end exec() with Rejected.
void TestModelWizard::closingRejects()
{
    ModelWizard wizard("<Foo/>", nullptr);
    ModalDriver driver({ ModalDriver::on<ModelWizard>([](ModelWizard* dialog) {
        QVERIFY(!Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel));
        QTest::keyClick(dialog, Qt::Key_Escape);
    }) });
    QCOMPARE(wizard.exec(), int(QDialog::Rejected));
    QVERIFY(driver.finished());

    ModelWizard closed("<Foo/>", nullptr);
    ModalDriver closer(
        { ModalDriver::on<ModelWizard>([](ModelWizard* dialog) { dialog->close(); }) });
    QCOMPARE(closed.exec(), int(QDialog::Rejected));
}

// Empty text, malformed text and a lone comment hold no element to build a model from, so OK stays
// disabled and the port table stays empty.
void TestModelWizard::textWithoutElementCannotBeAccepted()
{
    for (const QString& text : { QString(""), QString("not xml <"), QString("<!-- only -->") }) {
        ModelWizard wizard(text, nullptr);
        auto* ok = Child<QDialogButtonBox>(&wizard, "buttonBox")->button(QDialogButtonBox::Ok);
        QVERIFY2(!ok->isEnabled(), qPrintable(text));
        QCOMPARE(Child<QTableWidget>(&wizard, "tablePorts")->rowCount(), 0);
    }
}
