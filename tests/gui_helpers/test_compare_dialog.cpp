/*
 * Drives NodeModelCompareDialog with small generated models and checks its warning panel, radio
 * choice, paired viewers and saved geometry, then opens the same dialog through
 * DataPrompts::Interactive().compare. Widgets are looked up by object name, so the strings used
 * here must match the names the dialog gives its children. exec() and compare() block until the
 * dialog closes, so the ModalDriver holding the user's steps has to exist before either is called.
 * Results are read from the dialog object, or from captured locals, once the call has returned.
 */
#include "test_classes.h"

#include "data_prompts.h"
#include "modal_driver.h"
#include "widgets/code_viewer.h"
#include "widgets/node_model_compare_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>

namespace {

// Numbers the ports from 0, so MakeModel(1) and MakeModel(2) agree on port_0 and differ by port_1.
// The prefix ends up in each port's type, which lets a test recognise one side in the viewer text.
sapla::NodeModel MakeModel(int ports, const std::string& typePrefix = "int")
{
    sapla::NodeModel model;
    model.name = "MoveBase";
    model.type = BT::ACTION;
    for (int i = 0; i < ports; ++i) {
        sapla::PortModel port;
        port.name = "port_" + std::to_string(i);
        // With the default prefix the type name is 203 characters, wider than a viewer in a
        // 600-pixel dialog. The horizontal scroll check depends on that.
        port.type_id = typePrefix + std::string(200, 'x'); // long lines
        model.ports.push_back(port);
    }
    return model;
}

// findChild searches the whole widget tree below the dialog and gives null unless both name and
// type match. Callers use the result directly, so the name must exist as a T.
template <typename T> T* Child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(name);
}

// Clicks the real button instead of calling accept(), so the dialog's wiring from button to result
// is covered too. The box must contain the requested button, as button() returns null otherwise.
void Press(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = Child<QDialogButtonBox>(dialog, "buttonBox");
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

} // namespace

void TestCompareDialog::warningPanel()
{
    NodeModelCompareDialog dialog(MakeModel(1), MakeModel(2), nullptr);
    QCOMPARE(dialog.windowTitle(), QString("Overwriting Exisiting Model"));
    auto* frame = Child<QWidget>(&dialog, "frameWarning");
    // This dialog is never shown, so isVisible() would be false for any child. isHidden() reports
    // the widget's own hide flag and works without a window.
    QVERIFY(frame->isHidden());
    dialog.setWarning("");
    QVERIFY(frame->isHidden());

    // The second entry carries markup on purpose, for the plain-text check below.
    dialog.setWarning("main.xml/Patrol\n<b>odd.xml</b>/Tree");
    QVERIFY(!frame->isHidden());
    QCOMPARE(Child<QLabel>(&dialog, "labelWarning")->text(),
        QString("The model is used in the following trees. Overwriting will modify the "
                "nodes!"));
    QVERIFY(!Child<QLabel>(&dialog, "label_2")->pixmap().isNull());
    // Tree names are shown as written, never interpreted as markup.
    QVERIFY(Child<QTextBrowser>(&dialog, "textWarning")->toPlainText().contains("<b>odd.xml</b>"));

    // Clearing a warning that was already displayed must hide the panel again, which the empty
    // call on the fresh dialog could not show.
    dialog.setWarning("");
    QVERIFY(frame->isHidden());
}

void TestCompareDialog::warningPanelFitsShortTreeList()
{
    // A three-line list took a fixed 190-pixel block, squeezing both viewers.
    NodeModelCompareDialog dialog(MakeModel(1), MakeModel(2), nullptr);
    // A heading, a blank line and one tree make three text lines, which is the factor 3 in the
    // height limit below.
    dialog.setWarning("Model being used in the following trees:\n\nmain.xml/Patrol");
    dialog.show();
    // Heights and scroll ranges only mean something once the window is laid out, so the
    // measurements wait for it to be exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* panel = Child<QTextBrowser>(&dialog, "textWarning");
    const int lineSpacing = panel->fontMetrics().lineSpacing();
    // The limit is three lines, the document margin and the frame on both top and bottom, and 4
    // pixels of slack. With a line spacing of 17, a margin of 4 and a frame of 1 that is 51 + 8 +
    // 2 + 4 = 65 pixels.
    QVERIFY2(panel->height() <= 3 * lineSpacing + 2 * int(panel->document()->documentMargin())
                + 2 * panel->frameWidth() + 4,
        qPrintable(QString::number(panel->height())));
    QCOMPARE(panel->verticalScrollBar()->maximum(), 0); // every line still shows

    // A long list stops at the panel's usual size and scrolls.
    QStringList trees;
    for (int i = 0; i < 60; ++i)
        trees << QString("file.xml/Tree%1").arg(i);
    // Replaces the text while the dialog is open, so the panel has to adapt in place. The retrying
    // check after it lets the event loop run until the new layout has given the scroll bar a
    // range.
    dialog.setWarning(trees.join('\n'));
    QTRY_VERIFY(panel->verticalScrollBar()->maximum() > 0);
    QVERIFY(panel->height() <= panel->sizeHint().height());
}

void TestCompareDialog::keepCurrentByUser()
{
    NodeModelCompareDialog dialog(MakeModel(1), MakeModel(2), nullptr);
    ModalDriver driver({ ModalDriver::on<NodeModelCompareDialog>(
        [](NodeModelCompareDialog* d) { Press(d, QDialogButtonBox::Ok); }) });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // No radio button was touched, so this pins the preselected choice: pressing OK straight away
    // keeps the current model.
    QVERIFY(dialog.keepCurrent());
    // The dialog is closed by now, so the checks use the hide flags again. The radio buttons and
    // labelOK are alternatives: one is hidden when the other is offered.
    QVERIFY(!Child<QWidget>(&dialog, "rbCurrent")->isHidden());
    QVERIFY(Child<QWidget>(&dialog, "labelOK")->isHidden());
}

void TestCompareDialog::chooseNewByUser()
{
    NodeModelCompareDialog dialog(MakeModel(1), MakeModel(2), nullptr);
    ModalDriver driver({ ModalDriver::on<NodeModelCompareDialog>([](NodeModelCompareDialog* d) {
        // The radio button has to be clicked before OK, because OK ends the modal loop and fixes
        // the answer.
        QTest::mouseClick(Child<QRadioButton>(d, "rbLoad"), Qt::LeftButton);
        Press(d, QDialogButtonBox::Ok);
    }) });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(!dialog.keepCurrent());

    // A second dialog covers the way out by Escape, which must end in Rejected and not in a choice
    // between the models.
    NodeModelCompareDialog cancelled(MakeModel(1), MakeModel(2), nullptr);
    ModalDriver canceller({ ModalDriver::on<NodeModelCompareDialog>(
        [](NodeModelCompareDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }) });
    QCOMPARE(cancelled.exec(), int(QDialog::Rejected));
}

// Without radio buttons the user can only confirm or cancel, so keepCurrent() must be false as
// soon as they are disabled and still false after OK.
void TestCompareDialog::radioDisabledMeansOverwrite()
{
    NodeModelCompareDialog dialog(MakeModel(1), MakeModel(2), nullptr);
    dialog.setRadioEnabled(false);
    QVERIFY(!dialog.keepCurrent());
    // The name doubles as the failure message, so a failing pass through the loop tells which
    // widget stayed visible.
    for (const char* name : { "rbCurrent", "rbLoad", "labelRadio" })
        QVERIFY2(Child<QWidget>(&dialog, name)->isHidden(), name);
    QVERIFY(!Child<QWidget>(&dialog, "labelOK")->isHidden());
    ModalDriver driver({ ModalDriver::on<NodeModelCompareDialog>(
        [](NodeModelCompareDialog* d) { Press(d, QDialogButtonBox::Ok); }) });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(!dialog.keepCurrent());
}

void TestCompareDialog::viewersScrollInStepAndDoNotWrap()
{
    // Equal port counts give both viewers the same number of lines, so a row offset valid on one
    // side is valid on the other. The prefix "long" marks the right-hand text.
    NodeModelCompareDialog dialog(MakeModel(60), MakeModel(60, "long"), nullptr);
    dialog.resize(600, 400);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* left = Child<CodeViewer>(&dialog, "textExisting");
    auto* right = Child<CodeViewer>(&dialog, "textOverwriting");
    QVERIFY(left->isReadOnly() && right->isReadOnly());
    QVERIFY(left->text().contains("MoveBase"));
    QVERIFY(right->text().contains("long"));

    // A scroll bar clamps its value to its range, so setting 10 needs a maximum above 10 first.
    // With a maximum of 4 it would hold 4 and the comparison would fail.
    QTRY_VERIFY(right->verticalScrollBar()->maximum() > 10);
    right->verticalScrollBar()->setValue(10);
    QCOMPARE(left->verticalScrollBar()->value(), 10);
    QTRY_VERIFY(left->horizontalScrollBar()->maximum() > 0); // long lines are not wrapped
    // The vertical bar was moved on the right and the horizontal one is moved on the left, so both
    // viewers act once as leader and once as follower.
    left->horizontalScrollBar()->setValue(5);
    QCOMPARE(right->horizontalScrollBar()->value(), 5);
    QCOMPARE(left->lineWrapMode(), QPlainTextEdit::NoWrap);
}

void TestCompareDialog::geometryIsRestored()
{
    // A size left over from an earlier run would replace the default of 967 x 534 that is checked
    // first.
    QSettings().remove("NodeModelCompareDialog::geometry");
    {
        NodeModelCompareDialog dialog(MakeModel(1), MakeModel(1), nullptr);
        QCOMPARE(dialog.size(), QSize(967, 534));
        dialog.show();
        dialog.resize(700, 420);
        QTRY_COMPARE(dialog.size(), QSize(700, 420));
    }
    // The block above has destroyed the first dialog, so its geometry must be stored by now.
    QVERIFY(QSettings().contains("NodeModelCompareDialog::geometry"));
    NodeModelCompareDialog again(MakeModel(1), MakeModel(1), nullptr);
    // This dialog is never shown, so the saved size must already be applied during construction.
    QCOMPARE(again.size(), QSize(700, 420));
}

// The untyped model has a name but no ports, and its type is left at the default of NodeModel.
// Building the dialog from it must not throw, and its viewer must still get some text.
void TestCompareDialog::compareModelWithoutTypeDoesNotThrow()
{
    sapla::NodeModel untyped;
    untyped.name = "Broken";
    NodeModelCompareDialog dialog(MakeModel(1), untyped, nullptr);
    QVERIFY(!Child<CodeViewer>(&dialog, "textOverwriting")->text().isEmpty());
}

// pickNew stays false in the rows without a choice, because rbLoad is hidden there and cannot be
// clicked. Answers travel as int, so the enum needs no meta type of its own.
void TestCompareDialog::promptFormsOfTheComparison_data()
{
    QTest::addColumn<bool>("choice");
    QTest::addColumn<bool>("pickNew"); // a click on "New Model" before OK
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("answer");
    using Answer = DataPrompts::CompareAnswer;
    QTest::newRow("choice, OK") << true << false << true << int(Answer::KeepCurrent);
    QTest::newRow("choice, new model") << true << true << true << int(Answer::TakeNew);
    QTest::newRow("choice, cancelled") << true << false << false << int(Answer::Rejected);
    QTest::newRow("no choice, OK") << false << false << true << int(Answer::TakeNew);
    QTest::newRow("no choice, cancelled") << false << false << false << int(Answer::Rejected);
}

void TestCompareDialog::promptFormsOfTheComparison()
{
    QFETCH(bool, choice);
    QFETCH(bool, pickNew);
    QFETCH(bool, accept);
    QFETCH(int, answer);
    // Starts as the opposite of the expected value, so the comparison fails if the driver step
    // never runs.
    bool radiosShown = !choice;
    QString warning;
    ModalDriver driver({ ModalDriver::on<NodeModelCompareDialog>([&](NodeModelCompareDialog* d) {
        // isVisible() is usable here because the step runs while the dialog is open. Everything is
        // read before the click that closes it.
        radiosShown = Child<QWidget>(d, "rbCurrent")->isVisible();
        warning = Child<QTextBrowser>(d, "textWarning")->toPlainText();
        if (pickNew)
            QTest::mouseClick(Child<QRadioButton>(d, "rbLoad"), Qt::LeftButton);
        if (accept)
            Press(d, QDialogButtonBox::Ok);
        else
            QTest::keyClick(d, Qt::Key_Escape);
    }) });
    const auto form
        = choice ? DataPrompts::CompareChoice::Offered : DataPrompts::CompareChoice::None;
    const DataPrompts::CompareAnswer given = DataPrompts::Interactive().compare(
        nullptr, MakeModel(1), MakeModel(2), QStringLiteral("a.xml/Main"), form);
    // Checked first, since the captured values only mean something if the step really ran.
    QVERIFY(driver.finished());
    QCOMPARE(radiosShown, choice);
    QCOMPARE(warning, QStringLiteral("a.xml/Main"));
    QCOMPARE(int(given), answer);
}
