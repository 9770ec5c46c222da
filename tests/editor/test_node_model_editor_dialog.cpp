/*
 * Drives the node model editor dialog through its widgets and compares what it shows, and what
 * getModel() returns, with a small library rebuilt before each test. A test opens the dialog as a
 * new model, an edit or a clone, or makes it read-only, then wraps it in a Form that finds the
 * widgets by object name and types or clicks like a user. Tests that click or depend on focus show
 * the dialog first, because those need an exposed window. Where exec() blocks, a ModalDriver built
 * beforehand does the clicking from inside the modal loop.
 */
#include "fixtures.h"
#include "modal_driver.h"
#include "test_main.h"
#include "widgets/node_model_editor_dialog.h"

#include "sapla2/models.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>

#include <memory>

using sapla::NodeModel;
using sapla::PortModel;

namespace {

// Gives the model an icon and the Builtin option on purpose:
// getModelIsEditableWithoutIconOrPortTypes checks that neither survives the dialog. The child
// range keeps its default.
NodeModel::Ptr MakeModel(const std::string& name, BT::NodeType type, std::vector<PortModel> ports)
{
    auto model = std::make_shared<NodeModel>();
    model->name = name;
    model->type = type;
    model->ports = std::move(ports);
    model->icon_name = "icon.svg";
    model->options = NodeModel::Builtin;
    return model;
}

// Sleep and its first copy, one model of every other type, and a SubTree with a remapping port.
std::shared_ptr<sapla::NodeModelLibrary> MakeLibrary()
{
    auto library = std::make_shared<sapla::NodeModelLibrary>();
    // Keyed by the model's own name, so adding a name twice would replace the first entry and
    // lower the count of six that a later test expects.
    const auto add = [&](NodeModel::Ptr model) { (*library)[model->name] = model; };
    // The port fields are name, direction, default value, type and description. The directions run
    // Input, Output, In/Out, so in this model the row number equals the index in the direction
    // combo box, which editFillsThePorts relies on.
    add(MakeModel("Sleep", BT::ACTION,
        { { "msec", BT::INPUT, "1000", "int", "Wartezeit in ms ä" },
            { "done", BT::OUTPUT, "", "bool", "" }, { "state", BT::INOUT, "{s}", "", "shared" } }));
    // Takes the first name a clone of Sleep would get, which forces cloneProposesFreshName on to
    // the numbered names.
    add(MakeModel("Sleep_copy", BT::ACTION, {}));
    add(MakeModel("Check", BT::CONDITION, { { "value", BT::INPUT, "", "", "" } }));
    add(MakeModel("Sequence", BT::CONTROL, {}));
    add(MakeModel("Repeat", BT::DECORATOR, { { "num_cycles", BT::INPUT, "1", "", "" } }));
    add(MakeModel("Mission", BT::SUBTREE, { PortModel::createSubtreeRemap("goal") }));
    return library;
}

// Types `text` key by key; characters beyond ASCII arrive as their text, as from an input method.
void TypeText(QWidget* widget, const QString& text)
{
    // An empty text sends no key at all; callers that cleared the field beforehand are then left
    // with an empty one.
    for (const QChar ch : text) {
        if (ch.unicode() < 128) {
            QTest::keyClick(widget, ch.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

/// The dialog's widgets, found by their object names, and the moves a user makes.
struct Form
{
    // Keeps a reference to the dialog and raw pointers to its children, so a Form must not outlive
    // its dialog. A name that isn't found leaves a null pointer.
    explicit Form(NodeModelEditorDialog& dialog)
        : dialog(dialog)
        , type(dialog.findChild<QComboBox*>("comboType"))
        , name(dialog.findChild<QLineEdit*>("lineeditName"))
        , table(dialog.findChild<QTableWidget*>("tablePorts"))
        , warning(dialog.findChild<QLabel*>("labelWarning"))
        , exclamation(dialog.findChild<QLabel*>("labelExclamation"))
        , buttons(dialog.findChild<QWidget*>("buttonsWidget"))
        , add(dialog.findChild<QPushButton*>("buttonAdd"))
        , remove(dialog.findChild<QPushButton*>("buttonRemove"))
        , down(dialog.findChild<QPushButton*>("buttonMoveDown"))
        , up(dialog.findChild<QPushButton*>("buttonMoveUp"))
        , box(dialog.findChild<QDialogButtonBox*>("buttonBox"))
    {
    }

    // Null when the box has no OK button, as in view mode; okEnabled() then reports false instead
    // of dereferencing it.
    QPushButton* ok() const { return box->button(QDialogButtonBox::Ok); }
    bool okEnabled() const { return ok() && ok()->isEnabled(); }

    // Waits until the window is exposed. Callers wrap it in QVERIFY, so a window that never
    // appears ends the test there and not at some later click.
    bool show()
    {
        dialog.show();
        return QTest::qWaitForWindowExposed(&dialog);
    }

    // Goes through key events because setText() would also change a read-only field and would not
    // count as an edit by the user.
    void typeName(const QString& text)
    {
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        TypeText(name, text);
    }

    // Opens the cell's editor as a double click would, types and commits with Return.
    bool typeInCell(int row, int column, const QString& text)
    {
        QTableWidgetItem* item = table->item(row, column);
        if (!item)
            return false;
        // Makes the cell current before its editor opens, as a real double click would.
        table->setCurrentItem(item);
        table->editItem(item);
        QLineEdit* editor = nullptr;
        // A closed editor is hidden at once but deleted later from the event loop, so an old one
        // can still be among the children. Checking visibility picks the one just opened.
        for (auto* candidate : table->viewport()->findChildren<QLineEdit*>())
            if (candidate->isVisible())
                editor = candidate;
        if (!editor)
            return false;
        // The editor opens with the cell's old text, which must go before typing; for an empty
        // `text` this clearing is the whole edit.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        TypeText(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits from the event loop.
        return QTest::qWaitFor([&] { return item->text() == text && !editor->isVisible(); }, 2000);
    }

    void clickRow(int row)
    {
        // Item views take mouse events on their viewport, and visualItemRect() answers in viewport
        // coordinates, so the centre can be used as it is. The row must have an item in its first
        // column.
        const QRect cell = table->visualItemRect(table->item(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    QComboBox* direction(int row) const
    {
        // Null if the row has no widget in the direction column or the widget isn't a combo box;
        // view mode uses plain text there.
        return qobject_cast<QComboBox*>(table->cellWidget(row, 1));
    }

    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = table->item(row, column);
        // The marker keeps a cell without an item apart from one with empty text, so comparing
        // with "" can't pass by accident.
        return item ? item->text() : QStringLiteral("<none>");
    }

    int selectedRow() const
    {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        // Returns -1 for no selection and also for several rows, so a comparison with a row number
        // proves that exactly one is selected.
        return rows.size() == 1 ? rows.first().row() : -1;
    }

    QStringList enabledTypes() const
    {
        QStringList texts;
        // Single entries can be disabled while the combo box itself is enabled, and that state
        // lives in its item model. With another kind of model the loop is skipped and the list
        // comes back empty.
        auto* entries = qobject_cast<QStandardItemModel*>(type->model());
        for (int i = 0; entries && i < entries->rowCount(); ++i)
            if (entries->item(i)->isEnabled())
                texts << entries->item(i)->text();
        return texts;
    }

    NodeModelEditorDialog& dialog;
    QComboBox* type;
    QLineEdit* name;
    QTableWidget* table;
    QLabel* warning;
    QLabel* exclamation;
    QWidget* buttons;
    QPushButton* add;
    QPushButton* remove;
    QPushButton* down;
    QPushButton* up;
    QDialogButtonBox* box;
};

// In the order of the combo box, so the position here is also the expected index. SubTree is
// absent because the dialog shows it as a placeholder, not as an entry.
const QStringList kAllTypes { "Action", "Condition", "Control", "Decorator" };
const QString kBadPort = QStringLiteral("Invalid port name: ");

} // namespace

/// The node-model editor in its four modes, driven through its widgets.
class TestNodeModelEditorDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void formAtStart();
    void newModelFromAddButton();
    // Qt Test calls the function with the _data suffix first and then runs the test of the same
    // name once per row, with init() before each run.
    void newModelOfType_data();
    void newModelOfType();
    void validationMessages_data();
    void validationMessages();
    void portCellEditsRevalidate();
    void editKeepsItsOwnName();
    void editEnablesOnlyCompatibleTypes_data();
    void editEnablesOnlyCompatibleTypes();
    void editFillsThePorts();
    void subTreeModelKeepsTypeAndName_data();
    void subTreeModelKeepsTypeAndName();
    void cloneProposesFreshName_data();
    void cloneProposesFreshName();
    void missingModelOpensEmpty_data();
    void missingModelOpensEmpty();
    void selectionDrivesPortButtons();
    void moveCarriesTheWholeRow();
    void removeDropsTheSelectedRow();
    void remappingPortMovesWithItsRow();
    void getModelTypeAndChildren_data();
    void getModelTypeAndChildren();
    void getModelIsEditableWithoutIconOrPortTypes();
    void setWarningShowsTheIcon();
    void okAcceptsOnlyValidInput();
    void viewModeCanOnlyClose();
    void geometryIsRemembered();
    void screenshot();

private:
    // Shared with the dialogs of a test and replaced by init(), so models a test adds don't reach
    // the next one.
    std::shared_ptr<sapla::NodeModelLibrary> _library;
};

void TestNodeModelEditorDialog::init()
{
    _library = MakeLibrary();
    // A geometry stored by an earlier test would otherwise be restored and break the start size of
    // 634 x 280 that formAtStart expects.
    Keys::NodeModelEditorDialogGeometry.remove();
}

void TestNodeModelEditorDialog::formAtStart()
{
    // With three arguments the constructor opens a new model and the string is its type; with
    // four, the string names a library model and the flag says whether to clone it.
    NodeModelEditorDialog dialog(_library, QString(), nullptr);
    Form form(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Node Model Editor"));
    QCOMPARE(dialog.size(), QSize(634, 280));
    QCOMPARE(form.type->count(), 4);
    for (int i = 0; i < kAllTypes.size(); ++i)
        QCOMPARE(form.type->itemText(i), kAllTypes[i]);
    QCOMPARE(form.name->placeholderText(), QStringLiteral("Name"));
    QCOMPARE(form.table->columnCount(), 4);
    const QStringList headers { "Port Name", "Direction", "Default Value", "Description" };
    for (int c = 0; c < 4; ++c)
        QCOMPARE(form.table->horizontalHeaderItem(c)->text(), headers[c]);
    // The dialog is never shown in this test, so isVisible() would be false for all its widgets.
    // isVisibleTo() tells whether the widget would appear together with the dialog.
    QVERIFY(!form.table->verticalHeader()->isVisibleTo(&dialog));
    QCOMPARE(form.table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(form.table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(form.add->toolTip(),
        QStringLiteral("<html><head/><body><p>Add a new port</p></body></html>"));
    QCOMPARE(form.remove->toolTip(),
        QStringLiteral("<html><head/><body><p>Remove the selected port</p></body></html>"));
    for (QPushButton* button : { form.add, form.remove, form.down, form.up }) {
        QVERIFY(button->text().isEmpty());
        QVERIFY(!button->icon().pixmap(22, 22).isNull()); // the icon resource is there
        // Push buttons in a dialog are auto-default unless told otherwise, and then Return could
        // press one of these instead of OK.
        QVERIFY(!button->autoDefault());
    }
    QVERIFY(form.add->isEnabled());
    QVERIFY(!form.remove->isEnabled() && !form.down->isEnabled() && !form.up->isEnabled());
    QVERIFY(!form.exclamation->pixmap().isNull());
    QCOMPARE(form.box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

void TestNodeModelEditorDialog::newModelFromAddButton()
{
    NodeModelEditorDialog dialog(_library, QString(), nullptr);
    Form form(dialog);
    QCOMPARE(form.type->currentText(), QStringLiteral("Action"));
    QVERIFY(form.type->isEnabled());
    QCOMPARE(form.enabledTypes(), kAllTypes);
    QVERIFY(form.name->text().isEmpty());
    QVERIFY(!form.name->isReadOnly());
    QCOMPARE(form.warning->text(), QStringLiteral("Model name can not be empty"));
    QVERIFY(!form.okEnabled());
    // The two indicators are independent: the label carries validation messages, while the
    // exclamation mark belongs to setWarning() and stays hidden although the name is invalid.
    QVERIFY(!form.exclamation->isVisibleTo(&dialog));
    QCOMPARE(form.table->rowCount(), 0);

    // A valid name is all a new model needs; the empty port table does not hold OK back.
    form.typeName("Walk");
    QVERIFY(form.warning->text().isEmpty());
    QVERIFY(form.okEnabled());
}

void TestNodeModelEditorDialog::newModelOfType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("index");
    for (int i = 0; i < kAllTypes.size(); ++i)
        QTest::newRow(qPrintable(kAllTypes[i])) << kAllTypes[i] << i;
}

void TestNodeModelEditorDialog::newModelOfType()
{
    QFETCH(QString, type);
    QFETCH(int, index);
    NodeModelEditorDialog dialog(_library, type, nullptr);
    Form form(dialog);
    QCOMPARE(form.type->currentIndex(), index);
    QCOMPARE(form.enabledTypes(), kAllTypes);
    QVERIFY(form.show());
    // Focus arrives with window activation, some time after the window is exposed, so the check is
    // repeated until it holds or times out.
    QTRY_COMPARE(QApplication::focusWidget(), form.name);
}

// An empty message stands for valid input, and the test then expects OK to be enabled. When
// several things are wrong, the rows also fix which message wins: the model name comes before the
// ports, and a badly formed port name before a duplicate.
void TestNodeModelEditorDialog::validationMessages_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("message");
    const QString reserved
        = QStringLiteral("Reserved value: the words \"name\" and \"ID\" should not be used.");
    QTest::newRow("empty id") << "" << QStringList() << "Model name can not be empty";
    QTest::newRow("Root") << "Root" << QStringList() << "The name 'Root' is forbidden";
    QTest::newRow("space in id") << "My Walk" << QStringList()
                                 << "Invalid model name: use only letters, digits and underscores.";
    // The field has to accept the letter for this row to work; it is the validation afterwards
    // that refuses it.
    QTest::newRow("umlaut in id")
        << "Wärme" << QStringList()
        << "Invalid model name: use only letters, digits and underscores.";
    QTest::newRow("id of another model")
        << "Sequence" << QStringList() << "The model name already exists.";
    // Both the name and the port are empty here, and the message is the one for the name.
    QTest::newRow("id check comes before ports")
        << "" << QStringList { "" } << "Model name can not be empty";
    QTest::newRow("empty port") << "Walk" << QStringList { "" } << kBadPort + "Can not be empty.";
    QTest::newRow("port ID") << "Walk" << QStringList { "ID" } << kBadPort + reserved;
    QTest::newRow("port name") << "Walk" << QStringList { "name" } << kBadPort + reserved;
    // A leading underscore alone is no fault, as "_b" in the last row shows; this particular name
    // is reserved.
    QTest::newRow("port attribute key")
        << "Walk" << QStringList { "_skipIf" } << kBadPort + reserved;
    QTest::newRow("port with space") << "Walk" << QStringList { "max speed" }
                                     << kBadPort + "Use only letters, digits and underscore.";
    QTest::newRow("port starting with digit")
        << "Walk" << QStringList { "2speed" } << kBadPort + "Must not start with digits.";
    // The equal names are not neighbours, so comparing adjacent rows would miss them.
    QTest::newRow("duplicate ports")
        << "Walk" << QStringList { "speed", "goal", "speed" } << kBadPort + "Duplicate";
    // Going row by row and stopping at the first fault would report the duplicate in the second
    // row. The expected message is about "2x" in the third, so the form of all names is checked
    // before duplicates are.
    QTest::newRow("bad name wins over an earlier duplicate")
        << "Walk" << QStringList { "speed", "speed", "2x" }
        << kBadPort + "Must not start with digits.";
    QTest::newRow("names differing in case are no duplicate")
        << "Walk" << QStringList { "speed", "Speed" } << "";
    QTest::newRow("no ports") << "Walk" << QStringList() << "";
    // Model names are compared by case too: "sleep" is free although the library has "Sleep".
    QTest::newRow("lower-case id of a model") << "sleep" << QStringList { "a_1", "_b" } << "";
}

void TestNodeModelEditorDialog::validationMessages()
{
    QFETCH(QString, id);
    QFETCH(QStringList, ports);
    QFETCH(QString, message);
    NodeModelEditorDialog dialog(_library, QStringLiteral("Action"), nullptr);
    Form form(dialog);
    QVERIFY(form.show());
    form.typeName(id);
    // Each new row is renamed before the next is added. Two rows still called "key_name" would
    // count as duplicates, and the check of the default name also confirms that the new row went
    // to the end.
    for (int row = 0; row < ports.size(); ++row) {
        QTest::mouseClick(form.add, Qt::LeftButton);
        QCOMPARE(form.cell(row, 0), QStringLiteral("key_name"));
        QVERIFY(form.typeInCell(row, 0, ports[row]));
    }
    // Read once, after the last edit, so messages that came up in between don't matter.
    QCOMPARE(form.warning->text(), message);
    QCOMPARE(form.okEnabled(), message.isEmpty());
}

void TestNodeModelEditorDialog::portCellEditsRevalidate()
{
    NodeModelEditorDialog dialog(_library, QStringLiteral("Action"), nullptr);
    Form form(dialog);
    QVERIFY(form.show());
    form.typeName("Walk");
    QTest::mouseClick(form.add, Qt::LeftButton);
    QVERIFY(form.okEnabled());
    // Both rows now carry the default "key_name", so adding a second port without renaming the
    // first is enough to block OK.
    QTest::mouseClick(form.add, Qt::LeftButton);
    QCOMPARE(form.warning->text(), kBadPort + "Duplicate");
    QVERIFY(!form.okEnabled());
    QVERIFY(form.typeInCell(1, 0, "goal"));
    QVERIFY(form.warning->text().isEmpty());
    QVERIFY(form.okEnabled());

    // Defaults, descriptions and directions are free.
    QVERIFY(form.typeInCell(0, 2, "{not closed"));
    QVERIFY(form.typeInCell(0, 3, "name ID Root"));
    // Index 2 is In/Out, which getModel() has to return as INOUT for the second port.
    form.direction(1)->setCurrentIndex(2);
    QVERIFY(form.okEnabled());
    const NodeModel model = dialog.getModel();
    QCOMPARE(model.ports[0].default_value, std::string("{not closed"));
    QCOMPARE(model.ports[0].description, std::string("name ID Root"));
    QCOMPARE(model.ports[1].name, std::string("goal"));
    QCOMPARE(model.ports[1].direction, BT::INOUT);
}

// The name check must leave out the model being edited, or an unchanged Sleep would clash with its
// own library entry. Another model's name is still refused, and returning to the old name after a
// refused one is accepted.
void TestNodeModelEditorDialog::editKeepsItsOwnName()
{
    NodeModelEditorDialog dialog(_library, QStringLiteral("Sleep"), false, nullptr);
    Form form(dialog);
    QCOMPARE(form.name->text(), QStringLiteral("Sleep"));
    QVERIFY(form.warning->text().isEmpty());
    QVERIFY(form.okEnabled());

    form.typeName("Check");
    QCOMPARE(form.warning->text(), QStringLiteral("The model name already exists."));
    QVERIFY(!form.okEnabled());
    form.typeName("Sleep");
    QVERIFY(form.warning->text().isEmpty());
    QVERIFY(form.okEnabled());
    form.typeName("Nap");
    QVERIFY(form.okEnabled());
    QCOMPARE(dialog.getModel().name, std::string("Nap"));
}

// An existing model may change type only within a compatible group. Action and Condition, both
// with a child range of 0 to 0, can be swapped; Control and Decorator allow nothing but
// themselves.
void TestNodeModelEditorDialog::editEnablesOnlyCompatibleTypes_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("action") << "Sleep"
                            << "Action" << QStringList { "Action", "Condition" };
    QTest::newRow("condition") << "Check"
                               << "Condition" << QStringList { "Action", "Condition" };
    QTest::newRow("control") << "Sequence"
                             << "Control" << QStringList { "Control" };
    QTest::newRow("decorator") << "Repeat"
                               << "Decorator" << QStringList { "Decorator" };
}

void TestNodeModelEditorDialog::editEnablesOnlyCompatibleTypes()
{
    QFETCH(QString, model);
    QFETCH(QString, type);
    QFETCH(QStringList, enabled);
    NodeModelEditorDialog dialog(_library, model, false, nullptr);
    Form form(dialog);
    QCOMPARE(form.type->currentText(), type);
    // The box stays enabled even where a single type is left to choose; the restriction sits on
    // its entries.
    QVERIFY(form.type->isEnabled());
    QCOMPARE(form.enabledTypes(), enabled);
    QVERIFY(form.show());
    QTRY_COMPARE(QApplication::focusWidget(), form.name);
}

void TestNodeModelEditorDialog::editFillsThePorts()
{
    NodeModelEditorDialog dialog(_library, QStringLiteral("Sleep"), false, nullptr);
    Form form(dialog);
    QCOMPARE(form.table->rowCount(), 3);
    QCOMPARE(form.cell(0, 0), QStringLiteral("msec"));
    QCOMPARE(form.cell(0, 2), QStringLiteral("1000"));
    QCOMPARE(form.cell(0, 3), QString::fromUtf8("Wartezeit in ms ä"));
    QCOMPARE(form.cell(2, 2), QStringLiteral("{s}"));
    const QStringList directions { "Input", "Output", "In/Out" };
    for (int row = 0; row < 3; ++row) {
        QVERIFY(form.direction(row));
        QCOMPARE(form.direction(row)->count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(form.direction(row)->itemText(i), directions[i]);
        // Sleep's ports are Input, Output and In/Out from top to bottom, so row 0 must show index
        // 0, row 1 index 1 and row 2 index 2.
        QCOMPARE(form.direction(row)->currentIndex(), row);
    }

    // Reads the untouched form back, which shows that opening the dialog and taking its model
    // loses none of these fields.
    const NodeModel model = dialog.getModel();
    QCOMPARE(model.ports.size(), std::size_t(3));
    QCOMPARE(model.ports[0].name, std::string("msec"));
    QCOMPARE(model.ports[0].default_value, std::string("1000"));
    QCOMPARE(model.ports[0].description, std::string("Wartezeit in ms ä"));
    QCOMPARE(model.ports[0].direction, BT::INPUT);
    QCOMPARE(model.ports[1].direction, BT::OUTPUT);
    QCOMPARE(model.ports[2].direction, BT::INOUT);
}

// The expected name is the sole difference between the rows: a clone gets a fresh one, but it is
// as fixed as the name of an edited SubTree.
void TestNodeModelEditorDialog::subTreeModelKeepsTypeAndName_data()
{
    QTest::addColumn<bool>("clone");
    QTest::addColumn<QString>("id");
    QTest::newRow("edit") << false << "Mission";
    QTest::newRow("clone") << true << "Mission_copy";
}

void TestNodeModelEditorDialog::subTreeModelKeepsTypeAndName()
{
    QFETCH(bool, clone);
    QFETCH(QString, id);
    NodeModelEditorDialog dialog(_library, QStringLiteral("Mission"), clone, nullptr);
    Form form(dialog);
    // With no current entry the box shows its placeholder, so SubTree can be displayed without
    // being offered for other models.
    QCOMPARE(form.type->currentIndex(), -1);
    QCOMPARE(form.type->placeholderText(), QStringLiteral("SubTree"));
    QVERIFY(!form.type->isEnabled());
    QVERIFY(form.name->isReadOnly());
    QCOMPARE(form.name->text(), id);
    // Keys sent straight to the field must leave it unchanged, which tests the behaviour behind
    // the read-only flag.
    QTest::keyClicks(form.name, "X");
    QCOMPARE(form.name->text(), id);
    QVERIFY(form.okEnabled());

    // The remapping port keeps its direction through the dialog.
    QCOMPARE(form.direction(0)->currentText(), QStringLiteral("Remapping"));
    const NodeModel model = dialog.getModel();
    QCOMPARE(model.name, id.toStdString());
    // The combo box has no entry for this type, so the result can't come from its current index.
    QCOMPARE(model.type, BT::SUBTREE);
    QCOMPARE(model.num_children, (sapla::Range { 0, 0 }));
    QCOMPARE(model.ports.size(), std::size_t(1));
    QCOMPARE(model.ports[0].name, std::string("goal"));
    QCOMPARE(model.ports[0].direction, BT::REMAP);
}

// The first free name wins, tried in the order _copy, _copy_1, _copy_2. The library already has
// Sleep_copy, so with Sleep_copy_2 taken as well, a clone of Sleep gets Sleep_copy_1: the gap is
// filled, not skipped.
void TestNodeModelEditorDialog::cloneProposesFreshName_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("first copy") << "Check" << QStringList() << "Check_copy";
    QTest::newRow("copy exists") << "Sleep" << QStringList() << "Sleep_copy_1";
    QTest::newRow("two copies exist")
        << "Sleep" << QStringList { "Sleep_copy_1" } << "Sleep_copy_2";
    QTest::newRow("gap is used") << "Sleep" << QStringList { "Sleep_copy_2" } << "Sleep_copy_1";
}

void TestNodeModelEditorDialog::cloneProposesFreshName()
{
    QFETCH(QString, model);
    QFETCH(QStringList, taken);
    QFETCH(QString, proposed);
    // Has to happen before the dialog is built, since the proposed name is expected as soon as it
    // opens.
    for (const QString& name : taken)
        (*_library)[name.toStdString()] = MakeModel(name.toStdString(), BT::ACTION, {});
    const NodeModel::Ptr original = (*_library)[model.toStdString()];

    NodeModelEditorDialog dialog(_library, model, true, nullptr);
    Form form(dialog);
    QCOMPARE(form.name->text(), proposed);
    // A clone is free to take any of the four types, unlike an edited model, which is held to the
    // compatible ones.
    QCOMPARE(form.enabledTypes(), kAllTypes);
    QCOMPARE(form.type->currentText(), QString::fromUtf8(BT::toStr(original->type)));
    QVERIFY(form.okEnabled());
    QCOMPARE(form.table->rowCount(), int(original->ports.size()));
    QCOMPARE(dialog.getModel().ports.size(), original->ports.size());

    // A clone does not own the original's name.
    form.typeName(model);
    QCOMPARE(form.warning->text(), QStringLiteral("The model name already exists."));
    QVERIFY(!form.okEnabled());
}

// A name the library doesn't know must give the same empty form as a new Action, whether editing
// or cloning was asked for.
void TestNodeModelEditorDialog::missingModelOpensEmpty_data()
{
    QTest::addColumn<bool>("clone");
    QTest::newRow("edit") << false;
    QTest::newRow("clone") << true;
}

void TestNodeModelEditorDialog::missingModelOpensEmpty()
{
    QFETCH(bool, clone);
    NodeModelEditorDialog dialog(_library, QStringLiteral("Nowhere"), clone, nullptr);
    Form form(dialog);
    QCOMPARE(form.type->currentText(), QStringLiteral("Action"));
    QCOMPARE(form.enabledTypes(), kAllTypes);
    QVERIFY(form.name->text().isEmpty());
    QVERIFY(!form.name->isReadOnly());
    QCOMPARE(form.table->rowCount(), 0);
    QCOMPARE(form.warning->text(), QStringLiteral("Model name can not be empty"));
    QVERIFY(!form.okEnabled());
    // The name asked for isn't filled in, but it can be typed, as no model in the library has it.
    form.typeName("Nowhere");
    QVERIFY(form.okEnabled());
}

// Remove needs a selected row, up a row above it and down a row below it. Sleep's three ports give
// one case each: row 0 can't go up, row 1 can go both ways and row 2 can't go down.
void TestNodeModelEditorDialog::selectionDrivesPortButtons()
{
    NodeModelEditorDialog dialog(_library, QStringLiteral("Sleep"), false, nullptr);
    Form form(dialog);
    QVERIFY(form.show());
    QVERIFY(!form.remove->isEnabled() && !form.up->isEnabled() && !form.down->isEnabled());

    form.clickRow(0);
    QCOMPARE(form.selectedRow(), 0);
    QVERIFY(form.remove->isEnabled());
    QVERIFY(!form.up->isEnabled());
    QVERIFY(form.down->isEnabled());
    form.clickRow(1);
    QVERIFY(form.remove->isEnabled() && form.up->isEnabled() && form.down->isEnabled());
    form.clickRow(2);
    QVERIFY(form.remove->isEnabled());
    QVERIFY(form.up->isEnabled());
    QVERIFY(!form.down->isEnabled());

    // Losing the selection has to disable the buttons again, not just leave them in the state of
    // the last row.
    form.table->clearSelection();
    QVERIFY(!form.remove->isEnabled() && !form.up->isEnabled() && !form.down->isEnabled());
}

// Follows msec through the table. From msec, done, state the first move down gives done, msec,
// state and the second done, state, msec; two moves up then restore the start. The direction sits
// in a cell widget and not in an item, so it is checked separately from the texts.
void TestNodeModelEditorDialog::moveCarriesTheWholeRow()
{
    NodeModelEditorDialog dialog(_library, QStringLiteral("Sleep"), false, nullptr);
    Form form(dialog);
    QVERIFY(form.show());
    form.clickRow(0);
    QTest::mouseClick(form.down, Qt::LeftButton);
    QCOMPARE(form.cell(0, 0), QStringLiteral("done"));
    QCOMPARE(form.direction(0)->currentText(), QStringLiteral("Output"));
    QCOMPARE(form.cell(1, 0), QStringLiteral("msec"));
    QCOMPARE(form.direction(1)->currentText(), QStringLiteral("Input"));
    QCOMPARE(form.cell(1, 2), QStringLiteral("1000"));
    QCOMPARE(form.cell(1, 3), QString::fromUtf8("Wartezeit in ms ä"));
    // The moved row stays selected, so repeated clicks keep moving it.
    QCOMPARE(form.selectedRow(), 1);
    QTest::mouseClick(form.down, Qt::LeftButton);
    QCOMPARE(form.cell(2, 0), QStringLiteral("msec"));
    QCOMPARE(form.selectedRow(), 2);
    // The button states must follow the moved row: at the bottom there is nothing left to move
    // below.
    QVERIFY(!form.down->isEnabled());
    QVERIFY(form.up->isEnabled());

    // No click on the row in between; the move acts on the selection the previous one left behind.
    QTest::mouseClick(form.up, Qt::LeftButton);
    QCOMPARE(form.selectedRow(), 1);

    // done, msec, state: every field went along with its row.
    const NodeModel model = dialog.getModel();
    QCOMPARE(model.ports.size(), std::size_t(3));
    QCOMPARE(model.ports[0].name, std::string("done"));
    QCOMPARE(model.ports[0].direction, BT::OUTPUT);
    QCOMPARE(model.ports[1].name, std::string("msec"));
    QCOMPARE(model.ports[1].direction, BT::INPUT);
    QCOMPARE(model.ports[1].default_value, std::string("1000"));
    QCOMPARE(model.ports[2].name, std::string("state"));
    QCOMPARE(model.ports[2].direction, BT::INOUT);
    QCOMPARE(model.ports[2].default_value, std::string("{s}"));
    QCOMPARE(model.ports[2].description, std::string("shared"));

    QTest::mouseClick(form.up, Qt::LeftButton);
    QCOMPARE(form.cell(0, 0), QStringLiteral("msec"));
    QVERIFY(!form.up->isEnabled());
    QVERIFY(form.down->isEnabled());
}

// Removing a port has to run the validation again, since it can resolve a duplicate without any
// cell being edited.
void TestNodeModelEditorDialog::removeDropsTheSelectedRow()
{
    NodeModelEditorDialog dialog(_library, QStringLiteral("Action"), nullptr);
    Form form(dialog);
    QVERIFY(form.show());
    form.typeName("Walk");
    QTest::mouseClick(form.add, Qt::LeftButton);
    QTest::mouseClick(form.add, Qt::LeftButton);
    QVERIFY(form.typeInCell(0, 0, "speed"));
    // The second row is still called "key_name", so this third one repeats it, and taking it away
    // again must clear the message.
    QTest::mouseClick(form.add, Qt::LeftButton);
    QCOMPARE(form.warning->text(), kBadPort + "Duplicate");

    form.clickRow(2);
    QTest::mouseClick(form.remove, Qt::LeftButton);
    QCOMPARE(form.table->rowCount(), 2);
    QCOMPARE(form.cell(0, 0), QStringLiteral("speed"));
    QCOMPARE(form.cell(1, 0), QStringLiteral("key_name"));
    QVERIFY(form.warning->text().isEmpty());
    QVERIFY(form.okEnabled());

    // Removes the top row this time, so the remaining one has to move up to row 0.
    form.clickRow(0);
    QTest::mouseClick(form.remove, Qt::LeftButton);
    QCOMPARE(form.table->rowCount(), 1);
    QCOMPARE(form.cell(0, 0), QStringLiteral("key_name"));
}

// A remapping port has a fourth direction entry that ordinary ports don't get. When rows move, the
// set of entries must go along with the current choice, or Remapping would be lost or offered to
// the wrong port.
void TestNodeModelEditorDialog::remappingPortMovesWithItsRow()
{
    (*_library)["Patrol"] = MakeModel("Patrol", BT::SUBTREE,
        { PortModel::createSubtreeRemap("route"), { "speed", BT::OUTPUT, "2", "", "" } });
    NodeModelEditorDialog dialog(_library, QStringLiteral("Patrol"), false, nullptr);
    Form form(dialog);
    QVERIFY(form.show());
    QCOMPARE(form.direction(0)->count(), 4);
    QCOMPARE(form.direction(1)->count(), 3);
    form.clickRow(0);
    QTest::mouseClick(form.down, Qt::LeftButton);
    QCOMPARE(form.cell(0, 0), QStringLiteral("speed"));
    QCOMPARE(form.direction(0)->currentText(), QStringLiteral("Output"));
    // Still three entries: the ordinary port did not inherit the longer list from the row it moved
    // into.
    QCOMPARE(form.direction(0)->count(), 3);
    QCOMPARE(form.cell(1, 0), QStringLiteral("route"));
    QCOMPARE(form.direction(1)->currentText(), QStringLiteral("Remapping"));

    const NodeModel model = dialog.getModel();
    QCOMPARE(model.ports[0].direction, BT::OUTPUT);
    QCOMPARE(model.ports[1].direction, BT::REMAP);
}

// The child range follows from the type alone. Leaves have 0 to 0, a decorator exactly one child
// and a control at least one, with the largest 32-bit int as its upper end.
void TestNodeModelEditorDialog::getModelTypeAndChildren_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("nodeType");
    QTest::addColumn<int>("minChildren");
    QTest::addColumn<int>("maxChildren");
    QTest::newRow("action") << "Action" << int(BT::ACTION) << 0 << 0;
    QTest::newRow("condition") << "Condition" << int(BT::CONDITION) << 0 << 0;
    QTest::newRow("control") << "Control" << int(BT::CONTROL) << 1 << 2147483647;
    QTest::newRow("decorator") << "Decorator" << int(BT::DECORATOR) << 1 << 1;
}

void TestNodeModelEditorDialog::getModelTypeAndChildren()
{
    QFETCH(QString, type);
    QFETCH(int, nodeType);
    QFETCH(int, minChildren);
    QFETCH(int, maxChildren);
    // Picked in the list by the user after the dialog opened on Action.
    NodeModelEditorDialog dialog(_library, QString(), nullptr);
    Form form(dialog);
    // Changes the type after the dialog was built, so the range must come from the current choice
    // and not from the type it opened with.
    form.type->setCurrentIndex(form.type->findText(type));
    form.typeName("Walk");
    const NodeModel model = dialog.getModel();
    QCOMPARE(model.name, std::string("Walk"));
    QCOMPARE(int(model.type), nodeType);
    QCOMPARE(model.num_children.min, minChildren);
    QCOMPARE(model.num_children.max, maxChildren);
    QVERIFY(model.ports.empty());
}

// getModel() builds its result from the form, so fields without a widget don't carry over. The
// comparison with the library at the end shows that the result is a separate object.
void TestNodeModelEditorDialog::getModelIsEditableWithoutIconOrPortTypes()
{
    // The library's model is built-in with an icon and typed ports; the result has none of it.
    NodeModelEditorDialog dialog(_library, QStringLiteral("Sleep"), false, nullptr);
    Form form(dialog);
    // Index 1 is Condition, which an edited Action may switch to.
    form.type->setCurrentIndex(1);
    const NodeModel model = dialog.getModel();
    QCOMPARE(model.type, BT::CONDITION);
    QCOMPARE(model.options, NodeModel::Editable);
    QVERIFY(model.icon_name.empty());
    QCOMPARE(model.ports.size(), std::size_t(3));
    for (const PortModel& port : model.ports)
        QVERIFY(port.type_id.empty());
    // The library itself is untouched.
    QCOMPARE((*_library)["Sleep"]->type, BT::ACTION);
    QCOMPARE((*_library)["Sleep"]->ports[0].type_id, std::string("int"));
    QCOMPARE(_library->size(), std::size_t(6));
}

// A non-empty text shows the icon and becomes its tool tip; an empty one hides it again.
void TestNodeModelEditorDialog::setWarningShowsTheIcon()
{
    NodeModelEditorDialog dialog(_library, QStringLiteral("Sleep"), false, nullptr);
    Form form(dialog);
    QVERIFY(form.show());
    QVERIFY(!form.exclamation->isVisible());
    const QString usage = QStringLiteral("Model being used in the following trees:\n\na.xml/Main");
    dialog.setWarning(usage);
    QVERIFY(form.exclamation->isVisible());
    QCOMPARE(form.exclamation->toolTip(), usage);
    dialog.setWarning(QString());
    QVERIFY(!form.exclamation->isVisible());
}

void TestNodeModelEditorDialog::okAcceptsOnlyValidInput()
{
    NodeModelEditorDialog dialog(_library, QStringLiteral("Decorator"), nullptr);
    Form form(dialog);
    // Recorded here and checked after exec(), because the step returns a bool and QVERIFY, which
    // leaves with a plain return, can't be used in it.
    bool stayedOpen = false;
    // Set up before exec(), which blocks until the dialog closes. The step returns false for any
    // other widget and true once it has done its part.
    ModalDriver driver({ [&](QWidget* w) {
        if (w != &dialog)
            return false;
        // A click on the disabled OK does nothing; once the input is valid, OK accepts.
        QTest::mouseClick(form.ok(), Qt::LeftButton);
        stayedOpen = dialog.isVisible();
        form.typeName("Retry");
        QTest::mouseClick(form.ok(), Qt::LeftButton);
        return true;
    } });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(driver.finished());
    QVERIFY(stayedOpen);
    // The dialog object and its widgets outlive exec(), so the accepted input can still be read
    // from them.
    const NodeModel model = dialog.getModel();
    QCOMPARE(model.name, std::string("Retry"));
    QCOMPARE(model.type, BT::DECORATOR);
    QVERIFY(model.ports.empty());
}

void TestNodeModelEditorDialog::viewModeCanOnlyClose()
{
    NodeModelEditorDialog dialog(_library, QStringLiteral("Sleep"), false, nullptr);
    // Called before the Form is made, so the lookups see the widgets as view mode leaves them.
    dialog.setReadOnly();
    Form form(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Node Model (not editable)"));
    QVERIFY(!form.type->isEnabled());
    QVERIFY(form.name->isReadOnly());
    QCOMPARE(form.name->focusPolicy(), Qt::NoFocus);
    QCOMPARE(form.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(form.table->focusPolicy(), Qt::NoFocus);
    QVERIFY(!form.buttons->isVisibleTo(&dialog));
    QCOMPARE(form.box->buttons().size(), 1);
    QCOMPARE(form.box->buttons().first()->text(), QStringLiteral("Close"));
    // OK is really gone from the box, not merely disabled.
    QVERIFY(!form.ok());

    const QStringList directions { "Input", "Output", "In/Out" };
    for (int row = 0; row < 3; ++row) {
        // Directions turn into plain text cells here, as a combo box could still be operated; the
        // names stay the same as in edit mode.
        QVERIFY(!form.table->cellWidget(row, 1));
        QCOMPARE(form.cell(row, 1), directions[row]);
    }
    QVERIFY(form.show());
    QVERIFY(QApplication::focusWidget() != form.name);
    QTest::keyClicks(form.name, "X");
    QCOMPARE(form.name->text(), QStringLiteral("Sleep"));
    // The same double click would open a cell editor in edit mode, and afterwards there must not
    // even be a hidden one.
    QTest::mouseDClick(form.table->viewport(), Qt::LeftButton, {},
        form.table->visualItemRect(form.table->item(0, 0)).center());
    QVERIFY(form.table->viewport()->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(form.cell(0, 0), QStringLiteral("msec"));

    // What the viewer shows is still the model, directions included.
    const NodeModel model = dialog.getModel();
    // With no combo box to ask, getModel() has to find the direction in another way and still give
    // the same values as in edit mode.
    QCOMPARE(model.ports[0].direction, BT::INPUT);
    QCOMPARE(model.ports[1].direction, BT::OUTPUT);
    QCOMPARE(model.ports[2].direction, BT::INOUT);

    dialog.hide(); // exec() makes only a hidden dialog modal
    ModalDriver driver({ [&](QWidget* w) {
        if (w != &dialog)
            return false;
        QTest::mouseClick(form.box->buttons().first(), Qt::LeftButton);
        return true;
    } });
    // Close counts as rejecting, so a caller that acts on Accepted does nothing after a mere look.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(driver.finished());
}

// The inner block destroys the first dialog before the stored value is read. The second opens in
// another mode and still gets the size, so the modes share one stored geometry.
void TestNodeModelEditorDialog::geometryIsRemembered()
{
    {
        NodeModelEditorDialog dialog(_library, QString(), nullptr);
        Form form(dialog);
        QVERIFY(form.show());
        dialog.resize(720, 410);
        // The window system may apply a resize later, so the test waits for the size before
        // letting the dialog go.
        QTRY_COMPARE(dialog.size(), QSize(720, 410));
    }
    // init() removed the key, so a value found here was written during this test.
    QVERIFY(!Keys::NodeModelEditorDialogGeometry.read().isEmpty());
    NodeModelEditorDialog again(_library, QStringLiteral("Sleep"), false, nullptr);
    QCOMPARE(again.size(), QSize(720, 410));
}

// Takes one picture each of the new, edit and view modes. Apart from the dialogs being shown,
// nothing is checked. Each block destroys its dialog before the next one opens.
void TestNodeModelEditorDialog::screenshot()
{
    {
        NodeModelEditorDialog dialog(_library, QString(), nullptr);
        Form form(dialog);
        QVERIFY(form.show());
        QTest::mouseClick(form.add, Qt::LeftButton);
        QTest::mouseClick(form.add, Qt::LeftButton);
        SaveScreenshot(dialog, QStringLiteral("modeleditor_new"));
    }
    {
        NodeModelEditorDialog dialog(_library, QStringLiteral("Sleep"), false, nullptr);
        Form form(dialog);
        dialog.setWarning("Model being used in the following trees:\n\na.xml/Main");
        QVERIFY(form.show());
        // The middle of three rows, so that remove, up and down are all enabled in the picture.
        form.clickRow(1);
        SaveScreenshot(dialog, QStringLiteral("modeleditor_edit"));
    }
    {
        NodeModelEditorDialog dialog(_library, QStringLiteral("Mission"), false, nullptr);
        dialog.setReadOnly();
        Form form(dialog);
        QVERIFY(form.show());
        SaveScreenshot(dialog, QStringLiteral("modeleditor_view"));
    }
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it, as the last line does.
SAPLA_QT_TEST_MAIN(TestNodeModelEditorDialog)

#include "test_node_model_editor_dialog.moc"
