/*
 * Checks the node widget against hand-made node instances: a case prepares an instance, builds a
 * widget over it, finds the child widgets by object name and compares the two. Values flow from
 * instance to editors on construction and on onInstanceUpdated(), and back on commit. Layout and
 * theme come from the settings, read on construction and again on onStyleUpdated(). Both updates
 * can rebuild the port rows, so editors are looked up again afterwards. Settings, the registered
 * style sheets and the ports dictionary are shared by the whole process, so cases reset what they
 * rely on.
 */
#include "test_classes.h"
#include "test_paths.h"
#include "widget_helpers.h"

#include "canvas/ports_dictionary.h"
#include "fixtures.h"
#include "typing.h"
#include "utils/tree_node_style.h"

#include <QCompleter>
#include <QEnterEvent>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <stdexcept>

using namespace widget_test;
using QtNodes::ClickedArea;
using QtNodes::NodeWidget;

// These declarations let the enums be stored in a QVariant, which the data tables need for
// addColumn<>() and QFETCH. They must stand at global scope and before the first use.
Q_DECLARE_METATYPE(BT::PortDirection)
Q_DECLARE_METATYPE(BT::NodeType)

namespace {

// Searches at any depth and returns null when no label has the name. Where several share it, as
// port labels do, one match is returned, so callers use it with a single port or a header label.
QLabel* Label(QWidget* widget, const QString& name)
{
    return widget->findChild<QLabel*>(name);
}

// The tests index this list by port number, so they depend on the labels being found in the order
// of the ports.
QList<QLabel*> Labels(QWidget* widget, const QString& name)
{
    return widget->findChildren<QLabel*>(name);
}

/** The plain widget of the given fixed size inside the header (the icons have no name); the
    comment icon is the one holding the comment button. */
QWidget* IconOfSize(QWidget* widget, int side, bool holdsButton = false)
{
    // Equal minimum and maximum sizes mark a fixed-size widget. Comparing the meta-object accepts
    // plain QWidget only, so a label or button of the same size is not taken for an icon. With
    // side 16 both the decoration and the comment icon fit, and the button tells them apart.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->minimumSize() == QSize(side, side) && child->maximumSize() == QSize(side, side)
            && child->metaObject() == &QWidget::staticMetaObject
            && (child->findChild<QPushButton*>() != nullptr) == holdsButton)
            return child;
    }
    return nullptr;
}

// Imitates the mouse entering the editor, which opens the error tooltip if there is an error, and
// reads its text. Returns an empty string when no tooltip opened.
QString ToolTipOf(PortEdit* edit)
{
    QEnterEvent enter { QPointF(), QPointF(), QPointF() };
    QApplication::sendEvent(edit, &enter);
    auto* tip = edit->findChild<PortEditErrorToolTip*>();
    const QString text = tip ? tip->text() : QString();
    if (tip)
        tip->close();
    // Deletions queued with deleteLater() normally wait for the event loop. Running them now keeps
    // a closed tooltip from being found by the next call on the same editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return text;
}

// Presses Return without typing, so the editor commits whatever text it already holds.
void Commit(PortEdit* edit)
{
    typing::Focus(edit);
    QTest::keyClick(edit, Qt::Key_Return);
    typing::ProcessEvents();
}

} // namespace

// Gives each case and each data row the same start: ports shown, with direction, name and editor
// side by side. The first argument of SetDisplay() shows the ports, and the second puts the
// editors under their labels.
void TestNodeWidget::init()
{
    QSettings().clear();
    SetDisplay(true, false, false, true);
}

// The name label stays hidden until the instance has a name of its own. The widgets here are never
// shown, so isHidden() is used: it reports an explicit hide, whereas isVisible() would be false
// for all of them.
void TestNodeWidget::headerShowsModelAndName()
{
    auto instance = Instance(Model("MoveBase", BT::ACTION));
    NodeWidget same(instance);
    QCOMPARE(Label(&same, "embeddedType")->text(), QString("MoveBase"));
    QVERIFY(Label(&same, "embeddedNameLabel")->isHidden());

    instance->instance_name = "go_home";
    NodeWidget named(instance);
    QCOMPARE(Label(&named, "embeddedNameLabel")->text(), QString("go_home"));
    QVERIFY(!Label(&named, "embeddedNameLabel")->isHidden());
    QCOMPARE(Label(&named, "embeddedType")->font().weight(), QFont::Bold);
    // The size is relative to the default label font, so the check holds whatever font the
    // platform uses.
    QCOMPARE(Label(&named, "embeddedType")->font().pointSize(), QLabel().font().pointSize() + 2);
}

// Only control and decorator nodes get a label name of their own. Other cases can look up
// "embeddedType" because their models are of the remaining types.
void TestNodeWidget::typeLabelNamedAfterModelType_data()
{
    QTest::addColumn<BT::NodeType>("type");
    QTest::addColumn<QString>("objectName");
    QTest::newRow("control") << BT::CONTROL << "embeddedTypeControl";
    QTest::newRow("decorator") << BT::DECORATOR << "embeddedTypeDecorator";
    QTest::newRow("action") << BT::ACTION << "embeddedType";
    QTest::newRow("condition") << BT::CONDITION << "embeddedType";
    QTest::newRow("subtree") << BT::SUBTREE << "embeddedType";
}

void TestNodeWidget::typeLabelNamedAfterModelType()
{
    QFETCH(BT::NodeType, type);
    QFETCH(QString, objectName);
    NodeWidget widget(Instance(Model("M", type)));
    QVERIFY(Label(&widget, objectName));
    QCOMPARE(Label(&widget, objectName)->text(), QString("M"));
}

// The rows walk down the fallback chain: the model's icon name, then an icon named after the
// model, then one named after the type, and finally no icon at all.
void TestNodeWidget::modelIconFallsBack_data()
{
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<BT::NodeType>("type");
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<QColor>("painted"); // invalid: the icon is hidden
    // The test resources hold test_custom_icon.svg (red), TestIconByName.svg (green) and
    // Undefined.svg (blue).
    QTest::newRow("icon name") << "Anything" << BT::ACTION << "test_custom_icon.svg"
                               << QColor(Qt::red);
    // The icon name lacks its ".svg", so it matches no file and the icon named after the model,
    // the green one, is shown instead of the red one.
    QTest::newRow("icon name without suffix is not completed")
        << "TestIconByName" << BT::ACTION << "test_custom_icon" << QColor(Qt::green);
    QTest::newRow("model name") << "TestIconByName" << BT::ACTION << "missing.svg"
                                << QColor(Qt::green);
    QTest::newRow("type text") << "NoIconModel" << BT::UNDEFINED << "" << QColor(Qt::blue);
    // The number 42 is no named node type, so the last fallback fails too and the icon is hidden.
    QTest::newRow("none found") << "NoIconModel" << static_cast<BT::NodeType>(42) << "missing.svg"
                                << QColor();
    QTest::newRow("no escape from the icon folder")
        << "NoIconModel" << static_cast<BT::NodeType>(42)
        << "../../" + QString::fromUtf8(sapla::test::DataDir()) + "/widgets/decoration.svg"
        << QColor();
}

void TestNodeWidget::modelIconFallsBack()
{
    QFETCH(QString, modelName);
    QFETCH(BT::NodeType, type);
    QFETCH(QString, iconName);
    QFETCH(QColor, painted);
    NodeWidget widget(Instance(Model(modelName.toStdString(), type, {}, iconName.toStdString())));
    widget.show();
    QWidget* icon = IconOfSize(&widget, 26);
    QVERIFY(icon);
    // An invalid colour in the row means that no icon is expected, so hidden and valid must be
    // opposites.
    QCOMPARE(icon->isHidden(), !painted.isValid());
    if (painted.isValid()) {
        // The centre pixel is compared because the edges of a drawn shape may be blended with the
        // background.
        const QImage image = icon->grab().toImage();
        QCOMPARE(image.pixelColor(image.rect().center()), painted);
    }
}

// The presence of the comment attribute decides whether the icon shows, not its text: an empty
// comment still shows it, with no tooltip. The click reports the description area with index -1,
// since no single row is meant.
void TestNodeWidget::commentIconAndButton()
{
    auto instance = Instance(Model("Wait", BT::ACTION));
    {
        NodeWidget widget(instance);
        QVERIFY(IconOfSize(&widget, 16, true)->isHidden());
    }
    instance->attributes[sapla::comment] = "";
    NodeWidget widget(instance);
    auto* button = widget.findChild<QPushButton*>("embeddedCommentButton");
    QVERIFY(button);
    QWidget* icon = button->parentWidget();
    QVERIFY(!icon->isHidden());
    QCOMPARE(icon->toolTip(), QString());
    QVERIFY(button->isFlat());
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);

    QSignalSpy config(&widget, &NodeWidget::configRequested);
    button->click();
    QCOMPARE(config.count(), 1);
    QCOMPARE(config.at(0).at(0).value<ClickedArea>(), ClickedArea::kDescription);
    QCOMPARE(config.at(0).at(1).toInt(), -1);

    instance->attributes[sapla::comment] = "waits for the door";
    // The icon found earlier is read again after the update, so the header's widgets must survive
    // onInstanceUpdated(); unlike port rows they are refreshed in place.
    widget.onInstanceUpdated();
    QVERIFY(icon->toolTip().contains("waits for the door"));
}

// Names, comments, descriptions and scripts come from the document and must appear literally. By
// default a QLabel guesses whether its text is markup, so these labels are set to plain text; the
// script "a < b && c > d" must come through unchanged.
void TestNodeWidget::documentTextIsNotRichText()
{
    auto model = Model("Say", BT::ACTION, { Port("text", BT::INPUT, "", "<img src=\"/etc\">") });
    auto instance = Instance(model);
    instance->instance_name = "<b>loud</b>";
    instance->attributes[sapla::comment] = "<img src=\"/etc/passwd\">";
    instance->attributes[sapla::pre_skipIf] = "a < b && c > d";
    NodeWidget widget(instance);
    QCOMPARE(Label(&widget, "embeddedNameLabel")->textFormat(), Qt::PlainText);
    QCOMPARE(Label(&widget, "embeddedType")->textFormat(), Qt::PlainText);
    QCOMPARE(Label(&widget, "embeddedConditionsField")->textFormat(), Qt::PlainText);
    QCOMPARE(Label(&widget, "embeddedConditionsField")->text(), QString("a < b && c > d"));
    QWidget* commentIcon = widget.findChild<QPushButton*>("embeddedCommentButton")->parentWidget();
    // A tooltip has no plain-text mode and also guesses the format, so the text is escaped
    // instead: "<img" becomes "&lt;img".
    QVERIFY(commentIcon->toolTip().contains("&lt;img"));
    QVERIFY(!commentIcon->toolTip().contains("<img"));
    QVERIFY(Label(&widget, "embeddedPortName")->toolTip().contains("&lt;img"));
}

// Each port makes one row with three widgets, in model order. A remap port has no direction text
// but keeps its empty label, so the three lists stay the same length and one index serves all of
// them.
void TestNodeWidget::portRowsPerDirection()
{
    auto model = Model("Move", BT::ACTION,
        { Port("goal", BT::INPUT, "1.0", "where to go"), Port("result", BT::OUTPUT, "{res}"),
            Port("both", BT::INOUT), Port("remap", BT::REMAP) });
    auto instance = Instance(model);
    NodeWidget widget(instance);
    const auto directions = Labels(&widget, "embeddedPortDirection");
    const auto names = Labels(&widget, "embeddedPortName");
    const auto editors = Editors(&widget);
    QCOMPARE(directions.size(), 4);
    QCOMPARE(names.size(), 4);
    QCOMPARE(editors.size(), size_t(4));
    const QStringList texts = { "<b>IN: </b>", "<b>OUT: </b>", "<b>IN/OUT: </b>", "" };
    const QStringList portNames = { "goal", "result", "both", "remap" };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(directions[i]->text(), texts[i]);
        QCOMPARE(
            directions[i]->property("Enum").toInt(), static_cast<int>(model->ports[i].direction));
        QCOMPARE(names[i]->text(), portNames[i]);
        QCOMPARE(editors[i]->property("portName").toString(), portNames[i]);
        // The editors share a single completer, which is attached to whichever editor is in use.
        QCOMPARE(editors[i]->completer(), editors[0]->completer());
        // Single row: direction, name and editor side by side.
        QCOMPARE(PositionIn(directions[i]), (GridPos { i, 0, 1, 1 }));
        QCOMPARE(PositionIn(names[i]), (GridPos { i, 1, 1, 1 }));
        QCOMPARE(PositionIn(editors[i]), (GridPos { i, 2, 1, 1 }));
    }
    // A new instance starts with the defaults, which the editors show as text.
    QCOMPARE(editors[0]->toPlainText(), QString("1.0"));
    QCOMPARE(editors[0]->placeholderText(), QString("1.0"));
    QVERIFY(names[0]->toolTip().contains("where to go"));
    QCOMPARE(editors[1]->toPlainText(), QString("{res}"));
}

// No row is both invalid and a blackboard reference. Inputs accept literals and nothing at all,
// while outputs need a reference, so an empty output is an error. A value that opens a brace must
// close it, and the name inside is then checked.
void TestNodeWidget::portValidation_data()
{
    QTest::addColumn<BT::PortDirection>("direction");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<bool>("blackboard");
    QTest::addColumn<QString>("error");
    QTest::newRow("literal") << BT::INPUT << "42" << false << false << "";
    QTest::newRow("empty input") << BT::INPUT << "" << false << false << "";
    QTest::newRow("reference") << BT::INPUT << "{goal}" << false << true << "";
    // The shorthand "{=}" counts as a reference although it holds no name.
    QTest::newRow("shorthand") << BT::INPUT << "{=}" << false << true << "";
    QTest::newRow("unclosed") << BT::INPUT << "{goal" << true << false
                              << "Blackboard values should start with '{' and end with '}'.";
    QTest::newRow("digit first") << BT::INPUT << "{1goal}" << true << false
                                 << "Invalid port value:\nMust not start with digits.";
    QTest::newRow("bad after at")
        << BT::INOUT << "{@bad-name}" << true << false
        << "Invalid port value:\nValue after `@`: Use only letters, digits and underscore.";
    QTest::newRow("output reference") << BT::OUTPUT << "{target}" << false << true << "";
    QTest::newRow("output literal")
        << BT::OUTPUT << "target" << true << false << "Output ports must use blackboard variables";
    QTest::newRow("output empty") << BT::OUTPUT << "" << true << false
                                  << "Output ports must use blackboard variables";
    // The braces satisfy the rule for outputs, so the message is about the name inside them.
    QTest::newRow("output bad reference") << BT::OUTPUT << "{1x}" << true << false
                                          << "Invalid port value:\nMust not start with digits.";
}

// The value is put into the instance before the widget is built, so this covers the check made on
// construction. Validation only marks the editor and never corrects or drops the value.
void TestNodeWidget::portValidation()
{
    QFETCH(BT::PortDirection, direction);
    QFETCH(QString, value);
    QFETCH(bool, invalid);
    QFETCH(bool, blackboard);
    QFETCH(QString, error);
    auto instance = Instance(Model("Check", BT::ACTION, { Port("port", direction) }));
    instance->port_values[0] = value.toStdString();
    NodeWidget widget(instance);
    widget.show();
    PortEdit* edit = Editors(&widget).at(0);
    QCOMPARE(edit->toPlainText(), value);
    QCOMPARE(edit->property("hasInvalidValue").toBool(), invalid);
    QCOMPARE(edit->property("isBlackboard").toBool(), blackboard);
    // The error is not stored as the editor's ordinary tooltip; it appears in a separate widget
    // that opens on entry.
    QCOMPARE(edit->toolTip(), QString());
    QCOMPARE(ToolTipOf(edit), error);
    // The value is kept whatever its validity.
    QCOMPARE(QString::fromStdString(instance->port_values[0]), value);
}

// An invalid value is still written to the instance. Both flags must be updated on commit: "{ok}"
// is a reference, "plain" is not and is invalid for an output.
void TestNodeWidget::committedValueIsRevalidated()
{
    auto instance = Instance(Model("Check", BT::ACTION, { Port("out", BT::OUTPUT) }));
    instance->port_values[0] = "{ok}";
    NodeWidget widget(instance);
    widget.show();
    PortEdit* edit = Editors(&widget).at(0);
    QVERIFY(edit->property("isBlackboard").toBool());
    typing::CommitField(edit, "plain");
    QCOMPARE(instance->port_values[0], std::string("plain"));
    QVERIFY(edit->property("hasInvalidValue").toBool());
    QVERIFY(!edit->property("isBlackboard").toBool());
    QCOMPARE(ToolTipOf(edit), QString("Output ports must use blackboard variables"));
}

void TestNodeWidget::emptyValueSizedByPlaceholder()
{
    const QString placeholder = "a_rather_long_default_value_for_sizing";
    auto instance = Instance(Model("Size", BT::ACTION,
        { Port("port", BT::INPUT, placeholder.toStdString()), Port("short", BT::INPUT) }));
    // A new instance starts with the default as its value, so it is cleared to make the editor
    // fall back on the placeholder.
    instance->port_values[0].clear();
    NodeWidget widget(instance);
    PortEdit* edit = Editors(&widget).at(0);
    QCOMPARE(edit->toPlainText(), QString());
    QCOMPARE(edit->placeholderText(), placeholder);
    // The width is that of the text plus 20, but at least 60. The second port has neither value
    // nor default and gets the minimum.
    const int expected = edit->fontMetrics().boundingRect(placeholder).width() + 20;
    // Guards the test itself: with a placeholder narrower than the minimum, the next check could
    // not show that the placeholder was measured.
    QVERIFY(expected > 60);
    QCOMPARE(edit->minimumWidth(), expected);
    QCOMPARE(Editors(&widget).at(1)->minimumWidth(), 60);
}

void TestNodeWidget::editorSizeFollowsLines()
{
    auto instance
        = Instance(Model("Size", BT::ACTION, { Port("three", BT::INPUT), Port("one", BT::INPUT) }));
    instance->port_values = { "first\nsecond\nthird", "1" };
    NodeWidget widget(instance);
    PortEdit* three = Editors(&widget).at(0);
    PortEdit* one = Editors(&widget).at(1);
    const QFontMetrics metrics = three->fontMetrics();
    // This overload of boundingRect() does not break lines at newlines, so it yields the height of
    // one line, which is multiplied by the three lines. With a line height of 15 that gives 3 * 15
    // + 14 = 59, while a single line gives 29 and is raised to 34.
    QCOMPARE(three->maximumHeight(),
        std::max(34, 3 * metrics.boundingRect("first\nsecond\nthird").height() + 14));
    QVERIFY(three->maximumHeight() <= 3 * metrics.lineSpacing() + 14);
    QCOMPARE(one->minimumWidth(), 60);
    QVERIFY(one->maximumHeight() >= 34);
}

// A commit strips the surrounding spaces in both the instance and the editor, and records one undo
// step.
void TestNodeWidget::commitTrimsAndRecordsOnce()
{
    auto instance = Instance(Model("Commit", BT::ACTION, { Port("port", BT::INPUT) }));
    NodeWidget widget(instance);
    widget.show();
    QApplication::setActiveWindow(&widget);
    PortEdit* edit = Editors(&widget).at(0);
    QSignalSpy undoable(&widget, &NodeWidget::undoableChange);
    typing::CommitField(edit, "  42  ");
    QCOMPARE(instance->port_values[0], std::string("42"));
    QCOMPARE(edit->toPlainText(), QString("42"));
    QCOMPARE(undoable.count(), 1);

    // Return and then the loss of focus each try to commit the same "42" again. An unchanged value
    // must not add a step, or undo would appear to do nothing.
    Commit(edit);
    widget.setFocus();
    QCOMPARE(undoable.count(), 1);
}

void TestNodeWidget::typingAnnouncesChange()
{
    auto instance = Instance(Model("Type", BT::ACTION, { Port("port", BT::INPUT) }));
    NodeWidget widget(instance);
    widget.show();
    QApplication::setActiveWindow(&widget);
    PortEdit* edit = Editors(&widget).at(0);
    // The editor gets the focus before the spies exist, so only the typing is counted: three
    // characters, three signals.
    typing::Focus(edit);
    QSignalSpy changed(&widget, &NodeWidget::changed);
    QSignalSpy undoable(&widget, &NodeWidget::undoableChange);
    typing::TypeText(edit, "abc");
    QCOMPARE(changed.count(), 3);
    // Typing alone edits the editor, not the instance.
    QCOMPARE(undoable.count(), 0);
    QCOMPARE(instance->port_values[0], std::string());
}

// A node whose model type is UNDEFINED is treated as the root. Unlocking it has no effect, its
// editor stays read-only, and a double click asks for no configuration.
void TestNodeWidget::rootStaysLocked()
{
    auto instance = Instance(Model("Root", BT::UNDEFINED, { Port("p", BT::INPUT) }));
    NodeWidget widget(instance);
    widget.show();
    widget.lock(false);
    QVERIFY(widget.property("locked").toBool());
    QVERIFY(Editors(&widget).at(0)->isReadOnly());
    QSignalSpy config(&widget, &NodeWidget::configRequested);
    DoublePress(&widget, CentreIn(&widget, Label(&widget, "embeddedType")));
    QCOMPARE(config.count(), 0);
}

// Locking makes the editors read-only and disables the comment button; unlocking reverses both.
void TestNodeWidget::lockMakesReadOnly()
{
    auto instance = Instance(Model("Lock", BT::ACTION, { Port("p", BT::INPUT) }));
    instance->attributes[sapla::comment] = "c";
    NodeWidget widget(instance);
    auto* button = widget.findChild<QPushButton*>("embeddedCommentButton");
    QVERIFY(!Editors(&widget).at(0)->isReadOnly());
    widget.lock(true);
    QVERIFY(widget.property("locked").toBool());
    QVERIFY(Editors(&widget).at(0)->isReadOnly());
    QVERIFY(!button->isEnabled());

    // Rows built while locked start read-only.
    SetDisplay(true, true, false, true);
    // The rows are rebuilt here, so the lock state has to be applied to the new editors too. The
    // comment button found at the start is still used below, because the header is kept.
    widget.onStyleUpdated();
    QVERIFY(Editors(&widget).at(0)->isReadOnly());

    widget.lock(false);
    QVERIFY(!Editors(&widget).at(0)->isReadOnly());
    QVERIFY(button->isEnabled());
}

// The widget pairs single presses itself, so the test sends two plain presses rather than a
// double-click event. The second one raises the request, with no special area and index -1.
void TestNodeWidget::doubleClickWithoutSections()
{
    NodeWidget widget(Instance(Model("Plain", BT::ACTION)));
    widget.show();
    QSignalSpy config(&widget, &NodeWidget::configRequested);
    const QPoint pos = CentreIn(&widget, Label(&widget, "embeddedType"));
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, pos);
    QCOMPARE(config.count(), 0);
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, pos);
    QCOMPARE(config.count(), 1);
    QCOMPARE(config.at(0).at(0).value<ClickedArea>(), ClickedArea::kNone);
    QCOMPARE(config.at(0).at(1).toInt(), -1);
    // The pair is used up: the next press starts a new double click.
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, pos);
    QCOMPARE(config.count(), 1);
    // Presses further apart than the interval never pair.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, pos);
    QCOMPARE(config.count(), 1);
}

// The reported area depends on the model type as well as the position: the port section of a
// subtree stands for its remaps.
void TestNodeWidget::doubleClickOnSubtreePorts()
{
    auto instance = Instance(Model("Sub", BT::SUBTREE, { Port("goal", BT::REMAP) }));
    NodeWidget widget(instance);
    widget.show();
    QSignalSpy config(&widget, &NodeWidget::configRequested);
    DoublePress(&widget, CentreIn(&widget, Label(&widget, "embeddedPortName")));
    QCOMPARE(config.count(), 1);
    QCOMPARE(config.at(0).at(0).value<ClickedArea>(), ClickedArea::kPortRemaps);

    // The same press on an action's ports asks for the whole node.
    NodeWidget action(Instance(Model("Act", BT::ACTION, { Port("goal", BT::INPUT) })));
    action.show();
    QSignalSpy actionConfig(&action, &NodeWidget::configRequested);
    DoublePress(&action, CentreIn(&action, Label(&action, "embeddedPortName")));
    QCOMPARE(actionConfig.count(), 1);
    QCOMPARE(actionConfig.at(0).at(0).value<ClickedArea>(), ClickedArea::kNone);
}

// With Ctrl held, each press on a subtree opens it at once, so two presses give two signals and
// never count as a double click. For other nodes Ctrl makes no difference, and the same two
// presses pair into one configuration request.
void TestNodeWidget::ctrlPressOpensSubtreeOnlyForSubtrees()
{
    NodeWidget subtree(Instance(Model("Sub", BT::SUBTREE)));
    subtree.show();
    QSignalSpy open(&subtree, &NodeWidget::openCorrespondingSubtree);
    QSignalSpy config(&subtree, &NodeWidget::configRequested);
    const QPoint pos = CentreIn(&subtree, Label(&subtree, "embeddedType"));
    QTest::mousePress(&subtree, Qt::LeftButton, Qt::ControlModifier, pos);
    QTest::mousePress(&subtree, Qt::LeftButton, Qt::ControlModifier, pos);
    QCOMPARE(open.count(), 2);
    QCOMPARE(config.count(), 0);

    NodeWidget action(Instance(Model("Act", BT::ACTION)));
    action.show();
    QSignalSpy actionConfig(&action, &NodeWidget::configRequested);
    const QPoint actionPos = CentreIn(&action, Label(&action, "embeddedType"));
    QTest::mousePress(&action, Qt::LeftButton, Qt::ControlModifier, actionPos);
    QTest::mousePress(&action, Qt::LeftButton, Qt::ControlModifier, actionPos);
    QCOMPARE(actionConfig.count(), 1);
}

// With editors under the labels a port takes two grid rows: port i has its labels in row 2i and
// its editor in row 2i + 1, spanning both columns. For port 1 that is row 2 for the labels and row
// 3 for the editor, where the single-row layout had the editor at row 1, column 2.
void TestNodeWidget::multirowMovesEditorsUnderLabels()
{
    auto instance
        = Instance(Model("Rows", BT::ACTION, { Port("a", BT::INPUT), Port("b", BT::OUTPUT) }));
    instance->port_values = { "1", "{b}" };
    NodeWidget widget(instance);
    QCOMPARE(PositionIn(Editors(&widget).at(1)), (GridPos { 1, 2, 1, 1 }));

    SetDisplay(true, true, false, true);
    QSignalSpy changed(&widget, &NodeWidget::changed);
    widget.onStyleUpdated();
    QVERIFY(changed.count() >= 1);
    // Fetched again because the rebuild replaced the earlier editors.
    const auto editors = Editors(&widget);
    const auto names = Labels(&widget, "embeddedPortName");
    QCOMPARE(editors.size(), size_t(2));
    QCOMPARE(PositionIn(Labels(&widget, "embeddedPortDirection").at(1)), (GridPos { 2, 0, 1, 1 }));
    QCOMPARE(PositionIn(names.at(1)), (GridPos { 2, 1, 1, 1 }));
    QCOMPARE(PositionIn(editors.at(1)), (GridPos { 3, 0, 1, 2 }));
    // Rebuilt rows show the instance's values again.
    QCOMPARE(editors.at(0)->toPlainText(), QString("1"));
    QCOMPARE(editors.at(1)->toPlainText(), QString("{b}"));
    QVERIFY(editors.at(1)->property("isBlackboard").toBool());
}

void TestNodeWidget::hidingPortsHidesTheSection()
{
    auto instance = Instance(Model("Ports", BT::ACTION, { Port("a", BT::INPUT) }));
    NodeWidget widget(instance);
    QWidget* section = Editors(&widget).at(0)->parentWidget();
    QVERIFY(!section->isHidden());
    SetDisplay(false, false, false, true);
    widget.onStyleUpdated();
    // The section is reached through the current editor each time, since a style update may have
    // replaced the widget found before. Hidden ports still have editors; only their container is
    // hidden.
    QVERIFY(Editors(&widget).at(0)->parentWidget()->isHidden());
    SetDisplay(true, false, false, true);
    widget.onStyleUpdated();
    QVERIFY(!Editors(&widget).at(0)->parentWidget()->isHidden());

    NodeWidget noPorts(Instance(Model("None", BT::ACTION)));
    QCOMPARE(Editors(&noPorts).size(), size_t(0));
}

// The return value tells whether anything changed. Repeating the same file and text returns false
// and sends no signal, so callers can set it repeatedly without causing a redraw.
void TestNodeWidget::decorationChangesOnce()
{
    NodeWidget widget(Instance(Model("Deco", BT::ACTION)));
    QWidget* icon = IconOfSize(&widget, 16);
    QVERIFY(icon);
    QVERIFY(icon->isHidden());
    const QString path = TestData("widgets/decoration.svg");
    QSignalSpy changed(&widget, &NodeWidget::changed);
    QVERIFY(widget.setDecoration(path, "breakpoint"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!widget.setDecoration(path, "breakpoint"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!icon->isHidden());
    QVERIFY(icon->toolTip().contains("breakpoint"));

    // The decoration is tinted red.
    widget.show();
    const QImage image = icon->grab().toImage();
    QCOMPARE(image.pixelColor(image.rect().center()), QColor(Qt::red));

    // Two empty strings remove the decoration, which counts as a change.
    QVERIFY(widget.setDecoration("", ""));
    QVERIFY(icon->isHidden());
}

// True here means that the request differed from the last one, not that an icon was loaded: a file
// of another kind and a missing file both return true and leave the icon hidden.
void TestNodeWidget::decorationAcceptsOnlySvgFiles()
{
    NodeWidget widget(Instance(Model("Deco", BT::ACTION)));
    QWidget* icon = IconOfSize(&widget, 16);
    QVERIFY(widget.setDecoration(TestData("widgets/decoration.txt"), "x"));
    QVERIFY(icon->isHidden());
    QVERIFY(widget.setDecoration(TestData("widgets/no_such_file.svg"), "x"));
    QVERIFY(icon->isHidden());
}

// The shorthand is expanded with the port's own name before comparing. In port "goal" the value
// "{=}" means "{goal}", so the first two editors match and the third, "{x}", does not. An empty
// key matches nothing and removes the earlier highlight.
void TestNodeWidget::highlightCountsMatchingEditors()
{
    auto instance = Instance(Model("Keys", BT::ACTION,
        { Port("goal", BT::INPUT), Port("other", BT::INPUT), Port("third", BT::INPUT) }));
    instance->port_values = { "{=}", "{goal}", "{x}" };
    NodeWidget widget(instance);
    QCOMPARE(widget.highlightPorts("{goal}"), 2);
    const auto editors = Editors(&widget);
    QVERIFY(editors[0]->property("highlighted").toBool());
    QVERIFY(editors[1]->property("highlighted").toBool());
    QVERIFY(!editors[2]->property("highlighted").toBool());
    QCOMPARE(widget.highlightPorts(""), 0);
    QVERIFY(!editors[0]->property("highlighted").toBool());
}

// The rows give no expected count, because the widget's own answer is what the static functions
// are compared with.
void TestNodeWidget::nodeAloneAnswersAsItsWidget_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("key");
    QTest::newRow("expanded own key") << QStringList { "{=}", "{goal}", "{x}" } << "{goal}";
    QTest::newRow("spaces and lines") << QStringList { " {goal} ", "{go\nal}", "" } << "{goal}";
    QTest::newRow("not a key") << QStringList { "goal", "{goal", "{=}" } << "goal";
    QTest::newRow("nothing asked") << QStringList { "{=}", "{goal}", "{x}" } << "";
    // The shorthand sits in port "other" and so means "{other}"; it must not match the key of
    // another port.
    QTest::newRow("other port's own key") << QStringList { "{x}", "{=}", "{third}" } << "{third}";
}

void TestNodeWidget::nodeAloneAnswersAsItsWidget()
{
    // What the canvas answers for a node whose widget is not built yet is what the widget
    // would answer: the port highlight count, the saved state and a loaded state.
    QFETCH(QStringList, values);
    QFETCH(QString, key);
    auto instance = Instance(Model("Keys", BT::ACTION,
        { Port("goal", BT::INPUT), Port("other", BT::INPUT), Port("third", BT::INPUT) }));
    instance->port_values.clear();
    for (const QString& value : values)
        instance->port_values.push_back(value.toStdString());
    instance->attributes[sapla::comment] = "note";
    instance->attributes[sapla::pre_skipIf] = "x > 1";
    // The copy is taken before the widget exists, because the widget works on the shared instance
    // and would change it.
    const sapla::NodeInstance alone = *instance;
    NodeWidget widget(instance);
    QCOMPARE(NodeWidget::HighlightCount(alone, key), widget.highlightPorts(key));
    QCOMPARE(NodeWidget::StateOf(alone), widget.saveState());

    QJsonObject state = widget.saveState();
    state["_name"] = "renamed";
    state["_onSuccess"] = "done = true";
    // A missing entry must be treated the same way on both paths, just like the changed and added
    // ones.
    state.remove("_skipIf");
    QJsonObject ports = state["_ports"].toObject();
    ports["other"] = "{changed}";
    state["_ports"] = ports;
    sapla::NodeInstance written = alone;
    NodeWidget::WriteState(written, state);
    widget.loadState(state);
    QCOMPARE(written.instance_name, instance->instance_name);
    QCOMPARE(written.port_values, instance->port_values);
    QCOMPARE(written.attributes, instance->attributes);
    // The comparisons above would also pass if neither path wrote anything; this one proves that
    // the state was applied.
    QCOMPARE(written.port_values[1], std::string("{changed}"));
}

// The dictionary is one object for the whole process, and the completer reads it directly. The
// words set here are removed at the end so that later cases do not get them as suggestions.
void TestNodeWidget::completionFromTheDictionary()
{
    auto* dictionary
        = qobject_cast<QStringListModel*>(PortsDictionary::Instance()->completerDictionary());
    QVERIFY(dictionary);
    QCOMPARE(PortsDictionary::Instance(), PortsDictionary::Instance());
    dictionary->setStringList({ "{goal_pose}", "{goal_speed}", "{target}" });

    auto instance
        = Instance(Model("Complete", BT::ACTION, { Port("a", BT::INPUT), Port("b", BT::INPUT) }));
    NodeWidget widget(instance);
    widget.show();
    QApplication::setActiveWindow(&widget);
    const auto editors = Editors(&widget);
    QCompleter* completer = editors[0]->completer();
    QVERIFY(completer);
    QCOMPARE(completer->model(), dictionary);
    QVERIFY(completer->wrapAround());

    QSignalSpy shown(&widget, &NodeWidget::showCompleter);
    QSignalSpy editorShown(editors[1], &PortEdit::showCompleter);
    editors[1]->setFocus();
    // Focus moves the shared completer to the second editor; otherwise the list would serve the
    // wrong port.
    QCOMPARE(completer->widget(), editors[1]);
    // The third character opens the list, hence a single signal for three key presses.
    QTest::keyClicks(editors[1], "{go");
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).value<QCompleter*>(), completer);
    const QRect editorRect = editorShown.at(0).at(0).toRect();
    const QRect widgetRect = shown.at(0).at(1).toRect();
    QCOMPARE(widgetRect.size(), editorRect.size());
    // The editor reports the rectangle in its own coordinates and the widget passes it on in the
    // widget's, so the corner shifts by the editor's position while the size stays.
    QCOMPARE(widgetRect.topLeft(), editors[1]->mapTo(&widget, editorRect.topLeft()));
    // "{go" begins two of the three words; "{target}" is left out.
    QCOMPARE(completer->completionCount(), 2);
    QCOMPARE(completer->currentCompletion(), QString("{goal_pose}"));

    editors[1]->insertCompletion("{goal_speed}");
    Commit(editors[1]);
    QCOMPARE(instance->port_values[1], std::string("{goal_speed}"));
    dictionary->setStringList({});
}

void TestNodeWidget::instanceUpdateRebuilds()
{
    auto instance = Instance(Model("Outer", BT::ACTION, { Port("a", BT::INPUT) }));
    NodeWidget widget(instance);
    QSignalSpy changed(&widget, &NodeWidget::changed);
    instance->instance_name = "renamed";
    instance->port_values[0] = "{new}";
    widget.onInstanceUpdated();
    QCOMPARE(Label(&widget, "embeddedNameLabel")->text(), QString("renamed"));
    QVERIFY(!Label(&widget, "embeddedNameLabel")->isHidden());
    QCOMPARE(Editors(&widget).at(0)->toPlainText(), QString("{new}"));
    QVERIFY(Editors(&widget).at(0)->property("isBlackboard").toBool());
    QCOMPARE(changed.count() >= 1, true);

    // A model with fewer ports drops the rows it no longer has.
    instance->model = Model("Outer", BT::ACTION, {});
    // The values are matched to the ports by index, so they are emptied together with the ports
    // before the widget is told to update.
    instance->port_values.clear();
    widget.onInstanceUpdated();
    QCOMPARE(Editors(&widget).size(), size_t(0));
}

void TestNodeWidget::unsetLayoutSettingsMeanMultirowAfterConstruction()
{
    // Wipes what init() stored, so the widget meets no settings at all. The editor then sits at
    // row 1 across two columns, which is the layout with editors under the labels.
    QSettings().clear();
    auto instance = Instance(Model("Defaults", BT::ACTION, { Port("a", BT::INPUT) }));
    NodeWidget widget(instance);
    QCOMPARE(PositionIn(Editors(&widget).at(0)), (GridPos { 1, 0, 1, 2 }));
}

// Losing the focus normally commits an editor, but during destruction it must not: the typed text
// is dropped and the port stays empty. The instance is shared, so it can still be read after the
// widget has gone.
void TestNodeWidget::destroyedWithFocusedEditorDoesNotCrash()
{
    auto instance = Instance(Model("Focus", BT::ACTION, { Port("port", BT::INPUT) }));
    auto widget = std::make_unique<NodeWidget>(instance);
    widget->show();
    QApplication::setActiveWindow(widget.get());
    PortEdit* edit = Editors(widget.get()).at(0);
    edit->setFocus();
    QTest::keyClicks(edit, "typed");
    QVERIFY(edit->hasFocus());
    // Closing the window moves the focus away while the node widget is being destroyed.
    widget.reset();
    QCOMPARE(instance->port_values[0], std::string());
}

void TestNodeWidget::themeStylesheetsRegistered()
{
    // A built-in theme is built only when it has no entry yet, so one left by another case would
    // hide what this one checks.
    NodeWidget::embeddedStylesheets.clear();
    const QString dark = ThemeJsonText("dark", ":/resources");
    const QString light = ThemeJsonText("light", ":/resources");
    QVERIFY(!dark.isEmpty());
    NodeWidget::SetThemeStylesheet("dark", dark);
    const QString darkSheet = NodeWidget::embeddedStylesheets.value("dark");
    QVERIFY(darkSheet.contains("embeddedPortDirection"));
    QVERIFY(darkSheet.contains("#23a8f2")); // the dark conditions background
    // A "${" left in the sheet would be a placeholder that found no value in the theme.
    QVERIFY(!darkSheet.contains("${"));

    // The built-in themes are built once; "custom" follows every call.
    NodeWidget::SetThemeStylesheet("dark", light);
    // The call above passed the light palette under the name "dark", and the existing entry had to
    // win.
    QCOMPARE(NodeWidget::embeddedStylesheets.value("dark"), darkSheet);
    NodeWidget::SetThemeStylesheet("custom", dark);
    QCOMPARE(NodeWidget::embeddedStylesheets.value("custom"), darkSheet);
    NodeWidget::SetThemeStylesheet("custom", light);
    QVERIFY(NodeWidget::embeddedStylesheets.value("custom").contains("#fff0c7"));

    // A theme without the node-widget palette fails and keeps the entry it had.
    const QString before = NodeWidget::embeddedStylesheets.value("custom");
    try {
        NodeWidget::SetThemeStylesheet("custom", R"({"theme": "dark"})");
        QFAIL("no error for a theme without \"EmbeddedWidgetStyle\"");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString(error.what()), QString("Error in JSON file"));
    }
    // The error must come before the entry is replaced, so a bad custom theme leaves the last good
    // one in use.
    QCOMPARE(NodeWidget::embeddedStylesheets.value("custom"), before);
}

// The widget looks up its sheet by the theme name in the settings, on construction and on each
// style update. The type label found once is used after the switch too, so it must survive the
// update.
void TestNodeWidget::widgetTakesTheThemeStylesheet()
{
    NodeWidget::embeddedStylesheets.clear();
    NodeWidget::SetThemeStylesheet("dark", ThemeJsonText("dark", ":/resources"));
    NodeWidget::SetThemeStylesheet("light", ThemeJsonText("light", ":/resources"));
    QSettings().setValue("Settings::node_editor_theme", "light");
    NodeWidget widget(Instance(Model("Styled", BT::ACTION)));
    QCOMPARE(widget.styleSheet(), NodeWidget::embeddedStylesheets.value("light"));
    QLabel* type = Label(&widget, "embeddedType");
    // Qt applies style sheet colours when a widget is polished, normally on first show. This
    // widget is never shown, so polishing is forced before the palette is read.
    type->ensurePolished();
    QCOMPARE(type->palette().color(type->foregroundRole()), QColor("#222222"));

    QSettings().setValue("Settings::node_editor_theme", "dark");
    widget.onStyleUpdated();
    QCOMPARE(widget.styleSheet(), NodeWidget::embeddedStylesheets.value("dark"));
    type->ensurePolished();
    QCOMPARE(type->palette().color(type->foregroundRole()), QColor("white"));

    // A theme that nobody registered leaves the widget without a style sheet.
    QSettings().setValue("Settings::node_editor_theme", "sepia");
    widget.onStyleUpdated();
    QCOMPARE(widget.styleSheet(), QString());
    // Empties the shared table so that later cases do not pick up these sheets.
    NodeWidget::embeddedStylesheets.clear();
}
