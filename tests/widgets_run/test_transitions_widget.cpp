/*
 * Exercises the transitions table as a user would: a test finds child controls by object name,
 * clicks or types into them, then reads the outcome from the proxy's rows, the spin boxes, the
 * saved settings or the recorded signals. Saved settings are the state shared between tests, and
 * the widget reads them while it is being constructed, so init clears them first and a test that
 * needs a stored value writes it before creating the widget. Sample supplies six known rows, which
 * setModel hands to the widget together with the log's start and length. Range changes and seeks
 * leave the widget as signals, so a test plays the owner and answers with setTimeRange or
 * onPositionUpdated.
 */
#include "run_fixtures.h"
#include "test_classes.h"

#include "widgets/filter_widget.h"
#include "widgets/transitions_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "stylesheet.h"

#include <QFile>
#include <QScopeGuard>

#include <optional>

// Lets the optional uid travel inside a QVariant, both as a column of doubleClickSeeks_data and as
// an argument recorded by QSignalSpy.
Q_DECLARE_METATYPE(std::optional<uint16_t>)

namespace {

// The returned pointer is never null, so callers use it unchecked. A missing child ends the whole
// run through qFatal, since QVERIFY returns without a value and cannot be used in a function that
// must return one.
template <typename T> T* Child(QWidget& widget, const char* name)
{
    auto* child = widget.findChild<T*>(name);
    if (!child)
        qFatal("no child %s", name);
    return child;
}

/// A run of six rows of four nodes, 1 s apart from 100 s on.
struct Sample
{
    static constexpr Microseconds kStart { 100'000'000 };
    // Six rows 1 s apart leave five gaps, so the last row, at 105 s, lies exactly on kStart +
    // kLength.
    static constexpr Microseconds kLength { 5'000'000 };

    // Created without a parent and not deleted here, because the widget takes it over in setModel.
    // setModelSpansNewLogAndDisposesOld checks that a replaced model is destroyed.
    TransitionsModel* model = nullptr;

    // Without a hub the rows show their bare names. The tests of full names pass one, declared
    // before the widget so that it outlives both widget and model.
    explicit Sample(DataController* hub = nullptr)
        : model(new TransitionsModel(hub, nullptr))
    {
        const struct
        {
            int uid;
            const char* name;
            BT::NodeStatus status;
        } rows[] = {
            { 1, "GoToKitchen", BT::RUNNING },
            { 2, "OpenDoor", BT::SUCCESS },
            { 3, "PickCup", BT::IDLE },
            { 4, "PlaceCup", BT::IDLE_FROM_SUCCESS },
            { 1, "GoToKitchen", BT::FAILURE },
            { 2, "OpenDoor", BT::IDLE },
        };
        int i = 0;
        // Row i is stamped i seconds after kStart, so PickCup, row 2, falls at 102 s. The tests
        // rely on this to turn a time range into a list of rows.
        for (const auto& row : rows)
            model->addTransition(kStart + Microseconds(1'000'000LL * i++), row.uid, row.name,
                row.status, BT::IDLE, false);
    }
};

// Reads column 1 through the proxy, so the result has the filters applied, the row order of the
// table and the short or full form now displayed. The proxy is asked for anew on each call because
// setModel brings in a new one.
QStringList ShownNames(TransitionsWidget& widget)
{
    QStringList names;
    auto* proxy = widget.proxy();
    for (int r = 0; r < proxy->rowCount(); ++r)
        names.append(proxy->index(r, 1).data().toString());
    return names;
}

// setText does not emit editingFinished, and the widget applies a typed filter on that signal.
// Emitting it by hand stands in for pressing Return or leaving the line.
void SetFilter(TransitionsWidget& widget, const QString& text)
{
    auto* line = Child<QLineEdit>(widget, "lineEditFilter");
    line->setText(text);
    emit line->editingFinished();
}

// QIcon has no equality operator, so icons are compared by their pixels, drawn at one fixed size.
QImage IconImage(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

} // namespace

// Qt Test calls this before each test function and again before each data row. Without it, an
// option clicked in one test would be stored and change the starting state of the next.
void TestTransitionsWidget::init()
{
    for (const auto* key : { &Keys::TransitionsHideIdle, &Keys::TransitionsHidePrevious,
             &Keys::TransitionsShowFullname, &Keys::TransitionsFocusNode,
             &Keys::TransitionsOptionsOpen, &Keys::TransitionsRangeOpen })
        key->remove();
}

void TestTransitionsWidget::defaultsLeaveSectionsClosed()
{
    TransitionsWidget widget;
    // isVisible is false for every child of a hidden window, so without show() the two checks
    // below would pass whatever the state of the sections.
    widget.show();
    QVERIFY(!Child<QFrame>(widget, "frameRange")->isVisible());
    QVERIFY(!Child<QFrame>(widget, "frameOptions")->isVisible());
    for (const char* name :
        { "checkBoxIdle", "checkBoxPrevious", "checkBoxFullname", "checkBoxFocusNode" })
        QVERIFY(!Child<QCheckBox>(widget, name)->isChecked());
    const QImage right = IconImage(QIcon(":/resources/icons_svg/caret-right.svg"));
    const QImage bottom = IconImage(QIcon(":/resources/icons_svg/caret-bottom.svg"));
    // Guards the icon checks that follow: if the resources failed to load, or both carets looked
    // alike, comparing images would prove nothing.
    QVERIFY(!right.isNull() && right != bottom);
    auto* range = Child<QToolButton>(widget, "toolButtonRange");
    QCOMPARE(IconImage(range->icon()), right);
    range->click();
    QVERIFY(Child<QFrame>(widget, "frameRange")->isVisible());
    QCOMPARE(IconImage(range->icon()), bottom);
    QCOMPARE(Child<QLineEdit>(widget, "lineEditFilter")->placeholderText(),
        QString("Filter by Node Name"));
    QVERIFY(!widget.skipIdle());
}

void TestTransitionsWidget::settingsSurviveToTheNextWidget()
{
    {
        // The inner scope destroys the first widget before the second is built, so the state can
        // reach the second one through the settings alone.
        TransitionsWidget first;
        first.show();
        Child<QCheckBox>(first, "checkBoxIdle")->click();
        Child<QCheckBox>(first, "checkBoxFullname")->click();
        Child<QToolButton>(first, "toolButtonOptions")->click();
    }
    QSettings settings;
    // The keys are spelled out rather than taken from Keys, which pins the stored names: renaming
    // one would lose the options users have saved. A missing key also reads as false, so the
    // hide_previous check holds whether or not it was written.
    QCOMPARE(settings.value("LogTransitions::hide_idle").toBool(), true);
    QCOMPARE(settings.value("LogTransitions::hide_previous").toBool(), false);
    QCOMPARE(settings.value("LogTransitions::options").toBool(), true);

    TransitionsWidget second;
    second.show();
    QVERIFY(Child<QCheckBox>(second, "checkBoxIdle")->isChecked());
    QVERIFY(Child<QCheckBox>(second, "checkBoxFullname")->isChecked());
    QVERIFY(!Child<QCheckBox>(second, "checkBoxPrevious")->isChecked());
    QVERIFY(!Child<QCheckBox>(second, "checkBoxFocusNode")->isChecked());
    QVERIFY(Child<QFrame>(second, "frameOptions")->isVisible());
    QVERIFY(!Child<QFrame>(second, "frameRange")->isVisible());
    // The stored values took effect as a toggle would.
    QVERIFY(second.skipIdle());
    QVERIFY(second.proxy()->hideIdle());
    QVERIFY(second.model()->showFullname());
}

// The rows fix the filter's rules: words are split at spaces, case is ignored, each plain word
// must occur somewhere in the name, and a word with a leading dash excludes. For "p cup", OpenDoor
// has the p but no cup and is dropped. For "o -kitchen", GoToKitchen and OpenDoor both contain an
// o, and the exclusion leaves the two OpenDoor rows.
void TestTransitionsWidget::nameFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    const QStringList all { "GoToKitchen", "OpenDoor", "PickCup", "PlaceCup", "GoToKitchen",
        "OpenDoor" };
    QTest::newRow("empty") << "" << all;
    QTest::newRow("one word, any case") << "cup" << QStringList { "PickCup", "PlaceCup" };
    QTest::newRow("two words both needed") << "p cup" << QStringList { "PickCup", "PlaceCup" };
    QTest::newRow("two words narrowing") << "pick cup" << QStringList { "PickCup" };
    QTest::newRow("exclusion") << "-door"
                               << QStringList { "GoToKitchen", "PickCup", "PlaceCup",
                                      "GoToKitchen" };
    QTest::newRow("inclusion and exclusion")
        << "o -kitchen" << QStringList { "OpenDoor", "OpenDoor" };
    // A dash with nothing after it still counts as an exclusion and leaves no rows, unlike the
    // empty filter, which shows all six.
    QTest::newRow("lone dash hides all") << "-" << QStringList {};
    QTest::newRow("no match") << "zzz" << QStringList {};
}

void TestTransitionsWidget::nameFilter()
{
    QFETCH(QString, filter);
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    SetFilter(widget, filter);
    QTEST(ShownNames(widget), "shown");
}

void TestTransitionsWidget::typingAppliesOnlyWhenEditingFinishes()
{
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    auto* line = Child<QLineEdit>(widget, "lineEditFilter");
    line->setFocus();
    QTest::keyClicks(line, "cup");
    // All six rows remain although "cup" is in the line, because no editingFinished has been
    // emitted yet. Return then narrows them to PickCup and PlaceCup.
    QCOMPARE(widget.proxy()->rowCount(), 6);
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(widget.proxy()->rowCount(), 2);

    // Leaving the line applies what was typed too.
    QTest::keyClicks(line, " pick");
    // The line now reads "cup pick", which would leave PickCup alone, but the earlier filter "cup"
    // is still the one applied.
    QCOMPARE(widget.proxy()->rowCount(), 2);
    Child<QTableView>(widget, "tableView")->setFocus();
    // Retried because setFocus takes effect only once the window is active, and the line finishes
    // its edit when it loses the focus.
    QTRY_COMPARE(widget.proxy()->rowCount(), 1);
}

void TestTransitionsWidget::clearButtonShowsAllRowsAtOnce()
{
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    SetFilter(widget, "door");
    QCOMPARE(widget.proxy()->rowCount(), 2);
    auto* line = Child<QLineEdit>(widget, "lineEditFilter");
    // QLineEdit offers no accessor for its clear button, so it is picked out as the visible tool
    // button inside the line. This needs a shown window, and the text set above gives the button
    // something to clear.
    QToolButton* clearButton = nullptr;
    for (auto* button : line->findChildren<QToolButton*>()) {
        if (button->isVisible())
            clearButton = button;
    }
    QVERIFY(clearButton);
    QTest::mouseClick(clearButton, Qt::LeftButton);
    QCOMPARE(line->text(), QString());
    QCOMPARE(widget.proxy()->rowCount(), 6);

    // clear() empties the line without applying it and empties the model.
    SetFilter(widget, "door");
    widget.clear();
    QCOMPARE(line->text(), QString());
    // After clear() the line and the applied filter differ on purpose: the line is empty while the
    // proxy still holds "door".
    QCOMPARE(widget.proxy()->filter(), QString("door"));
    QCOMPARE(widget.model()->rowCount(), 0);
}

void TestTransitionsWidget::lineEmptiedByKeyboardShowsAllRows_data()
{
    // The number selects the key sequence in the test: 0 for four backspaces, 1 for Ctrl+A then
    // Delete, 2 for Ctrl+A then Ctrl+X.
    QTest::addColumn<int>("way");
    QTest::newRow("backspace, one character at a time") << 0;
    QTest::newRow("select all, then delete") << 1;
    QTest::newRow("select all, then cut") << 2;
}

// Emptying the line with the keys shows every row at once, as the clear button does, while a
// shortened word waits for the edit to finish.
void TestTransitionsWidget::lineEmptiedByKeyboardShowsAllRows()
{
    QFETCH(int, way);
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    auto* line = Child<QLineEdit>(widget, "lineEditFilter");
    line->setFocus();
    QTest::keyClicks(line, "door");
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(widget.proxy()->rowCount(), 2);

    if (way == 0) {
        // "door" has four letters, so three presses leave lengths 3, 2 and 1 with the old filter
        // still applied. The fourth press, after the loop, empties the line and must show all
        // rows.
        for (int left = 3; left >= 1; --left) {
            QTest::keyClick(line, Qt::Key_Backspace);
            QCOMPARE(line->text().size(), left);
            QCOMPARE(widget.proxy()->rowCount(), 2); // "doo", "do", "d": not yet applied
        }
        QTest::keyClick(line, Qt::Key_Backspace);
    } else {
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(line, way == 1 ? Qt::Key_Delete : Qt::Key_X,
            way == 1 ? Qt::NoModifier : Qt::ControlModifier);
    }
    QCOMPARE(line->text(), QString());
    QVERIFY(line->hasFocus()); // the edit has not finished
    // The filter itself is checked as well as the row count, since the rows must return because
    // the empty text was applied, with no Return pressed and no focus lost.
    QCOMPARE(widget.proxy()->filter(), QString());
    QCOMPARE(widget.proxy()->rowCount(), 6);

    // Typing again filters when the edit finishes, as before.
    QTest::keyClicks(line, "cup");
    // Emptying the line applies at once, but typing into it does not: "cup" leaves six rows until
    // Return.
    QCOMPARE(widget.proxy()->rowCount(), 6);
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(widget.proxy()->rowCount(), 2);
}

// Rows with status IDLE go, namely PickCup and the second OpenDoor. PlaceCup stays because
// IDLE_FROM_SUCCESS is a different status that still tells how the node ended.
void TestTransitionsWidget::hideIdleKeepsIdleAfterValues()
{
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    Child<QToolButton>(widget, "toolButtonOptions")->click();
    // Lets the layout place the section just opened, so the checkbox has its final geometry before
    // the mouse position is worked out.
    QCoreApplication::processEvents();
    auto* idle = Child<QCheckBox>(widget, "checkBoxIdle");
    // Clicks near the left edge because a checkbox reacts only over its indicator and text. In a
    // wide row its centre may lie beyond both.
    QTest::mouseClick(idle, Qt::LeftButton, {}, QPoint(8, idle->height() / 2));
    QVERIFY(widget.skipIdle());
    QCOMPARE(
        ShownNames(widget), (QStringList { "GoToKitchen", "OpenDoor", "PlaceCup", "GoToKitchen" }));
    Child<QCheckBox>(widget, "checkBoxIdle")->click();
    QCOMPARE(widget.proxy()->rowCount(), 6);
}

void TestTransitionsWidget::hidePreviousHidesColumn()
{
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    auto* table = Child<QTableView>(widget, "tableView");
    // isColumnHidden reports the header's state rather than what is on screen, so this test never
    // has to show the widget. Column 2 is the previous status.
    QVERIFY(!table->isColumnHidden(2));
    Child<QCheckBox>(widget, "checkBoxPrevious")->click();
    QVERIFY(table->isColumnHidden(2));
    // A new model keeps the column hidden.
    Sample other;
    widget.setModel(other.model, Sample::kStart, Sample::kLength);
    QVERIFY(table->isColumnHidden(2));
    Child<QCheckBox>(widget, "checkBoxPrevious")->click();
    QVERIFY(!table->isColumnHidden(2));
}

// The filter text stays "kitchen/" while the names change under it, so toggling the checkbox must
// run the filter again by itself. Bare names hold no slash and give 0 rows. With full names, uids
// 1, 3 and 1 match; uids 2 and 4 are not in the hub, so their rows gain no "Kitchen/" and stay
// out.
void TestTransitionsWidget::fullnameRefiltersAgainstFullNames()
{
    const ScopedFormat scoped(BT::KSTRN_4);
    auto hub = MakeHub("Kitchen", { { 1, "GoToKitchen" }, { 3, "PickCup" } });
    TransitionsWidget widget;
    Sample sample(hub.get());
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    SetFilter(widget, "kitchen/");
    QCOMPARE(widget.proxy()->rowCount(), 0);
    Child<QCheckBox>(widget, "checkBoxFullname")->click();
    QCOMPARE(ShownNames(widget),
        (QStringList { "Kitchen/GoToKitchen", "Kitchen/PickCup", "Kitchen/GoToKitchen" }));
    Child<QCheckBox>(widget, "checkBoxFullname")->click();
    QCOMPARE(widget.proxy()->rowCount(), 0);
}

void TestTransitionsWidget::applySwapsAndOnlyAsks()
{
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    QSignalSpy asked(&widget, &TransitionsWidget::timeRangeChangeRequested);
    // The start is deliberately later than the end. Apply must order the two, giving a start of
    // 1.25 s and a length of 3.5 - 1.25 = 2.25 s.
    Child<QDoubleSpinBox>(widget, "spinStart")->setValue(3.5);
    Child<QDoubleSpinBox>(widget, "spinEnd")->setValue(1.25);
    Child<QPushButton>(widget, "buttonApplyRange")->click();
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked[0][0].value<Microseconds>(), Sample::kStart + Microseconds(1'250'000));
    // The second argument is the length of the range, not its end.
    QCOMPARE(asked[0][1].value<Microseconds>(), Microseconds(2'250'000));
    // The rows change only when the owner answers.
    QCOMPARE(widget.proxy()->rowCount(), 6);
    // The test answers as the owner would. The range runs from 101.25 s to 103.5 s, which takes in
    // the rows at 102 s and 103 s.
    widget.setTimeRange(asked[0][0].value<Microseconds>(), asked[0][1].value<Microseconds>());
    QCOMPARE(ShownNames(widget), (QStringList { "PickCup", "PlaceCup" }));
}

void TestTransitionsWidget::resetAsksForTheWholeLog()
{
    TransitionsWidget widget;
    Sample sample;
    // The extra 700 microseconds make the length uneven, to show that it is cut to whole
    // milliseconds: 5'000'700 becomes 5'000'000, or 5.0 s in the spin box.
    widget.setModel(sample.model, Sample::kStart, Microseconds(5'000'700));
    widget.setTimeRange(Sample::kStart + Microseconds(1'000'000), Microseconds(1'000'000));
    // Both ends of a range count: 101 s to 102 s holds the row at 101 s and the one at 102 s.
    QCOMPARE(widget.proxy()->rowCount(), 2);
    QSignalSpy asked(&widget, &TransitionsWidget::timeRangeChangeRequested);
    Child<QPushButton>(widget, "buttonRemoveRange")->click();
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked[0][0].value<Microseconds>(), Sample::kStart);
    // The length in whole milliseconds.
    QCOMPARE(asked[0][1].value<Microseconds>(), Microseconds(5'000'000));
    // The boxes return to the whole log on the click itself. Nothing in this test answers the
    // request, so they do not wait for the owner.
    QCOMPARE(Child<QDoubleSpinBox>(widget, "spinStart")->value(), 0.0);
    QCOMPARE(Child<QDoubleSpinBox>(widget, "spinEnd")->value(), 5.0);
    QCOMPARE(Child<QDoubleSpinBox>(widget, "spinEnd")->maximum(), 5.0);
}

// The boxes take the current position relative to the log's start, cut down to milliseconds rather
// than rounded: 1'234'567 gives 1.234, where rounding would give 1.235, and 4'000'999 gives 4.0.
// Filling them sends no request, which is left to the Apply button.
void TestTransitionsWidget::getStartAndEndTakeCurrentTime()
{
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    QSignalSpy asked(&widget, &TransitionsWidget::timeRangeChangeRequested);
    widget.onPositionUpdated(Sample::kStart + Microseconds(1'234'567), 1);
    Child<QPushButton>(widget, "buttonGetStart")->click();
    widget.onPositionUpdated(Sample::kStart + Microseconds(4'000'999), 4);
    Child<QPushButton>(widget, "buttonGetEnd")->click();
    QCOMPARE(Child<QDoubleSpinBox>(widget, "spinStart")->value(), 1.234);
    QCOMPARE(Child<QDoubleSpinBox>(widget, "spinEnd")->value(), 4.0);
    QCOMPARE(asked.count(), 0);
}

void TestTransitionsWidget::setTimeRangeCutsTheTable()
{
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    // From 101.5 s for 2 s, so up to 103.5 s: the rows at 102 s and 103 s remain. The end box
    // shows start plus length, 1.5 + 2.0 = 3.5.
    widget.setTimeRange(Sample::kStart + Microseconds(1'500'000), Microseconds(2'000'000));
    QVERIFY(widget.proxy()->timeFilter());
    QCOMPARE(ShownNames(widget), (QStringList { "PickCup", "PlaceCup" }));
    QCOMPARE(Child<QDoubleSpinBox>(widget, "spinStart")->value(), 1.5);
    QCOMPARE(Child<QDoubleSpinBox>(widget, "spinEnd")->value(), 3.5);
    // The cut combines with the name filter.
    SetFilter(widget, "place");
    QCOMPARE(ShownNames(widget), QStringList { "PlaceCup" });
    SetFilter(widget, "");
    // The whole log turns the time filter off.
    widget.setTimeRange(Sample::kStart, Sample::kLength);
    // A range equal to the whole log is recognised as no cut, so the filter is switched off rather
    // than left on with limits that happen to pass every row.
    QVERIFY(!widget.proxy()->timeFilter());
    QCOMPARE(widget.proxy()->rowCount(), 6);
}

// With the option off the seek request carries an empty optional. With it on, it carries the uid
// of the row clicked, 3 for PickCup.
void TestTransitionsWidget::doubleClickSeeks_data()
{
    QTest::addColumn<bool>("focus");
    QTest::addColumn<std::optional<uint16_t>>("uid");
    QTest::newRow("focus off") << false << std::optional<uint16_t>();
    QTest::newRow("focus on") << true << std::optional<uint16_t>(3);
}

void TestTransitionsWidget::doubleClickSeeks()
{
    QFETCH(bool, focus);
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    widget.resize(360, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    Child<QCheckBox>(widget, "checkBoxFocusNode")->setChecked(focus);
    SetFilter(widget, "cup"); // proxy row 0 is model row 2
    QSignalSpy seek(&widget, &TransitionsWidget::seekRequested);
    auto* table = Child<QTableView>(widget, "tableView");
    // visualRect answers in viewport coordinates, so the mouse events below go to the viewport and
    // not to the table itself.
    const QRect cell = table->visualRect(widget.proxy()->index(0, 1));
    // A plain click comes first, as in a real double click. The count of exactly one request then
    // also shows that a single click does not seek.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(seek.count(), 1);
    // The clicked proxy row must be mapped back to its model row. Row 0 of the model would give
    // 100 s and uid 1, while the row shown there is model row 2, at 102 s with uid 3.
    QCOMPARE(seek[0][0].value<Microseconds>(), Sample::kStart + Microseconds(2'000'000));
    QTEST(seek[0][1].value<std::optional<uint16_t>>(), "uid");
}

void TestTransitionsWidget::positionSelectsShownRowOnly()
{
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    widget.show();
    auto* table = Child<QTableView>(widget, "tableView");
    // The second argument is a row of the model, not of the table. With no filter set the two
    // agree, so row 3 is selected as row 3.
    widget.onPositionUpdated(Sample::kStart + Microseconds(3'000'000), 3);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows()[0].row(), 3);

    SetFilter(widget, "-pick"); // hides model row 2; row 3 is proxy row 2
    QCOMPARE(table->selectionModel()->selectedRows()[0].row(), 2);
    // Model row 2 is filtered out, so there is nothing to select and the selection stays on model
    // row 3. The checks map back to the source because the filter has shifted the proxy's rows.
    widget.onPositionUpdated(Sample::kStart + Microseconds(2'000'000), 2);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(widget.proxy()->mapToSource(table->selectionModel()->selectedRows()[0]).row(), 3);
    // A row number past the end of the model is ignored and leaves the selection alone.
    widget.onPositionUpdated(Sample::kStart, 99); // no such row
    QCOMPARE(widget.proxy()->mapToSource(table->selectionModel()->selectedRows()[0]).row(), 3);
}

void TestTransitionsWidget::narrowWidthStacksRangeGroups()
{
    TransitionsWidget widget;
    widget.show();
    auto* layout = widget.findChild<QBoxLayout*>("layoutRange");
    QVERIFY(layout);
    widget.resize(300, 600);
    QCoreApplication::processEvents();
    // Makes sure the widget really became 300 wide. Had its minimum size held it wider, the
    // direction would be tested on the wrong side of the limit: 300 still stacks the groups, 301
    // sets them side by side.
    QCOMPARE(widget.width(), 300);
    QCOMPARE(layout->direction(), QBoxLayout::TopToBottom);
    widget.resize(301, 600);
    QCoreApplication::processEvents();
    QCOMPARE(layout->direction(), QBoxLayout::LeftToRight);
}

// A side panel laid out at the widget's least width once cut the statuses and left the
// names a few letters; at that width every column must fit, with room for a name.
void TestTransitionsWidget::leastWidthShowsEveryColumn()
{
    QWidget panel;
    auto* layout = new QHBoxLayout(&panel);
    // Without margins the panel's least width equals the widget's own, so shrinking the panel puts
    // the widget exactly at its minimum.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* widget = new TransitionsWidget;
    layout->addWidget(widget);
    Sample sample;
    widget->setModel(sample.model, Sample::kStart, Sample::kLength);
    panel.resize(1, 600); // the layout keeps the panel at the widget's least width
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto* table = Child<QTableView>(*widget, "tableView");
    // Confirms the premise of the checks below, that the widget is at its least width and no
    // wider.
    QCOMPARE(widget->width(), widget->minimumSizeHint().width());
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    QVERIFY(table->horizontalHeader()->length() <= table->viewport()->width());
    QVERIFY(table->columnWidth(1) >= table->fontMetrics().horizontalAdvance("GoToKitchen"));
}

void TestTransitionsWidget::textsReadWholeUnderTheStyleSheet_data()
{
    QTest::addColumn<bool>("styleSheet");
    QTest::newRow("program style sheet") << true;
    QTest::newRow("no style sheet") << false;
}

void TestTransitionsWidget::textsReadWholeUnderTheStyleSheet()
{
    QFETCH(bool, styleSheet);
    if (styleSheet) {
        QFile file(kStyleResourcePrefix + "/stylesheet_light.qss");
        QVERIFY(file.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(ApplyPaletteToStyleSheet(QString::fromUtf8(file.readAll())));
    }
    // The style sheet belongs to the application and would carry over into later tests. A failing
    // QVERIFY returns early, so the reset runs from a scope guard. The widget is declared later
    // and is therefore destroyed first, before the sheet is removed.
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    const ScopedFormat scoped(BT::KSTRN_4);
    auto hub
        = MakeHub("Kitchen", { { 1, "GoToKitchen" }, { 2, "OpenTheDoorOfTheCupboardSlowly" } });
    // Written before the widget exists, because the stored options are read when it is
    // constructed.
    QSettings().setValue("LogTransitions::show_fullname", true);
    TransitionsWidget widget;
    Sample sample(hub.get());
    // Adds a seventh row with SKIPPED and FAILURE in its two status columns. Its uid 2 gives it
    // the long name from the hub in place of "OpenDoor".
    sample.model->addTransition(
        Sample::kStart + Sample::kLength, 2, "OpenDoor", BT::SKIPPED, BT::FAILURE, false);
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    // The width the window gives the pane by default.
    widget.resize(widget.sizeHint().width(), 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    auto* table = Child<QTableView>(widget, "tableView");
    QHeaderView* header = table->horizontalHeader();

    // All four columns in view, every status whole in either status column.
    QVERIFY(header->length() <= table->viewport()->width());
    // Columns 2 and 3 hold the previous and the new status. Each must have room for every one of
    // these texts, whether or not it occurs in that column here.
    for (int column : { 2, 3 }) {
        for (const char* status : { "RUNNING", "SUCCESS", "FAILURE", "SKIPPED" })
            QVERIFY2(table->columnWidth(column) >= widget.cellWidth(status), status);
    }
    // headerText gives the text as drawn, so equality with the model's header means that no title
    // was shortened.
    for (int column = 0; column < 4; ++column)
        QCOMPARE(widget.headerText(column),
            sample.model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());

    // Narrower, the name column gives way: its header and cells end in "…", the tip keeps the
    // whole name; the statuses stay whole.
    // (As a pane squeezed below the widget's least width leaves it.)
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    // A stretched section ignores resizeSection, so the name column was made interactive before
    // being forced down to 40 pixels.
    header->resizeSection(1, 40);
    QCoreApplication::processEvents();
    const QString shown = widget.headerText(1);
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(table->fontMetrics().horizontalAdvance(shown) <= header->sectionSize(1));
    // Proxy row 1 is the first row with uid 2. Shortening happens in drawing alone: the data and
    // the tool tip both keep the full name.
    const QModelIndex longName = widget.proxy()->index(1, 1);
    QCOMPARE(longName.data().toString(), QString("Kitchen/OpenTheDoorOfTheCupboardSlowly"));
    QCOMPARE(longName.data(Qt::ToolTipRole).toString(), longName.data().toString());
    QCOMPARE(table->textElideMode(), Qt::ElideRight);
    for (int column : { 2, 3 })
        QVERIFY(table->columnWidth(column) >= widget.cellWidth("SUCCESS"));
    // The two data rows save under different names so that neither picture overwrites the other.
    SaveScreenshot(widget, styleSheet ? "transitions_widths_qss" : "transitions_widths");
}

void TestTransitionsWidget::setModelSpansNewLogAndDisposesOld()
{
    TransitionsWidget widget;
    // The widget already has a model before the first setModel. QPointer turns null when its
    // object is destroyed, which is how the disposal is observed.
    QPointer<TransitionsModel> placeholder = widget.model();
    Sample first;
    QPointer<TransitionsModel> firstModel = first.model;
    widget.setModel(first.model, Sample::kStart, Sample::kLength);
    widget.setTimeRange(Sample::kStart + Microseconds(1'000'000), Microseconds(1'000'000));
    // Replaced models are deleted later through a posted event. Sending the DeferredDelete events
    // by hand makes that happen now, as control has not returned to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(placeholder.isNull());

    Sample second;
    // A log with another start and length, set while a 1 s range is still in force, so any
    // leftover of the old range would show. 12'345'678 microseconds must appear as 12.345 s.
    widget.setModel(second.model, Microseconds(0), Microseconds(12'345'678));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(firstModel.isNull());
    auto* start = Child<QDoubleSpinBox>(widget, "spinStart");
    auto* end = Child<QDoubleSpinBox>(widget, "spinEnd");
    QCOMPARE(start->value(), 0.0);
    QCOMPARE(end->value(), 12.345);
    QCOMPARE(end->maximum(), 12.345);
    QCOMPARE(start->maximum(), 12.345);
    // The new proxy starts without a time filter.
    QVERIFY(!widget.proxy()->timeFilter());
    // The sample's rows lie from 100 s on, far outside this 12 s log, so seeing all six proves
    // that no time filter is active.
    QCOMPARE(widget.proxy()->rowCount(), 6);
    QCOMPARE(widget.proxy()->sourceModel(), second.model);

    // Fixed sizes measured once for a loaded log.
    auto* table = Child<QTableView>(widget, "tableView");
    // The row height is taken from the text height of one status plus 6 pixels.
    const int running = table->fontMetrics().boundingRect("RUNNING").height() + 6;
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), running);
    QVERIFY(table->horizontalHeader()->sectionSize(3) >= 60);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
}

void TestTransitionsWidget::filterPopupAppliesOnOk_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("rows");
    // The two popup fields are joined into one filter line, with the excluded word given a dash:
    // "cup" and "pick" become "cup -pick", which leaves PlaceCup. Cancel keeps "door" and its two
    // rows.
    QTest::newRow("ok") << true << "cup -pick" << 1;
    QTest::newRow("cancel") << false << "door" << 2;
}

void TestTransitionsWidget::filterPopupAppliesOnOk()
{
    QFETCH(bool, accept);
    TransitionsWidget widget;
    Sample sample;
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    widget.resize(360, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    SetFilter(widget, "door");

    bool seen = false;
    QRect popupGeometry;
    QString preset;
    // The click below does not return until the popup has closed, so the code that fills it in
    // must be queued beforehand and runs while the popup is open. If no popup is active it leaves
    // seen false and the test fails.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QDialog*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        seen = true;
        // Copied out now because the geometry is compared after the popup has closed.
        popupGeometry = popup->geometry();
        auto* editor = popup->findChild<FilterOptionsWidget*>();
        preset = editor->filterInLineEdit->text();
        editor->filterInLineEdit->setText("cup");
        editor->filterOutLineEdit->setText("pick");
        for (auto* button : editor->findChildren<QPushButton*>()) {
            if (button->text() == (accept ? "Ok" : "Cancel"))
                button->click();
        }
    });
    Child<QPushButton>(widget, "buttonFilterOptions")->click();
    QVERIFY(seen);
    QCOMPARE(preset, QString("door"));
    auto* line = Child<QLineEdit>(widget, "lineEditFilter");
    // The popup opens directly under the filter line and takes its width, so both are compared in
    // screen coordinates.
    QCOMPARE(popupGeometry.topLeft(), line->mapToGlobal(line->rect().bottomLeft()));
    QCOMPARE(popupGeometry.width(), line->width());
    QTEST(line->text(), "line");
    QTEST(widget.proxy()->rowCount(), "rows");
}

void TestTransitionsWidget::liveModeHidesRangeTools()
{
    QSettings().setValue("LogTransitions::range", true);
    TransitionsWidget widget;
    widget.show();
    Child<QToolButton>(widget, "toolButtonOptions")->click();
    QVERIFY(Child<QFrame>(widget, "frameRange")->isVisible());
    // Leaving interactive mode hides the range button, its open section and the focus option,
    // while the idle option stays. Returning to it shows the range section again, so the open
    // state is kept, not reset.
    widget.setInteractiveMode(false);
    QVERIFY(!Child<QToolButton>(widget, "toolButtonRange")->isVisible());
    QVERIFY(!Child<QFrame>(widget, "frameRange")->isVisible());
    QVERIFY(!Child<QCheckBox>(widget, "checkBoxFocusNode")->isVisible());
    QVERIFY(Child<QCheckBox>(widget, "checkBoxIdle")->isVisible());
    widget.setInteractiveMode(true);
    QVERIFY(Child<QFrame>(widget, "frameRange")->isVisible());

    // The live log appends rows and follows them.
    auto* model = new TransitionsModel(nullptr, nullptr);
    // A live log starts with zero start and zero length. That empty span must not act as a range,
    // since all 200 rows are expected to show.
    widget.setModel(model, Microseconds(0), Microseconds(0));
    for (int i = 0; i < 200; ++i) {
        model->addTransition(Microseconds(i * 1000), i % 3, "Live", BT::RUNNING, BT::IDLE, true);
        widget.scrollToBottom();
        // Each new row is laid out before the next is added, so the scrolling is tested step by
        // step as in a running log.
        QCoreApplication::processEvents();
    }
    QCOMPARE(widget.proxy()->rowCount(), 200);
    auto* table = Child<QTableView>(widget, "tableView");
    QCoreApplication::processEvents();
    // Looks just above the lower edge of the viewport. If the view had stayed at the top, a low
    // row number would be found there; rowAt gives -1 below the last row, which fails as well.
    QVERIFY(table->rowAt(table->viewport()->height() - 2) >= 190);
}

void TestTransitionsWidget::liveRowsAreFiltered()
{
    TransitionsWidget widget;
    auto* model = new TransitionsModel(nullptr, nullptr);
    widget.setModel(model, Microseconds(0), Microseconds(0));
    // Both filters are set while the model is still empty, so the rows are tested one by one as
    // they arrive, not by a later filter run.
    SetFilter(widget, "door");
    Child<QCheckBox>(widget, "checkBoxIdle")->setChecked(true);
    const BT::NodeStatus statuses[] = { BT::RUNNING, BT::IDLE, BT::SUCCESS };
    // Of the 30 rows the 15 odd ones are named OpenDoor. The IDLE ones among them are i = 1, 7,
    // 13, 19 and 25, which leaves 10.
    for (int i = 0; i < 30; ++i) {
        model->addTransition(
            Microseconds(i), i % 2, i % 2 ? "OpenDoor" : "Walk", statuses[i % 3], BT::IDLE, true);
    }
    // Odd rows name the door; of those, every third status is IDLE.
    QCOMPARE(widget.proxy()->rowCount(), 10);
    for (const QString& name : ShownNames(widget))
        QCOMPARE(name, QString("OpenDoor"));
}

void TestTransitionsWidget::screenshot()
{
    const ScopedFormat scoped(BT::KSTRN_4);
    auto hub = MakeHub("Kitchen", { { 1, "GoToKitchen" }, { 2, "OpenDoor" } });
    // Both sections are stored as open, so the pictures show every tool in place.
    QSettings().setValue("LogTransitions::range", true);
    QSettings().setValue("LogTransitions::options", true);
    TransitionsWidget widget;
    Sample sample(hub.get());
    widget.setModel(sample.model, Sample::kStart, Sample::kLength);
    // Wider than 300, so the range groups stand side by side in the first picture. The later width
    // of 280 stacks them for the second.
    widget.resize(363, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.onPositionUpdated(Sample::kStart + Microseconds(2'000'000), 2);
    SaveScreenshot(widget, "transitions_widget");
    widget.resize(280, 600);
    // Narrowing changes the direction of the range layout, which can post further layout work. The
    // second call handles what the first one posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto* start = Child<QDoubleSpinBox>(widget, "spinStart");
    // Stacked groups need more height, so this checks that the spin boxes are not squeezed below
    // what they need.
    QVERIFY(start->height() >= start->minimumSizeHint().height());
    SaveScreenshot(widget, "transitions_widget_narrow");
    QVERIFY(!widget.grab().isNull());
}
