// The node configuration dialog, driven offscreen on real node instances.
#include "fixtures.h"
#include "modal_driver.h"
#include "test_main.h"
#include "widgets/graphic_node_config.h"

#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

using QtNodes::ClickedArea;

namespace {

// An action with one input port and a value for each of its nine attributes: four pre-conditions,
// four post-conditions and the comment. Each text is unique, because EditorWith() finds an editor
// by what it shows.
sapla::NodeInstance::Ptr Action()
{
    auto model = std::make_shared<sapla::NodeModel>();
    model->name = "Walk";
    model->type = BT::ACTION;
    // The fields are name, direction, default value, type and description. The default "1" is also
    // what acceptWritesTheNode expects to find in port_values.
    model->ports = { { "speed", BT::INPUT, "1", {}, {} } };
    auto node = std::make_shared<sapla::NodeInstance>(model);
    node->instance_name = "walker";
    node->attributes = { { sapla::pre_skipIf, "skip_script" },
        { sapla::pre_successIf, "success_script" }, { sapla::pre_failureIf, "failure_script" },
        { sapla::pre_whileDo, "while_script" }, { sapla::post_onSuccess, "ok_script" },
        { sapla::post_onFailure, "bad_script" }, { sapla::post_onHalted, "halt_script" },
        { sapla::post_postScript, "post_script" }, { sapla::comment, "walks slowly" } };
    return node;
}

/** A SubTree node with one model input port (default "base") and one remapping. */
sapla::NodeInstance::Ptr Subtree(bool withPorts = true)
{
    auto model = sapla::createSubTreeModel("Dock", nullptr);
    if (withPorts) {
        model->ports = { { "station", BT::INPUT, "base", "Pose", "where" },
            sapla::PortModel::createSubtreeRemap("pace") };
    }
    auto node = std::make_shared<sapla::NodeInstance>(model);
    // port_values runs parallel to the model's ports, so there must be one value for each port in
    // the same order: "{home}" belongs to station and "2" to pace.
    if (withPorts)
        node->port_values = { "{home}", "2" };
    node->attributes[sapla::pre_failureIf] = "sub_failure";
    return node;
}

// A missing child ends the whole run with its name in the message. QVERIFY cannot be used here
// because it returns without a value, and going on with a null pointer would crash without saying
// which widget was missing.
template <typename T> T* Child(QWidget* dialog, const char* name)
{
    T* child = dialog->findChild<T*>(QLatin1String(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

QTabWidget* Tabs(GraphicNodeConfig& d)
{
    return Child<QTabWidget>(&d, "tabWidget");
}
QTableWidget* Table(GraphicNodeConfig& d)
{
    return Child<QTableWidget>(&d, "tablePorts");
}
// The text is empty while the port table is valid.
QString Warning(GraphicNodeConfig& d)
{
    return Child<QLabel>(&d, "labelWarning")->text();
}
QPushButton* OkButton(QWidget* d)
{
    return Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok);
}
QPushButton* CancelButton(QWidget* d)
{
    return Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Cancel);
}
// Tabs are compared by object name, so changing a visible title does not break the tests.
QString CurrentTab(GraphicNodeConfig& d)
{
    return Tabs(d)->currentWidget()->objectName();
}

/** The condition editor showing `text`, or null. */
QPlainTextEdit* EditorWith(QWidget* d, const QString& text)
{
    // The comparison is exact and the first match wins, so the text has to be unique in the
    // dialog. The description field is a QPlainTextEdit as well and can be found the same way.
    for (QPlainTextEdit* edit : d->findChildren<QPlainTextEdit*>()) {
        if (edit->toPlainText() == text)
            return edit;
    }
    return nullptr;
}

// A tab counts as shown when it is both visible and enabled, so the dialog may hide or disable a
// tab and the result here is the same.
QStringList VisibleTabs(GraphicNodeConfig& d)
{
    QStringList shown;
    for (int i = 0; i < Tabs(d)->count(); ++i) {
        if (Tabs(d)->isTabVisible(i) && Tabs(d)->isTabEnabled(i))
            shown << Tabs(d)->widget(i)->objectName();
    }
    return shown;
}

void ClickAdd(GraphicNodeConfig& d)
{
    QTest::mouseClick(Child<QPushButton>(&d, "buttonAdd"), Qt::LeftButton);
}

void SelectRow(GraphicNodeConfig& d, int row)
{
    Table(d)->selectRow(row);
}

} // namespace

class TestGraphicNodeConfig : public QObject
{
    Q_OBJECT
private slots:
    // The instance name is what can be edited, and the model name is the placeholder shown once
    // the field is cleared. acceptWritesTheNode shows that an empty field is stored as that same
    // model name.
    void headerShowsTheNode()
    {
        auto node = Action();
        GraphicNodeConfig dialog(node, false, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Node Editor"));
        QCOMPARE(Child<QLabel>(&dialog, "labelNodeType")->text(), QStringLiteral("Action"));
        QCOMPARE(Child<QLabel>(&dialog, "labelModelName")->text(), QStringLiteral("Walk"));
        auto* name = Child<QLineEdit>(&dialog, "lineEditInstanceName");
        QCOMPARE(name->text(), QStringLiteral("walker"));
        QCOMPARE(name->placeholderText(), QStringLiteral("Walk"));
        QCOMPARE(Child<QPlainTextEdit>(&dialog, "textDescription")->toPlainText(),
            QStringLiteral("walks slowly"));
        // The condition rows in attribute order, label beside editor.
        auto* pre = Child<QWidget>(&dialog, "tabPre");
        QStringList labels;
        // findChildren() returns the direct children of a widget in the order they were added, so
        // the list also checks the order of the rows. openTab() relies on this order when it is
        // given an index.
        for (QLabel* label : pre->findChildren<QLabel*>())
            labels << label->text();
        QCOMPARE(labels, (QStringList { "_skipIf", "_successIf", "_failureIf", "_while" }));
    }

    // The remap tab belongs to subtrees, and v3 mode takes away both condition tabs. In each row
    // the current tab is the first one left, for example tabDescription for an action in v3 mode.
    void tabsShown_data()
    {
        QTest::addColumn<bool>("subtree");
        QTest::addColumn<bool>("v3");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("current");
        QTest::newRow("action") << false << false
                                << QStringList { "tabPre", "tabPost", "tabDescription" }
                                << "tabPre";
        QTest::newRow("action v3")
            << false << true << QStringList { "tabDescription" } << "tabDescription";
        QTest::newRow("subtree") << true << false
                                 << QStringList { "tabRemap", "tabPre", "tabPost",
                                        "tabDescription" }
                                 << "tabRemap";
        QTest::newRow("subtree v3")
            << true << true << QStringList { "tabRemap", "tabDescription" } << "tabRemap";
    }
    void tabsShown()
    {
        QFETCH(bool, subtree);
        QFETCH(bool, v3);
        QFETCH(QStringList, tabs);
        QFETCH(QString, current);
        GraphicNodeConfig dialog(subtree ? Subtree() : Action(), v3, nullptr);
        QCOMPARE(VisibleTabs(dialog), tabs);
        QCOMPARE(CurrentTab(dialog), current);
    }

    // The index picks a row inside the condition tab, and -1 means the first one. An index beyond
    // the rows, such as 9 with four rows, still switches the tab but asks for no focus. An empty
    // last column stands for no focus request.
    void openTab_data()
    {
        QTest::addColumn<bool>("subtree");
        QTest::addColumn<bool>("v3");
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("focused"); // the text of the editor asked to take focus
        const int pre = int(ClickedArea::kPreConditions);
        const int post = int(ClickedArea::kPostConditions);
        QTest::newRow("pre _successIf") << false << false << pre << 1 << "tabPre"
                                        << "success_script";
        QTest::newRow("pre -1 is _skipIf") << false << false << pre << -1 << "tabPre"
                                           << "skip_script";
        QTest::newRow("pre _while") << false << false << pre << 3 << "tabPre"
                                    << "while_script";
        QTest::newRow("pre past the rows") << false << false << pre << 9 << "tabPre"
                                           << "";
        QTest::newRow("post -1 is _onSuccess") << false << false << post << -1 << "tabPost"
                                               << "ok_script";
        QTest::newRow("post _post") << false << false << post << 3 << "tabPost"
                                    << "post_script";
        QTest::newRow("description")
            << false << false << int(ClickedArea::kDescription) << -1 << "tabDescription"
            << "walks slowly";
        QTest::newRow("none keeps the first tab")
            << false << false << int(ClickedArea::kNone) << -1 << "tabPre"
            << "";
        // The requested tab is not available in v3 mode, so openTab() must leave the current tab
        // alone and must not focus a hidden editor.
        QTest::newRow("v3 pre stays on its default tab")
            << false << true << pre << 1 << "tabDescription"
            << "";
        QTest::newRow("v3 post on a subtree") << true << true << post << 0 << "tabRemap"
                                              << "";
        QTest::newRow("remaps") << true << false << int(ClickedArea::kPortRemaps) << -1
                                << "tabRemap"
                                << "";
        // Index 2 is _failureIf although it is the only condition this node has set. The index
        // counts the rows of the form and not the attributes present on the node.
        QTest::newRow("subtree pre") << true << false << pre << 2 << "tabPre"
                                     << "sub_failure";
    }
    void openTab()
    {
        QFETCH(bool, subtree);
        QFETCH(bool, v3);
        QFETCH(int, area);
        QFETCH(int, index);
        QFETCH(QString, tab);
        QFETCH(QString, focused);
        auto node = subtree ? Subtree() : Action();
        GraphicNodeConfig dialog(node, v3, nullptr);
        // The signal tells which editor was chosen without depending on the window system's focus
        // handling. The real focus is checked separately at the end.
        QSignalSpy focus(&dialog, &GraphicNodeConfig::textWidgetFocusRequested);
        dialog.show();
        // A widget can take keyboard focus only in a window that is shown, so the test waits for
        // that before it opens the tab.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.openTab(ClickedArea(area), index);
        QCOMPARE(CurrentTab(dialog), tab);
        if (focused.isEmpty()) {
            QCOMPARE(focus.count(), 0);
            return;
        }
        QCOMPARE(focus.count(), 1);
        auto* editor = focus.at(0).at(0).value<QPlainTextEdit*>();
        QCOMPARE(editor, EditorWith(&dialog, focused));
        // The focus is set one event-loop turn later, with the cursor at the end.
        QTRY_VERIFY(editor->hasFocus());
        QVERIFY(editor->textCursor().atEnd());
    }

    // Shows the two kinds of row. A port declared by the subtree model has a gray, fixed name and
    // shows its default in a tooltip. A free remapping has an editable name and no default.
    void remapRowsShowTheirPorts()
    {
        GraphicNodeConfig dialog(Subtree(), false, nullptr);
        QTableWidget* table = Table(dialog);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Subtree Port"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Value or Parent Port"));

        QTableWidgetItem* station = table->item(0, 0);
        QCOMPARE(station->text(), QStringLiteral("station"));
        QVERIFY(!(station->flags() & Qt::ItemIsEditable));
        QCOMPARE(station->background().color(), QColor(Qt::gray));
        QCOMPARE(station->toolTip(), QStringLiteral("Direction: Input"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("{home}"));
        QCOMPARE(table->item(0, 1)->toolTip(), QStringLiteral("Default: base"));
        // The value cell carries the complete port model. Type and description have no column of
        // their own, so this is how they can survive when the ports are rebuilt from the table on
        // accept.
        const auto stored = table->item(0, 1)->data(Qt::UserRole + 3).value<sapla::PortModel>();
        QCOMPARE(stored.type_id, std::string("Pose"));
        QCOMPARE(stored.description, std::string("where"));

        QTableWidgetItem* pace = table->item(1, 0);
        QVERIFY(pace->flags() & Qt::ItemIsEditable);
        QCOMPARE(pace->background().style(), Qt::NoBrush);
        QCOMPARE(pace->toolTip(), QStringLiteral("Direction: Remapping"));
        QCOMPARE(table->item(1, 1)->toolTip(), QString());
        QCOMPARE(Warning(dialog), QString());
        QVERIFY(OkButton(&dialog)->isEnabled());
    }

    // Each case adds rows, renames them from the top, may remove one, and then states the warning
    // that must remain. An empty warning means that OK is enabled.
    void remapValidation_data()
    {
        QTest::addColumn<int>("adds");
        QTest::addColumn<QStringList>("names"); // given to rows 0.. of the table in turn
        QTest::addColumn<int>("removed"); // row removed at the end, or -1
        QTest::addColumn<QString>("warning");
        const QString reserved
            = QStringLiteral("Reserved value: the words \"name\" and \"ID\" should not be used.");
        QTest::newRow("empty table") << 0 << QStringList() << -1 << "";
        QTest::newRow("one added") << 1 << QStringList() << -1 << "";
        // Each new row starts with the same name, port_name, so two clicks are enough to produce a
        // duplicate.
        QTest::newRow("added twice") << 2 << QStringList() << -1 << "Invalid port name: Duplicate";
        // Row 0 is given the name it already has and row 1 becomes "goal", which clears the
        // duplicate warning.
        QTest::newRow("second renamed") << 2 << QStringList { "port_name", "goal" } << -1 << "";
        QTest::newRow("duplicate removed") << 2 << QStringList() << 1 << "";
        QTest::newRow("name") << 1 << QStringList { "name" } << -1
                              << "Invalid port name: " + reserved;
        QTest::newRow("ID") << 1 << QStringList { "ID" } << -1 << "Invalid port name: " + reserved;
        QTest::newRow("empty") << 1 << QStringList { "" } << -1
                               << "Invalid port name: Can not be empty.";
        QTest::newRow("leading digit")
            << 1 << QStringList { "2go" } << -1 << "Invalid port name: Must not start with digits.";
        QTest::newRow("space") << 1 << QStringList { "a b" } << -1
                               << "Invalid port name: Use only letters, digits and underscore.";
        // Rows 1 and 2 are both invalid, and the warning names the problem of the upper one.
        QTest::newRow("first failure wins")
            << 3 << QStringList { "ok", "", "ID" } << -1 << "Invalid port name: Can not be empty.";
        // Rows 0 and 1 are duplicates and stand above the reserved name in row 2, yet the reserved
        // name is reported. The names are therefore checked one by one before they are compared
        // with each other.
        QTest::newRow("bad name before duplicates")
            << 3 << QStringList { "port_name", "port_name", "ID" } << -1
            << "Invalid port name: " + reserved;
        QTest::newRow("bad row removed") << 2 << QStringList { "ok", "ID" } << 1 << "";
    }
    void remapValidation()
    {
        QFETCH(int, adds);
        QFETCH(QStringList, names);
        QFETCH(int, removed);
        QFETCH(QString, warning);
        // A subtree without ports starts with an empty table, so the row count equals the number
        // of clicks on the add button.
        GraphicNodeConfig dialog(Subtree(false), false, nullptr);
        for (int i = 0; i < adds; ++i)
            ClickAdd(dialog);
        QCOMPARE(Table(dialog)->rowCount(), adds);
        // The table may pass through invalid states while the names are set in turn. Only the
        // state after the last change is compared.
        for (int row = 0; row < names.size(); ++row)
            Table(dialog)->item(row, 0)->setText(names[row]);
        if (removed >= 0) {
            SelectRow(dialog, removed);
            QTest::mouseClick(Child<QPushButton>(&dialog, "buttonRemove"), Qt::LeftButton);
            QCOMPARE(Table(dialog)->rowCount(), adds - 1);
        }
        QCOMPARE(Warning(dialog), warning);
        QCOMPARE(OkButton(&dialog)->isEnabled(), warning.isEmpty());
    }

    // The row has to carry a port model that matches its visible name, because the model is stored
    // in the value cell and is separate from the text in column 0.
    void addedRowIsARemapping()
    {
        GraphicNodeConfig dialog(Subtree(false), false, nullptr);
        ClickAdd(dialog);
        QCOMPARE(Table(dialog)->item(0, 0)->text(), QStringLiteral("port_name"));
        QCOMPARE(Table(dialog)->item(0, 1)->text(), QStringLiteral("{tree_port_name}"));
        const auto port
            = Table(dialog)->item(0, 1)->data(Qt::UserRole + 3).value<sapla::PortModel>();
        QCOMPARE(port, sapla::PortModel::createSubtreeRemap("port_name"));
    }

    // Remove starts disabled because no row is selected. Row 0 is a port of the subtree model and
    // must stay, while row 1 is a free remapping. Selecting row 0 again checks that the button is
    // also turned off and not just on.
    void modelPortRowCannotBeRemoved()
    {
        GraphicNodeConfig dialog(Subtree(), false, nullptr);
        auto* remove = Child<QPushButton>(&dialog, "buttonRemove");
        QVERIFY(!remove->isEnabled());
        SelectRow(dialog, 0);
        QVERIFY(!remove->isEnabled());
        SelectRow(dialog, 1);
        QVERIFY(remove->isEnabled());
        SelectRow(dialog, 0);
        QVERIFY(!remove->isEnabled());
    }

    void acceptWritesTheNode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::newRow("typed name") << "slow_walk"
                                    << "slow_walk";
        QTest::newRow("empty name is the model name") << ""
                                                      << "Walk";
    }
    void acceptWritesTheNode()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        auto node = Action();
        // The identifier is kept aside because accepting has to change this node in place and must
        // not give it a new identity.
        const sapla::UID uid = node->uid;
        GraphicNodeConfig dialog(node, false, nullptr);
        // exec() blocks until the dialog closes, so the steps are handed to the driver beforehand
        // and run while the dialog is open. finished() afterwards proves that they really ran.
        ModalDriver driver({ ModalDriver::on<GraphicNodeConfig>([&](GraphicNodeConfig* d) {
            Child<QLineEdit>(d, "lineEditInstanceName")->setText(name);
            // Editors are found by their original text, so each one has to be looked up before
            // that text is changed.
            EditorWith(d, "skip_script")->setPlainText(QString()); // removes _skipIf
            EditorWith(d, "halt_script")->setPlainText(QStringLiteral("x := 1"));
            Child<QPlainTextEdit>(d, "textDescription")->setPlainText(QString());
            QTest::mouseClick(OkButton(d), Qt::LeftButton);
        }) });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(driver.finished());
        QCOMPARE(QString::fromStdString(node->instance_name), stored);
        QCOMPARE(node->uid, uid);
        QVERIFY(!node->attributes.contains(sapla::pre_skipIf));
        QVERIFY(!node->attributes.contains(sapla::comment));
        QCOMPARE(node->attributes.at(sapla::post_onHalted), std::string("x := 1"));
        QCOMPARE(node->attributes.at(sapla::pre_successIf), std::string("success_script"));
        // Of the nine attributes _skipIf and the comment were emptied and so removed, which leaves
        // seven. Emptying a field deletes the attribute and does not store an empty string.
        QCOMPARE(node->attributes.size(), size_t(7));
        // An action has no port table in this dialog, so its port values must come through
        // unchanged.
        QCOMPARE(node->port_values, std::vector<std::string> { "1" });
    }

    // Covers the three ways a row can differ on accept: a model port with a new value, a remapping
    // with a new name, and an added row.
    void acceptRebuildsTheRemapping()
    {
        auto node = Subtree();
        // The raw pointer is kept to check that the model is changed in place and not replaced by
        // another object.
        const sapla::NodeModel* model = node->model.get();
        GraphicNodeConfig dialog(node, false, nullptr);
        ModalDriver driver({ ModalDriver::on<GraphicNodeConfig>([&](GraphicNodeConfig* d) {
            QTableWidget* table = d->findChild<QTableWidget*>("tablePorts");
            table->item(0, 1)->setText(QStringLiteral("{dock_station}"));
            // Renaming pace to speed touches just the name, so the value "2" stays with that row
            // in the expected result.
            table->item(1, 0)->setText(QStringLiteral("speed"));
            QTest::mouseClick(d->findChild<QPushButton*>("buttonAdd"), Qt::LeftButton);
            table->item(2, 0)->setText(QStringLiteral("battery"));
            table->item(2, 1)->setText(QStringLiteral("{level}"));
            QTest::mouseClick(OkButton(d), Qt::LeftButton);
        }) });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(driver.finished());
        // The node's own model object holds the rows in table order.
        QCOMPARE(node->model.get(), model);
        // station keeps its default, type and description although only its value was visible and
        // edited. The order is that of the table, station, speed, battery, and is not
        // alphabetical.
        const std::vector<sapla::PortModel> ports = {
            { "station", BT::INPUT, "base", "Pose", "where" },
            sapla::PortModel::createSubtreeRemap("speed"),
            sapla::PortModel::createSubtreeRemap("battery"),
        };
        QCOMPARE(node->model->ports, ports);
        QCOMPARE(
            node->port_values, (std::vector<std::string> { "{dock_station}", "2", "{level}" }));
    }

    // Ports and values have to shrink together. If just one of the two lists lost its entry, later
    // values would belong to the wrong port.
    void removedRowLeavesTheModel()
    {
        auto node = Subtree();
        GraphicNodeConfig dialog(node, false, nullptr);
        SelectRow(dialog, 1);
        QTest::mouseClick(Child<QPushButton>(&dialog, "buttonRemove"), Qt::LeftButton);
        // The dialog is not run with exec() here. Clicking OK accepts it directly, and result()
        // holds the outcome.
        QTest::mouseClick(OkButton(&dialog), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(node->model->ports.size(), size_t(1));
        QCOMPARE(node->port_values, std::vector<std::string> { "{home}" });
    }

    // In v3 mode the condition tabs are hidden, and accepting must not take that for cleared
    // fields. The attributes are copied before the dialog exists, so the comparison is with the
    // untouched node.
    void v3AcceptKeepsTheHiddenConditions()
    {
        auto node = Action();
        const auto attributes = node->attributes;
        GraphicNodeConfig dialog(node, true, nullptr);
        QTest::mouseClick(OkButton(&dialog), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(node->attributes, attributes);
    }

    // The three numbers select the way of leaving in the driver step below: the button, the Escape
    // key or closing the window.
    void cancelChangesNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("cancel button") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("window closed") << 2;
    }
    void cancelChangesNothing()
    {
        QFETCH(int, how);
        auto node = Subtree();
        node->attributes = { { sapla::pre_skipIf, "skip" }, { sapla::comment, "docks" } };
        const sapla::NodeInstance before = *node;
        // The ports are copied separately because the node reaches its model through a pointer,
        // and the copy made above may share that model. Comparing through the copy could then
        // compare the list with itself.
        const std::vector<sapla::PortModel> ports = node->model->ports;
        // Without this an earlier test's geometry would satisfy the last check even if this dialog
        // had stored nothing.
        Keys::GraphicNodeConfigGeometry.remove();

        GraphicNodeConfig dialog(node, false, nullptr);
        ModalDriver driver({ ModalDriver::on<GraphicNodeConfig>([&](GraphicNodeConfig* d) {
            d->findChild<QLineEdit*>("lineEditInstanceName")->setText(QStringLiteral("other"));
            EditorWith(d, "skip")->setPlainText(QString());
            d->findChild<QPlainTextEdit*>("textDescription")->setPlainText(QStringLiteral("x"));
            QTableWidget* table = d->findChild<QTableWidget*>("tablePorts");
            // The table edits are the risky ones: a renamed port and an added row must stay in the
            // widgets until the dialog is accepted and must not reach the shared model before
            // that.
            table->item(1, 0)->setText(QStringLiteral("renamed"));
            QTest::mouseClick(d->findChild<QPushButton*>("buttonAdd"), Qt::LeftButton);
            if (how == 0)
                QTest::mouseClick(CancelButton(d), Qt::LeftButton);
            else if (how == 1)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        }) });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(driver.finished());
        QCOMPARE(node->instance_name, before.instance_name);
        QCOMPARE(node->attributes, before.attributes);
        QCOMPARE(node->port_values, before.port_values);
        QCOMPARE(node->model->ports, ports);
        // The geometry is stored whatever the answer.
        QVERIFY(!Keys::GraphicNodeConfigGeometry.read().isEmpty());
    }

    // The first dialog lives in its own scope, so it is closed and destroyed before the second one
    // is built. reject() is enough to store the geometry.
    void nextOpeningRestoresTheGeometry()
    {
        QSize size;
        {
            GraphicNodeConfig dialog(Action(), false, nullptr);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.resize(820, 530);
            // The size is read back instead of assuming 820 by 530, since the window may end up
            // with a different one.
            size = dialog.size();
            dialog.reject();
        }
        GraphicNodeConfig again(Action(), false, nullptr);
        QCOMPARE(again.size(), size);
        // 673 by 452 is the size a dialog has without stored geometry. If the resize had ended at
        // that size, the comparison above would pass even with nothing restored.
        QVERIFY(size != QSize(673, 452));
    }

    void firstOpeningHasTheFormSize()
    {
        // nextOpeningRestoresTheGeometry leaves its size in the settings, so the key is cleared to
        // get a true first opening.
        Keys::GraphicNodeConfigGeometry.remove();
        auto node = Subtree();
        // Port and value are added as a pair to keep the two lists the same length before the
        // dialog reads them.
        node->model->ports.push_back(sapla::PortModel::createSubtreeRemap("battery"));
        node->port_values.push_back("{level}");
        GraphicNodeConfig dialog(node, false, nullptr);
        // Two more rows make five in total: station, pace, battery and two called port_name. The
        // duplicate brings up the warning, and the dialog must still open at its form size with
        // that text showing.
        ClickAdd(dialog);
        ClickAdd(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(673, 452));
        SaveScreenshot(dialog, QStringLiteral("nodeconfig_subtree"));
        dialog.openTab(ClickedArea::kPreConditions, 1);
        // openTab() sets the focus one event-loop turn later, so pending events are run before the
        // second picture is taken.
        QCoreApplication::processEvents();
        SaveScreenshot(dialog, QStringLiteral("nodeconfig_pre"));
    }
};

SAPLA_QT_TEST_MAIN(TestGraphicNodeConfig)

#include "test_graphic_node_config.moc"
