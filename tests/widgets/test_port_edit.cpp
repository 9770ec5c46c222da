/*
 * Drives a port editor with simulated keys, clicks, focus changes and hover events, then checks
 * its text, the signals it emits and the keys that reach its parent. Tests that need focus, a
 * sibling field or a completer build a Fixture, whose window is shown and made active before the
 * editor gets the focus. Where typing is mere preparation, the signal spy is created after it, so
 * that the count covers the step under test alone. OpenToolTip sends an enter event and finds the
 * error window as a child of the editor.
 */
#include "test_classes.h"
#include "typing.h"
#include "widget_helpers.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

namespace {

/// A parent that records the keys its children leave to it.
class KeyRecorder : public QWidget
{
public:
    // Kept in order of arrival. Qt passes a key event on to the parent when the child ignores it,
    // so a key that the editor accepts does not show up here.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

/// An editor inside a window that has the focus, as on a canvas.
struct Fixture
{
    // The window stands first so that it is destroyed last, after the completer and its word list.
    // It owns both fields, because adding them to its layout reparents them, so the raw pointers
    // need no delete.
    KeyRecorder window;
    PortEdit* edit = new PortEdit();
    QLineEdit* other = new QLineEdit();
    QStringListModel words { { "goal_pose", "goal_speed", "other_value" } };
    QCompleter completer { &words };

    Fixture()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        // The window has to be visible and active before setFocus can take effect at once;
        // otherwise the tests that move the focus would see no focus events.
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
};

PortEditErrorToolTip* OpenToolTip(PortEdit* edit)
{
    QEnterEvent enter { QPointF(), QPointF(), QPointF() };
    QApplication::sendEvent(edit, &enter);
    return edit->findChild<PortEditErrorToolTip*>();
}

} // namespace

void TestPortEdit::constructionSettings()
{
    PortEdit edit;
    QCOMPARE(edit.objectName(), QString("embeddedPortEdit"));
    QCOMPARE(edit.maximumHeight(), 34);
    QCOMPARE(edit.wordWrapMode(), QTextOption::NoWrap);
    QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(edit.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(edit.contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(edit.testAttribute(Qt::WA_MouseTracking));
    QCOMPARE(edit.completer(), nullptr);
}

void TestPortEdit::completionOpensFromThreeCharacters()
{
    Fixture f;
    f.edit->setCompleter(&f.completer);
    QCOMPARE(f.completer.widget(), f.edit);
    QCOMPARE(f.completer.caseSensitivity(), Qt::CaseInsensitive);
    QSignalSpy shown(f.edit, &PortEdit::showCompleter);

    // Two characters stay below the limit and the third emits once. Without Shift the click adds a
    // lower-case a; as case is ignored, "GOa" matches goal_pose and goal_speed but not
    // other_value, hence 2 completions.
    typing::TypeText(f.edit, "GO");
    QCOMPARE(shown.count(), 0);
    QTest::keyClick(f.edit, Qt::Key_A);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(f.completer.completionPrefix(), QString("GOa"));
    QCOMPARE(f.completer.completionCount(), 2);
    QCOMPARE(f.completer.popup()->currentIndex().row(), 0);

    // The signal carries the place for the list: top and height of the text cursor, with the left
    // edge 20 pixels beyond the cursor's right edge.
    const QRect rect = shown.last().at(0).toRect();
    QCOMPARE(rect.left(), f.edit->cursorRect().right() + 20);
    QCOMPARE(rect.top(), f.edit->cursorRect().top());
    QCOMPARE(rect.height(), f.edit->cursorRect().height());
}

void TestPortEdit::completionShortcutAtAnyLength()
{
    Fixture f;
    f.edit->setCompleter(&f.completer);
    // One character is below the automatic limit of three, so the signal counted later can come
    // from the shortcut alone.
    QTest::keyClick(f.edit, Qt::Key_O);
    QSignalSpy shown(f.edit, &PortEdit::showCompleter);
    QTest::keyClick(f.edit, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(f.edit->toPlainText(), QString("o"));
    QCOMPARE(f.completer.completionPrefix(), QString("o"));

    // Without a completer Ctrl+E is an ordinary key and nothing is offered.
    PortEdit plain;
    QSignalSpy plainShown(&plain, &PortEdit::showCompleter);
    QTest::keyClick(&plain, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(plainShown.count(), 0);
}

void TestPortEdit::completionInsertsTheRestOfTheEntry()
{
    Fixture f;
    f.edit->setCompleter(&f.completer);
    typing::TypeText(f.edit, "goa");
    f.edit->insertCompletion("goal_speed");
    // The typed prefix must appear once: "goa" plus "l_speed", not "goagoal_speed".
    QCOMPARE(f.edit->toPlainText(), QString("goal_speed"));

    // A completer serving another editor does not write into this one.
    PortEdit second;
    // This moves the completer's widget to the second editor, so the call on the first one must
    // leave its text alone.
    second.setCompleter(&f.completer);
    f.edit->insertCompletion("goal_pose");
    QCOMPARE(f.edit->toPlainText(), QString("goal_speed"));
}

void TestPortEdit::returnWithListOpenDoesNotCommit()
{
    Fixture f;
    f.edit->setCompleter(&f.completer);
    typing::TypeText(f.edit, "goa");
    f.completer.complete();
    QVERIFY(f.completer.popup()->isVisible());
    QSignalSpy finished(f.edit, &PortEdit::editingFinished);
    // The key goes straight to the editor, not to the popup. While the list is open it must
    // neither emit editingFinished nor add a line break.
    QTest::keyClick(f.edit, Qt::Key_Return);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(f.edit->toPlainText(), QString("goa"));
    f.completer.popup()->hide();
}

void TestPortEdit::returnCommitsAndReachesTheParent()
{
    Fixture f;
    f.edit->setCompleter(&f.completer);
    typing::TypeText(f.edit, "abc");
    QSignalSpy finished(f.edit, &PortEdit::editingFinished);
    QTest::keyClick(f.edit, Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(f.edit->toPlainText(), QString("abc"));
    // The editor accepted the letters, so the parent sees Return only, and sees it once.
    QCOMPARE(f.window.keys, QList<int> { Qt::Key_Return });
}

void TestPortEdit::shiftReturnBreaksTheLine()
{
    Fixture f;
    f.edit->setProperty("portName", "goal");
    // The break falls in the middle of the key, between "{go" and "al}", so highlight has to join
    // the pieces with nothing between them.
    typing::TypeText(f.edit, "{go");
    QSignalSpy finished(f.edit, &PortEdit::editingFinished);
    QTest::keyClick(f.edit, Qt::Key_Return, Qt::ShiftModifier);
    typing::TypeText(f.edit, "al}");
    QCOMPARE(finished.count(), 0);
    QCOMPARE(f.edit->toPlainText(), QString("{go\nal}"));
    QCOMPARE(f.edit->trimmedText(), QString("{go\nal}"));
    // The single-line form joins the lines again.
    QVERIFY(f.edit->highlight("{goal}"));
}

void TestPortEdit::focusOutCommits()
{
    Fixture f;
    typing::TypeText(f.edit, "5");
    QSignalSpy finished(f.edit, &PortEdit::editingFinished);
    // Moving the focus within the active window delivers the focus-out event before setFocus
    // returns, so the test need not wait.
    f.other->setFocus();
    QCOMPARE(finished.count(), 1);
}

void TestPortEdit::expansionHighlightsWithTheSameKey_data()
{
    // An empty portName stands for an editor without that property. The marked column is both the
    // expected result of highlight and the expected value of the highlighted property.
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("marked");
    QTest::newRow("shorthand of goal") << "goal"
                                       << "{=}"
                                       << "{goal}" << true;
    QTest::newRow("goal in braces") << "other"
                                    << "{goal}"
                                    << "{goal}" << true;
    QTest::newRow("spaces around") << "other"
                                   << "  {goal} "
                                   << "{goal}" << true;
    QTest::newRow("other key") << "goal"
                               << "{=}"
                               << "{target}" << false;
    QTest::newRow("no braces") << "goal"
                               << "goal"
                               << "goal" << false;
    // With no port name to fill in, {=} stays as it is: it matches the literal {=} but not {goal}.
    QTest::newRow("no port name keeps shorthand") << ""
                                                  << "{=}"
                                                  << "{=}" << true;
    QTest::newRow("no port name is not goal") << ""
                                              << "{=}"
                                              << "{goal}" << false;
    QTest::newRow("empty key unmarks") << "goal"
                                       << "{=}"
                                       << "" << false;
    QTest::newRow("case matters") << "goal"
                                  << "{=}"
                                  << "{Goal}" << false;
}

void TestPortEdit::expansionHighlightsWithTheSameKey()
{
    QFETCH(QString, portName);
    QFETCH(QString, value);
    QFETCH(QString, key);
    QFETCH(bool, marked);
    PortEdit edit;
    // For an empty name the property stays unset instead of holding an empty string, so the editor
    // meets a missing property.
    if (!portName.isEmpty())
        edit.setProperty("portName", portName);
    edit.setPlainText(value);
    QCOMPARE(edit.highlight(key), marked);
    QCOMPARE(edit.property("highlighted").toBool(), marked);
    QVERIFY(!edit.highlight(""));
    QVERIFY(!edit.property("highlighted").toBool());
}

void TestPortEdit::typingRequestsHighlightOfTheInterpretedKey()
{
    Fixture f;
    f.edit->setProperty("portName", "goal");
    QSignalSpy requested(f.edit, &PortEdit::highlightPortsRequested);
    // Each of the three keystrokes emits a request. The text passes through { and {= before it
    // becomes {=}, so the expanded key {goal} is expected from the last one.
    typing::TypeText(f.edit, "{=}");
    QCOMPARE(requested.count(), 3);
    QCOMPARE(requested.last().at(0).toString(), QString("{goal}"));

    // Text set by the program while another widget has the focus highlights nothing.
    f.other->setFocus();
    // Cleared after the focus change, so that a request raised by losing the focus is not counted
    // against setPlainText.
    requested.clear();
    f.edit->setPlainText("{x}");
    QCOMPARE(requested.count(), 0);
}

void TestPortEdit::pressRequestsNodeSelection()
{
    Fixture f;
    f.edit->setProperty("portName", "goal");
    f.edit->setPlainText("{=}");
    QSignalSpy select(f.edit, &PortEdit::selectNodeRequested);
    QSignalSpy requested(f.edit, &PortEdit::highlightPortsRequested);
    // A text edit receives mouse events on its viewport, hence the target. The argument of
    // selectNodeRequested tells whether Ctrl was held: false for the first click, true for the
    // second.
    QTest::mouseClick(f.edit->viewport(), Qt::LeftButton);
    QTest::mouseClick(f.edit->viewport(), Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(select.count(), 2);
    QCOMPARE(select.at(0).at(0).toBool(), false);
    QCOMPARE(select.at(1).at(0).toBool(), true);
    QVERIFY(requested.count() >= 2);
    QCOMPARE(requested.at(0).at(0).toString(), QString("{goal}"));
}

void TestPortEdit::errorToolTipOpensAndCloses()
{
    Fixture f;
    f.edit->setError("Output ports must use blackboard variables");

    // Hovering (a mouse move inside the editor) opens the window under the editor.
    QTest::mouseMove(f.edit->viewport(), QPoint(5, 5));
    auto* tip = f.edit->findChild<PortEditErrorToolTip*>();
    QVERIFY(tip);
    QCOMPARE(tip->text(), QString("Output ports must use blackboard variables"));
    QCOMPARE(tip->objectName(), QString("embeddedPortEditErrorToolTip"));
    QVERIFY(tip->isVisible());
    QVERIFY(tip->windowFlags().testFlag(Qt::ToolTip));
    QCOMPARE(tip->pos(), f.edit->mapToGlobal(QPoint(0, f.edit->height())));
    // QPointer turns null when its object is deleted, so the test can check for deletion without
    // touching a dangling pointer.
    QPointer<PortEditErrorToolTip> guard(tip);

    // Another enter while it is open opens no second window.
    OpenToolTip(f.edit);
    QCOMPARE(f.edit->findChildren<PortEditErrorToolTip*>().size(), 1);

    // A key pressed anywhere else closes and deletes it.
    QTest::keyClick(f.other, Qt::Key_X);
    QTest::qWait(0);
    // deleteLater only posts an event, and the test runs no event loop of its own here, so it
    // delivers deferred deletions by hand before reading the guard.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());

    // Hovering again reopens it; leaving the editor closes it.
    guard = OpenToolTip(f.edit);
    QVERIFY(guard);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.edit, &leave);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());

    // A mouse press on another widget closes it too; a new text shows at the next hover.
    guard = OpenToolTip(f.edit);
    QTest::mousePress(f.other, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
    f.edit->setError("Blackboard values should start with '{' and end with '}'.");
    guard = OpenToolTip(f.edit);
    QCOMPARE(guard->text(), QString("Blackboard values should start with '{' and end with '}'."));
}

void TestPortEdit::emptyErrorOpensNoToolTip()
{
    Fixture f;
    QVERIFY(!OpenToolTip(f.edit));
    f.edit->setError("bad");
    f.edit->setError("");
    QVERIFY(!OpenToolTip(f.edit));
}

void TestPortEdit::readOnlyEditorOffersNoCompletion()
{
    Fixture f;
    f.edit->setCompleter(&f.completer);
    f.edit->setPlainText("goal");
    f.edit->setReadOnly(true);
    QSignalSpy shown(f.edit, &PortEdit::showCompleter);
    QTest::keyClick(f.edit, Qt::Key_A);
    QTest::keyClick(f.edit, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(shown.count(), 0);
    // The prefix is set by hand because no typing does it here. With a matching prefix and the
    // completer bound to this editor, the read-only state is what has to stop the insertion.
    f.completer.setCompletionPrefix("goal");
    f.edit->insertCompletion("goal_pose");
    QCOMPARE(f.edit->toPlainText(), QString("goal"));
}
