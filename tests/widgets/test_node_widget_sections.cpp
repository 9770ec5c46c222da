/*
 * Checks how a NodeWidget presents and edits the conditions, autoremap flag and expand button of a
 * node, and how it saves and loads that node as JSON. Tests build an instance, hand it to a
 * widget, then find child widgets by object name and compare their text, grid position or
 * visibility. The instance is shared with the widget, so tests also change it directly and call
 * onInstanceUpdated(), or act on the widget and read the instance back. Display options live in
 * QSettings, so they are set before the widget is built or followed by onStyleUpdated().
 */
#include "test_classes.h"
#include "widget_helpers.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace widget_test;
using QtNodes::ClickedArea;
using QtNodes::NodeWidget;

namespace {

// Searches the whole child tree and gives null when no child has that name. RowLabels dereferences
// the result unchecked, so the section has to exist even when it is hidden or empty.
QWidget* Section(QWidget* widget, const char* name)
{
    return widget->findChild<QWidget*>(name);
}

// Both sections use the same object names for their labels, so the search starts at one section to
// keep pre and post rows apart.
QList<QLabel*> RowLabels(QWidget* widget, const char* sectionName, const char* labelName)
{
    return Section(widget, sectionName)->findChildren<QLabel*>(labelName);
}

// Replaces the whole attribute map of a fresh ACTION instance, so the node carries exactly the
// attributes passed in.
sapla::NodeInstance::Ptr WithConditions(std::map<sapla::NodeAttribute, std::string> attributes)
{
    auto instance = Instance(Model("Cond", BT::ACTION));
    instance->attributes = std::move(attributes);
    return instance;
}

} // namespace

// Qt Test calls this before each test function and each data row. QSettings outlives a test, so
// clearing it stops a format or layout chosen by one test from leaking into the next.
void TestNodeWidgetSections::init()
{
    QSettings().clear();
    // Baseline layout: the second argument turns on multi-row, the third adaptive splitting, and
    // the fourth shows the condition sections. Here every condition is a single row and the
    // sections are visible.
    SetDisplay(true, false, false, true);
}

void TestNodeWidgetSections::conditionsAboveAndBelowTheHeader()
{
    NodeWidget widget(WithConditions(
        { { sapla::pre_whileDo, "battery > 10" }, { sapla::post_onHalted, "stopped := true" } }));
    widget.show();
    QWidget* pre = Section(&widget, "embeddedConditionsPre");
    QWidget* post = Section(&widget, "embeddedConditionsPost");
    QVERIFY(!pre->isHidden());
    QVERIFY(!post->isHidden());
    const auto preNames = RowLabels(&widget, "embeddedConditionsPre", "embeddedConditionsLabel");
    const auto postNames = RowLabels(&widget, "embeddedConditionsPost", "embeddedConditionsLabel");
    QCOMPARE(preNames.size(), 1);
    QCOMPARE(postNames.size(), 1);
    QCOMPARE(preNames[0]->text(), QString("<b>_while: </b>"));
    QCOMPARE(preNames[0]->property("attribute").toString(), QString("_while"));
    QCOMPARE(postNames[0]->property("attribute").toString(), QString("_onHalted"));
    QCOMPARE(RowLabels(&widget, "embeddedConditionsPre", "embeddedConditionsField")[0]->text(),
        QString("battery > 10"));
    // Above and below everything else.
    QWidget* type = widget.findChild<QLabel*>("embeddedType");
    // The section's geometry is relative to its parent, while the type label is mapped into widget
    // coordinates. The two compare directly only as long as the sections sit straight inside the
    // widget.
    QVERIFY(pre->geometry().bottom() < type->mapTo(&widget, QPoint(0, 0)).y());
    QVERIFY(post->geometry().top() > type->mapTo(&widget, QPoint(0, type->height())).y());
    // Single row: label and value side by side.
    QCOMPARE(PositionIn(preNames[0]), (GridPos { 0, 0, 1, 1 }));
}

// An attribute that is present but empty counts as no condition: it gets no label, and a section
// left without rows is hidden.
void TestNodeWidgetSections::emptyConditionShowsNoRow()
{
    NodeWidget widget(WithConditions({ { sapla::pre_skipIf, "" }, { sapla::post_onSuccess, "" } }));
    widget.show();
    QVERIFY(Section(&widget, "embeddedConditionsPre")->isHidden());
    QVERIFY(Section(&widget, "embeddedConditionsPost")->isHidden());
    QCOMPARE(widget.findChildren<QLabel*>("embeddedConditionsLabel").size(), 0);

    // A double click in the empty space falls through to the node itself.
    QSignalSpy config(&widget, &NodeWidget::configRequested);
    DoublePress(&widget, QPoint(widget.width() / 2, 3));
    QCOMPARE(config.count(), 1);
    QCOMPARE(config.at(0).at(0).value<ClickedArea>(), ClickedArea::kNone);
}

// The widget does not watch the attribute map; edits to the shared instance appear once
// onInstanceUpdated() is called.
void TestNodeWidgetSections::conditionsAddedAndRemoved()
{
    auto instance = WithConditions({ { sapla::pre_failureIf, "a" } });
    NodeWidget widget(instance);
    QCOMPARE(widget.findChildren<QLabel*>("embeddedConditionsField").size(), 1);

    instance->attributes[sapla::pre_skipIf] = "b";
    instance->attributes[sapla::post_postScript] = "c";
    widget.onInstanceUpdated();
    const auto fields = RowLabels(&widget, "embeddedConditionsPre", "embeddedConditionsField");
    // Counted without flushing deferred deletes, so an update that grows the section from one row
    // to two must not leave a stale label under it.
    QCOMPARE(fields.size(), 2);
    const auto names = RowLabels(&widget, "embeddedConditionsPre", "embeddedConditionsLabel");
    QStringList attributes;
    for (QLabel* name : names)
        attributes << name->property("attribute").toString();
    // Sorting keeps the comparison independent of the order in which findChildren returns the
    // labels.
    attributes.sort();
    QCOMPARE(attributes, (QStringList { "_failureIf", "_skipIf" }));
    QCOMPARE(RowLabels(&widget, "embeddedConditionsPost", "embeddedConditionsLabel").size(), 1);

    instance->attributes.clear();
    widget.onInstanceUpdated();
    // A widget passed to deleteLater() remains a child until its DeferredDelete event is handled,
    // and findChildren would still count it. No event loop runs here, so the events are delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(widget.findChildren<QLabel*>("embeddedConditionsField").size(), 0);
    QCOMPARE(widget.findChildren<QLabel*>("embeddedConditionsLabel").size(), 0);
    QVERIFY(Section(&widget, "embeddedConditionsPre")->isHidden());
    QVERIFY(Section(&widget, "embeddedConditionsPost")->isHidden());
}

void TestNodeWidgetSections::doubleClickOnConditionRows()
{
    NodeWidget widget(WithConditions({ { sapla::pre_skipIf, "x" }, { sapla::pre_whileDo, "y" },
        { sapla::post_onHalted, "z" } }));
    widget.show();
    const auto fields = widget.findChildren<QLabel*>("embeddedConditionsField");
    QCOMPARE(fields.size(), 3);
    QSignalSpy config(&widget, &NodeWidget::configRequested);

    // Finds the field by its text, so the three scripts must differ. A text that matches nothing
    // presses nothing, which the signal count below would reveal.
    const auto pressOn = [&](const QString& text) {
        for (QLabel* field : fields) {
            if (field->text() == text)
                DoublePress(&widget, CentreIn(&widget, field));
        }
    };
    pressOn("x");
    pressOn("y");
    pressOn("z");
    QCOMPARE(config.count(), 3);
    QCOMPARE(config.at(0).at(0).value<ClickedArea>(), ClickedArea::kPreConditions);
    QCOMPARE(config.at(0).at(1).toInt(), 0);
    QCOMPARE(config.at(1).at(0).value<ClickedArea>(), ClickedArea::kPreConditions);
    // The second signal argument identifies the condition, not the visible row: _while is the
    // second of two rows shown, yet reports 3. Likewise the only post row reports 2.
    QCOMPARE(config.at(1).at(1).toInt(), 3);
    QCOMPARE(config.at(2).at(0).value<ClickedArea>(), ClickedArea::kPostConditions);
    QCOMPARE(config.at(2).at(1).toInt(), 2);
}

// Adaptive mode decides row by row. The two-character script keeps label and value side by side in
// grid row 0, while the 160-character one puts its label in row 1 and its value in row 2, both
// spanning two columns.
void TestNodeWidgetSections::adaptiveSplitsOnlyLongScripts()
{
    SetDisplay(true, true, true, true);
    const std::string longScript(160, 'x');
    NodeWidget widget(
        WithConditions({ { sapla::pre_skipIf, "ok" }, { sapla::pre_whileDo, longScript } }));
    widget.show();
    const auto names = RowLabels(&widget, "embeddedConditionsPre", "embeddedConditionsLabel");
    const auto fields = RowLabels(&widget, "embeddedConditionsPre", "embeddedConditionsField");
    QCOMPARE(names.size(), 2);
    // Labels are told apart by attribute and text, since the order of the returned list is not
    // relied on.
    QLabel* shortName = names[0]->property("attribute") == "_skipIf" ? names[0] : names[1];
    QLabel* longName = shortName == names[0] ? names[1] : names[0];
    QLabel* shortField = fields[0]->text() == "ok" ? fields[0] : fields[1];
    QLabel* longField = shortField == fields[0] ? fields[1] : fields[0];
    QCOMPARE(PositionIn(shortName), (GridPos { 0, 0, 1, 1 }));
    QCOMPARE(PositionIn(shortField), (GridPos { 0, 1, 1, 1 }));
    QCOMPARE(PositionIn(longName), (GridPos { 1, 0, 1, 2 }));
    QCOMPARE(PositionIn(longField), (GridPos { 2, 0, 1, 2 }));
    // The labels of one section share one width in adaptive mode.
    QCOMPARE(shortName->width(), longName->width());
}

void TestNodeWidgetSections::multirowWithoutAdaptiveSplitsAll_data()
{
    QTest::addColumn<bool>("multirow");
    QTest::newRow("multi-row splits every row") << true;
    QTest::newRow("single row splits none") << false;
}

// With adaptive mode off, script length plays no part: "ok" and the 160-character script get the
// same layout, chosen by the multi-row setting alone.
void TestNodeWidgetSections::multirowWithoutAdaptiveSplitsAll()
{
    QFETCH(bool, multirow);
    SetDisplay(true, multirow, false, true);
    NodeWidget widget(WithConditions(
        { { sapla::pre_skipIf, "ok" }, { sapla::pre_whileDo, std::string(160, 'x') } }));
    const auto names = RowLabels(&widget, "embeddedConditionsPre", "embeddedConditionsLabel");
    for (QLabel* name : names) {
        const GridPos pos = PositionIn(name);
        QCOMPARE(pos.columnSpan, multirow ? 2 : 1);
        // These are Qt's default width limits, so outside adaptive mode the labels are not held to
        // a shared width.
        QVERIFY(name->maximumWidth() == QWIDGETSIZE_MAX);
        QCOMPARE(name->minimumWidth(), 0);
    }
    const auto fields = RowLabels(&widget, "embeddedConditionsPre", "embeddedConditionsField");
    for (QLabel* field : fields)
        QCOMPARE(PositionIn(field).column, multirow ? 0 : 1);
}

void TestNodeWidgetSections::hidingPrePostHidesBothSections()
{
    auto instance = WithConditions({ { sapla::pre_skipIf, "a" }, { sapla::post_onFailure, "b" } });
    SetDisplay(true, false, false, false);
    NodeWidget widget(instance);
    QVERIFY(Section(&widget, "embeddedConditionsPre")->isHidden());
    QVERIFY(Section(&widget, "embeddedConditionsPost")->isHidden());

    SetDisplay(true, false, false, true);
    QSignalSpy changed(&widget, &NodeWidget::changed);
    // Changing the settings does not touch an existing widget; this call makes it read them again.
    widget.onStyleUpdated();
    // The widget is never shown, so isVisible() would be false for every child. isHidden() reports
    // only whether the child itself was hidden.
    QVERIFY(!Section(&widget, "embeddedConditionsPre")->isHidden());
    QVERIFY(!Section(&widget, "embeddedConditionsPost")->isHidden());
    QVERIFY(changed.count() >= 1);
}

// Format 4 gives the same text with or without SubtreePlus; in format 3 that option selects
// between two names.
void TestNodeWidgetSections::autoremapTextPerFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("subtreePlus");
    QTest::addColumn<QString>("text");
    QTest::newRow("v4") << 4 << false << "_autoremap";
    QTest::newRow("v4 plus") << 4 << true << "_autoremap";
    QTest::newRow("v3") << 3 << false << "__shared_blackboard";
    QTest::newRow("v3 plus") << 3 << true << "__autoremap";
}

void TestNodeWidgetSections::autoremapTextPerFormat()
{
    QFETCH(int, format);
    QFETCH(bool, subtreePlus);
    QFETCH(QString, text);
    // Written before the widget is built, because nothing later in the test asks it to refresh.
    QSettings().setValue("Sapla::format", format);
    auto model = Model("Sub", BT::SUBTREE);
    model->setOption(sapla::NodeModel::SubtreePlus, subtreePlus);
    NodeWidget widget(Instance(model));
    auto* box = widget.findChild<QCheckBox*>("embeddedAutoremapCheckbox");
    QVERIFY(box);
    QCOMPARE(box->text(), text);
    QVERIFY(widget.isSubTree());
    QVERIFY(!box->parentWidget()->isHidden());
    auto* button = widget.findChild<QPushButton*>("embeddedExpandButton");
    QVERIFY(button);
    QCOMPARE(button->text(), QString("+"));
    QVERIFY(button->isCheckable());
    QCOMPARE(button->maximumSize(), QSize(25, 25));

    NodeWidget action(Instance(Model("Act", BT::ACTION)));
    QVERIFY(!action.isSubTree());
    QVERIFY(!action.findChild<QCheckBox*>());
    QVERIFY(!action.findChild<QPushButton*>("embeddedExpandButton"));
}

// Building the widget normalises a truthy value in the instance itself, so "1" and "TRUE" become
// "true". False values are left as stored: "0" is not rewritten to "false".
void TestNodeWidgetSections::autoremapStateFromInstance_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("after");
    QTest::newRow("1 becomes true") << "1" << true << "true";
    QTest::newRow("TRUE becomes true") << "TRUE" << true << "true";
    QTest::newRow("true") << "true" << true << "true";
    QTest::newRow("0 stays") << "0" << false << "0";
    QTest::newRow("false stays") << "false" << false << "false";
}

void TestNodeWidgetSections::autoremapStateFromInstance()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    QFETCH(QString, after);
    auto instance = Instance(Model("Sub", BT::SUBTREE));
    instance->attributes[sapla::sub_autoremap] = stored.toStdString();
    NodeWidget widget(instance);
    QCOMPARE(widget.findChild<QCheckBox*>("embeddedAutoremapCheckbox")->isChecked(), checked);
    QCOMPARE(QString::fromStdString(instance->attributes[sapla::sub_autoremap]), after);

    auto without = Instance(Model("Sub", BT::SUBTREE));
    NodeWidget unset(without);
    QVERIFY(!unset.findChild<QCheckBox*>("embeddedAutoremapCheckbox")->isChecked());
    // Showing an unchecked box must not add the attribute. contains() is used because operator[]
    // would insert the missing key.
    QVERIFY(!without->attributes.contains(sapla::sub_autoremap));
}

// Each click writes the attribute and raises exactly one undoable change. Unchecking stores
// "false" rather than removing the key.
void TestNodeWidgetSections::autoremapClickWritesAttribute()
{
    auto instance = Instance(Model("Sub", BT::SUBTREE));
    NodeWidget widget(instance);
    widget.show();
    auto* box = widget.findChild<QCheckBox*>("embeddedAutoremapCheckbox");
    QSignalSpy changed(&widget, &NodeWidget::changed);
    QSignalSpy undoable(&widget, &NodeWidget::undoableChange);
    box->click();
    QCOMPARE(instance->attributes[sapla::sub_autoremap], std::string("true"));
    QCOMPARE(undoable.count(), 1);
    QVERIFY(changed.count() >= 1);
    box->click();
    QCOMPARE(instance->attributes[sapla::sub_autoremap], std::string("false"));
    QCOMPARE(undoable.count(), 2);
}

void TestNodeWidgetSections::lockDisablesAutoremap()
{
    NodeWidget widget(Instance(Model("Sub", BT::SUBTREE)));
    auto* box = widget.findChild<QCheckBox*>("embeddedAutoremapCheckbox");
    auto* button = widget.findChild<QPushButton*>("embeddedExpandButton");
    widget.lock(true);
    QVERIFY(!box->isEnabled());
    // Locking blocks editing only; a subtree can still be expanded or collapsed.
    QVERIFY(button->isEnabled());
    widget.lock(false);
    QVERIFY(box->isEnabled());
}

// A click to expand only emits a request. The button falls back to unchecked "+" until
// expand(true) confirms it, so a request that is not carried out leaves the button correct.
void TestNodeWidgetSections::expandButtonWaitsForTheModel()
{
    NodeWidget widget(Instance(Model("Sub", BT::SUBTREE)));
    widget.show();
    auto* button = widget.findChild<QPushButton*>("embeddedExpandButton");
    QSignalSpy requested(&widget, &NodeWidget::expandRequested);
    button->click();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toBool(), true);
    QCOMPARE(button->text(), QString("+"));
    QVERIFY(!button->isChecked());

    widget.expand(true);
    QCOMPARE(button->text(), QString("-"));
    QVERIFY(button->isChecked());
    // Applying the state through expand() must not emit another request, or the receiver would be
    // asked again for what it has just done.
    QCOMPARE(requested.count(), 1);

    button->click();
    QCOMPARE(requested.count(), 2);
    QCOMPARE(requested.at(1).at(0).toBool(), false);
    // Collapsing does not wait: the text returns to "+" on the click itself, with no expand(false)
    // call.
    QCOMPARE(button->text(), QString("+"));
}

void TestNodeWidgetSections::savedStateRoundTrip()
{
    auto model = Model("Nav", BT::SUBTREE,
        { Port("goal", BT::REMAP), Port("speed", BT::REMAP), Port("mode", BT::REMAP) });
    auto instance = Instance(model);
    instance->instance_name = "navigate_home";
    // Values match the model's ports by position: goal, speed, mode. The saved JSON keys them by
    // port name instead, and keeps empty ones.
    instance->port_values = { "{goal}", "0.5", "" };
    instance->attributes = { { sapla::comment, "goes home" }, { sapla::pre_skipIf, "done" },
        { sapla::post_onSuccess, "arrived := true" }, { sapla::sub_autoremap, "true" },
        { sapla::sub_fullpath, "" } };
    NodeWidget widget(instance);
    const QJsonObject saved = widget.saveState();

    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "_name": "navigate_home", "_description": "goes home", "_skipIf": "done",
        "_onSuccess": "arrived := true", "_autoremap": "true", "_fullpath": "",
        "_ports": {"goal": "{goal}", "speed": "0.5", "mode": ""}})")
                                     .object();
    QCOMPARE(saved, expected);

    // A copy by value, since the same instance is overwritten next and then restored in place by
    // loadState().
    const auto before = *instance;
    instance->instance_name = "other";
    instance->port_values = { "a", "b", "c" };
    instance->attributes = { { sapla::post_onHalted, "x" } };
    widget.onInstanceUpdated();

    QSignalSpy changed(&widget, &NodeWidget::changed);
    widget.loadState(saved);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(instance->instance_name, before.instance_name);
    QCOMPARE(instance->port_values, before.port_values);
    // Loading replaces the map rather than merging into it, so the _onHalted entry set above must
    // be gone.
    QCOMPARE(instance->attributes, before.attributes);
    QCOMPARE(instance->model, model);
    QCOMPARE(widget.saveState(), saved);
    // The widget shows the loaded state.
    QCOMPARE(widget.findChild<QLabel*>("embeddedNameLabel")->text(), QString("navigate_home"));
    QCOMPARE(Editors(&widget).at(1)->toPlainText(), QString("0.5"));
    QCOMPARE(widget.findChildren<QLabel*>("embeddedConditionsLabel").size(), 2);
}

// Loading resets whatever the JSON omits. The missing _name empties the name, the comment is
// dropped, the unknown port is ignored, and the number 5 for speed becomes an empty string, not
// the "2" given to the port.
void TestNodeWidgetSections::loadingFillsMissingWithEmpty()
{
    auto instance = Instance(
        Model("Move", BT::ACTION, { Port("goal", BT::INPUT, "1"), Port("speed", BT::INPUT, "2") }));
    instance->instance_name = "mover";
    instance->attributes[sapla::comment] = "c";
    NodeWidget widget(instance);
    widget.loadState(QJsonDocument::fromJson(
        R"({"_ports": {"goal": "{g}", "unknown": "x", "speed": 5}, "_skipIf": 3})")
                         .object());
    QCOMPARE(instance->instance_name, std::string());
    QCOMPARE(instance->port_values, (std::vector<std::string> { "{g}", "" }));
    // Checked before the lookup below, because operator[] would insert an empty _skipIf and hide
    // its absence. The non-string 3 still creates the key, with an empty value.
    QCOMPARE(instance->attributes.size(), size_t(1));
    QCOMPARE(instance->attributes[sapla::pre_skipIf], std::string());
    auto* name = widget.findChild<QLabel*>("embeddedNameLabel");
    QCOMPARE(name->text(), QString());
    QVERIFY(!name->isHidden());

    widget.loadState(QJsonObject { { "_name", "mover" } });
    // Without _ports every value is emptied, but the list keeps one entry per model port.
    QCOMPARE(instance->port_values, (std::vector<std::string> { "", "" }));
    QVERIFY(instance->attributes.empty());
    QCOMPARE(Editors(&widget).at(0)->toPlainText(), QString());
}
