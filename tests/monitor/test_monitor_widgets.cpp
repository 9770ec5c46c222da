// The monitor's connection panel and blackboard viewer, as real widgets offscreen.
#include "fake_executor.h"
#include "prompt_recorder.h"
#include "test_main.h"

#include "monitor/widgets/blackboard_model.h"
#include "monitor/widgets/blackboard_widget.h"
#include "monitor/widgets/zmq_connection_widget.h"
#include "monitor/zmq_communication_manager.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>

using sapla::Monitor::Blackboard;

namespace {

// An upper limit in milliseconds. The waits that use it return as soon as their condition holds,
// so a large value costs time only in a failing run.
constexpr int kWait = 5000;

// Finds the panel's parts by object name. findChild gives null for an unknown name, so renaming a
// child in the widget makes these helpers crash rather than fail a check.
struct Panel
{
    ZMQConnectionWidget widget;
    QPushButton* button() { return widget.findChild<QPushButton*>("buttonConnect"); }
    QLineEdit* host() { return widget.findChild<QLineEdit*>("lineEditHost"); }
    QLineEdit* port() { return widget.findChild<QLineEdit*>("lineEditPort"); }
    // Reads the label anew on each call, which lets QTRY_COMPARE poll it while events run.
    QString status() { return widget.findChild<QLabel*>("labelConnectionStatus")->text(); }
};

// Rows of a model as "key=value" lines, indented two blanks per level, in row order.
void Dump(const QStandardItemModel& model, const QModelIndex& parent, int depth, QStringList& out)
{
    // Key and value share a row in columns 0 and 1, and nested rows hang under the key's index, so
    // the recursion goes on from column 0.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex key = model.index(row, 0, parent);
        // A row without a value prints as "key=", so an object, an empty array and a null look
        // alike here. Only the rows below tell them apart.
        out << QString(depth * 2, ' ') + key.data().toString() + "="
                + model.index(row, 1, parent).data().toString();
        Dump(model, key, depth + 1, out);
    }
}

// Starts below the root item, so the root has no line of its own and a model without rows gives an
// empty list.
QStringList Rows(const BlackboardModel& model)
{
    QStringList out;
    Dump(model, model.rootItem()->index(), 0, out);
    return out;
}

} // namespace

// These tests share two things that outlive a single panel: the application's settings and the one
// communication manager. init() and cleanup() reset them around each test function and each data
// row, so the tests don't depend on their order.
class TestConnectionWidget : public QObject
{
    Q_OBJECT

private slots:
    // Without this, a host stored by an earlier connection would break the check that a click
    // alone stores nothing.
    void init() { QSettings().clear(); }
    // QtTest runs this after a failed check too. A failed check returns from the test early and so
    // skips the test's own stop().
    void cleanup() { ZMQCommunicationManager::Instance()->disconnect(); }

    void defaultsWithoutSettings()
    {
        Panel panel;
        QCOMPARE(panel.host()->text(), QStringLiteral("localhost"));
        QCOMPARE(panel.port()->text(), QStringLiteral("5555"));
        QVERIFY(panel.button()->isEnabled());
        QCOMPARE(panel.status(), QStringLiteral("Disconnected."));
    }

    // The port's lower limit is tried on both sides, 49 and 50. There is no matching limit at
    // 65535: the form accepts 99999, and the refusal comes later, as refusedConnectionShowsBox()
    // shows.
    void enablingRule_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("default") << "localhost"
                                 << "5555" << true;
        QTest::newRow("port below 50") << "localhost"
                                       << "49" << false;
        QTest::newRow("lowest port") << "localhost"
                                     << "50" << true;
        QTest::newRow("form's upper bound") << "localhost"
                                            << "99999" << true;
        QTest::newRow("empty host") << ""
                                    << "5555" << false;
        QTest::newRow("empty port") << "localhost"
                                    << "" << false;
    }

    void enablingRule()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, enabled);
        Panel panel;
        panel.host()->setText(host);
        panel.port()->setText(port);
        // No events are processed between setText() and this check, so the button has to follow
        // the text at once.
        QCOMPARE(panel.button()->isEnabled(), enabled);
    }

    // Follows one connection through its three stages: the click locks the form at once, the
    // connected signal brings the status text and the stored settings, and stop() unlocks the form
    // again.
    void connectStoresSettingsOnlyWhenConnected()
    {
        // Declared before the panel, so it is destroyed after it and the panel does not lose its
        // peer first.
        sapla::testing::FakeExecutor fake;
        Panel panel;
        panel.host()->setText("127.0.0.1");
        panel.port()->setText(QString::number(fake.port()));
        // The spy is set up before the click, otherwise a fast connection could go uncounted.
        QSignalSpy connected(
            ZMQCommunicationManager::Instance(), &ZMQCommunicationManager::connected);

        QTest::mouseClick(panel.button(), Qt::LeftButton);
        QVERIFY(panel.button()->isChecked());
        QCOMPARE(panel.button()->text(), QStringLiteral("Disconnect"));
        QCOMPARE(panel.button()->toolTip(), QStringLiteral("Disconnect"));
        QVERIFY(panel.host()->isReadOnly() && panel.port()->isReadOnly());
        // Nothing is stored yet: an address that turns out not to work must not replace the
        // remembered one.
        QVERIFY(!QSettings().contains("ZMQConnectionWidget::host"));

        // wait() reports only a signal that arrives while it runs. The count covers one that came
        // before it.
        QVERIFY(connected.wait(kWait) || connected.count() > 0);
        QCOMPARE(panel.status(), QStringLiteral("Connected."));
        QCOMPARE(
            QSettings().value("ZMQConnectionWidget::host").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(QSettings().value("ZMQConnectionWidget::port").toString(),
            QString::number(fake.port()));

        // The button and the fields change back within the call, but the status text follows
        // later, so only the text is polled.
        panel.widget.stop();
        QVERIFY(!panel.button()->isChecked());
        QCOMPARE(panel.button()->text(), QStringLiteral("Connect"));
        QVERIFY(!panel.host()->isReadOnly());
        QTRY_COMPARE(panel.status(), QStringLiteral("Disconnected."));
    }

    // The user types the host, then the port, then connects: Tab follows that order.
    void tabGoesHostPortConnect()
    {
        QWidget side;
        auto* layout = new QVBoxLayout(&side);
        auto* panel = new ZMQConnectionWidget; // made alone, then placed, as the mode does
        // Adding the panel to the layout gives it a new parent and so joins its focus chain to
        // that of the side widget. The order has to survive this step.
        layout->addWidget(panel);
        auto* after = new QLineEdit; // what the side panel holds below the connection panel
        layout->addWidget(after);
        // The focus chain is a ring that also holds widgets Tab skips, such as labels. The walk
        // passes over those and gives up once it is back at its start, so it ends even if no other
        // tab stop exists.
        const auto nextTabStop = [](QWidget* from) {
            QWidget* next = from->nextInFocusChain();
            while (next != from && !(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            return next;
        };
        auto* host = panel->findChild<QLineEdit*>("lineEditHost");
        auto* port = panel->findChild<QLineEdit*>("lineEditPort");
        auto* button = panel->findChild<QPushButton*>("buttonConnect");
        QCOMPARE(nextTabStop(host), port);
        QCOMPARE(nextTabStop(port), button);
        // Tab has to leave the panel after the button instead of going round inside it.
        QCOMPARE(nextTabStop(button), after);
    }

    // Both fields get a row, because Enter must work wherever the user stopped typing.
    void enterInAFieldConnects_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("host") << "lineEditHost";
        QTest::newRow("port") << "lineEditPort";
    }

    void enterInAFieldConnects()
    {
        QFETCH(QString, field);
        sapla::testing::FakeExecutor fake;
        Panel panel;
        panel.host()->setText("127.0.0.1");
        panel.port()->setText(QString::number(fake.port()));
        QSignalSpy connected(
            ZMQCommunicationManager::Instance(), &ZMQCommunicationManager::connected);
        auto* edit = panel.widget.findChild<QLineEdit*>(field);
        QTest::keyClick(edit, Qt::Key_Return);
        // Enter takes effect as a click does: the button is checked and the field locked before
        // the connection is up.
        QVERIFY(panel.button()->isChecked());
        QVERIFY(edit->isReadOnly());
        QVERIFY(connected.wait(kWait) || connected.count() > 0);
        // Connected, Enter changes nothing: only the button disconnects.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(panel.button()->isChecked());
        panel.widget.stop();
    }

    // Port 49 is one below the limit, so the button is disabled. Enter must respect that from the
    // host field too, although the host itself is fine.
    void enterWithUnacceptablePortDoesNothing()
    {
        Panel panel;
        panel.port()->setText("49");
        QTest::keyClick(panel.port(), Qt::Key_Return);
        QTest::keyClick(panel.host(), Qt::Key_Return);
        QVERIFY(!panel.button()->isChecked());
    }

    // Both rows pass the form's own rule, a host that isn't empty and a port of at least 50, so
    // the click does start an attempt and the refusal comes from further down.
    void refusedConnectionShowsBox_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("port the client refuses") << "127.0.0.1"
                                                 << "99999"; // the form takes it
        QTest::newRow("endpoint the library refuses") << "bad host"
                                                      << "5555";
    }

    // An executor that takes its time over the tree: the user gives up before it answers. The
    // request that the disconnect cuts short is not reported as an error.
    void disconnectBeforeTheTreeArrivesShowsNoBox()
    {
        // Exists before the first click, so that a box raised at any point of the test is counted.
        PromptRecorder prompts;
        sapla::testing::FakeExecutor fake;
        // The three seconds are far longer than the 300 ms waited below, so the request is still
        // open when the second click comes.
        fake.setFault(sapla::Monitor::FULLTREE, sapla::testing::Fault::LateReply, -1,
            std::chrono::milliseconds(3000));
        Panel panel;
        panel.host()->setText("127.0.0.1");
        panel.port()->setText(QString::number(fake.port()));
        QTest::mouseClick(panel.button(), Qt::LeftButton);
        // Makes sure that the request has reached the executor. A click before that would only
        // test a disconnect with nothing under way.
        QVERIFY(
            fake.waitForRequests(sapla::Monitor::FULLTREE, 1, std::chrono::milliseconds(kWait)));
        QTest::qWait(300);
        // The same button now disconnects, since the first click left it checked.
        QTest::mouseClick(panel.button(), Qt::LeftButton);
        QTRY_COMPARE(panel.status(), QStringLiteral("Disconnected."));
        QTest::qWait(200); // what the ended task reports arrives meanwhile
        QCOMPARE(int(prompts.warnings.size()), 0);
        QCOMPARE(panel.button()->text(), QStringLiteral("Connect"));
        QVERIFY(!panel.host()->isReadOnly());
        // The manager is asked as well, because the label alone could say disconnected while the
        // connection lives on.
        QCOMPARE(
            ZMQCommunicationManager::Instance()->state(), ZMQCommunicationManager::Disconnected);
    }

    // A refused endpoint ends at once: the box shows the client's text, and the panel offers a
    // new connection right away (the client does not try again).
    void refusedConnectionShowsBox()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        PromptRecorder prompts;
        Panel panel;
        panel.host()->setText(host);
        panel.port()->setText(port);
        QTest::mouseClick(panel.button(), Qt::LeftButton);
        // The refusal arrives through the event loop, so the box is polled for. The checks after
        // it don't wait: by then the form must already be usable again.
        QTRY_COMPARE_WITH_TIMEOUT(int(prompts.warnings.size()), 1, kWait);
        QCOMPARE(prompts.warnings[0].title, QStringLiteral("Disconnected"));
        QVERIFY(!prompts.warnings[0].text.isEmpty());
        QVERIFY(prompts.warnings[0].hasParent);
        QVERIFY(!panel.button()->isChecked());
        QCOMPARE(panel.button()->text(), QStringLiteral("Connect"));
        QCOMPARE(panel.button()->toolTip(), QStringLiteral("Connect"));
        QVERIFY(!panel.host()->isReadOnly() && !panel.port()->isReadOnly());
        // One click tries again, and is refused again.
        QTest::mouseClick(panel.button(), Qt::LeftButton);
        // The count has to reach 2, which shows that the second click made an attempt of its own
        // and got its own box.
        QTRY_COMPARE_WITH_TIMEOUT(int(prompts.warnings.size()), 2, kWait);
        QCOMPARE(panel.button()->text(), QStringLiteral("Connect"));
        QVERIFY(!panel.host()->isReadOnly());
    }
};

// Each call of setBlackboard() hands over a complete state. The tests compare the rows after one
// or more such calls, first on the model alone and then through the widget with its filter.
class TestBlackboard : public QObject
{
    Q_OBJECT

private slots:
    void mergesInPlace()
    {
        BlackboardModel model;
        model.setBlackboard(Blackboard::parse(R"({"MainTree": {"a": 1, "b": "x"}})"));
        QCOMPARE(Rows(model), QStringList({ "MainTree=", "  a=1", "  b=x" }));
        // This pointer and the one to the row "a" are used again after the next update, so they
        // also rely on the rows being kept.
        QStandardItem* tree = model.rootItem()->child(0, 0);
        QVERIFY(tree->font().bold());
        QVERIFY(!tree->child(0, 0)->font().bold());
        QCOMPARE(tree->child(0, 0)->font().pointSize(), 10);
        QStandardItem* a = tree->child(0, 0);

        // "b" is missing from the new state, so its row goes, while "a" stays and takes the value
        // 2.
        model.setBlackboard(Blackboard::parse(R"({"MainTree": {"a": 2}})"));
        QCOMPARE(Rows(model), QStringList({ "MainTree=", "  a=2" }));
        // Row identity matters to a view: a row removed and added again would lose its expansion
        // and selection.
        QCOMPARE(tree->child(0, 0), a); // the same row, changed in place

        // A key that comes back is appended after the rows that stayed.
        model.setBlackboard(Blackboard::parse(R"({"MainTree": {"0": true, "a": 2}})"));
        QCOMPARE(Rows(model), QStringList({ "MainTree=", "  a=2", "  0=true" }));
    }

    // Objects and arrays show an empty value and put their content in child rows, with array
    // elements named by position. A top level that isn't an object yields no rows.
    void valueKinds_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("nested object")
            << R"({"T": {"pose": {"x": 1.5}}})" << QStringList { "T=", "  pose=", "    x=1.5" };
        QTest::newRow("empty array") << R"({"T": {"list": []}})" << QStringList { "T=", "  list=" };
        QTest::newRow("array elements by index")
            << R"({"T": {"list": [1, "b"]}})"
            << QStringList { "T=", "  list=", "    [0]=1", "    [1]=b" };
        QTest::newRow("null value") << R"({"T": {"n": null}})" << QStringList { "T=", "  n=" };
        QTest::newRow("null at the top removes all") << "null" << QStringList();
        QTest::newRow("number at the top") << "5" << QStringList();
    }

    void valueKinds()
    {
        QFETCH(QString, json);
        QFETCH(QStringList, rows);
        BlackboardModel model;
        // Filled first, so that an expected empty list means the old rows were removed, not that
        // the model was empty from the start.
        model.setBlackboard(Blackboard::parse(R"({"Old": {"k": 1}})"));
        model.setBlackboard(Blackboard::parse(json.toStdString()));
        QCOMPARE(Rows(model), rows);
    }

    // The row for "p" is reused when its value changes kind, so its child "x" has to be removed
    // explicitly or it would stay visible under the 3.
    void objectBecomingScalarLosesChildren()
    {
        BlackboardModel model;
        model.setBlackboard(Blackboard::parse(R"({"T": {"p": {"x": 1}}})"));
        model.setBlackboard(Blackboard::parse(R"({"T": {"p": 3}})"));
        QCOMPARE(Rows(model), QStringList({ "T=", "  p=3" }));
    }

    // Peer texts are shown as they are, never as markup.
    void markupInKeysIsPlain()
    {
        BlackboardModel model;
        model.setBlackboard(Blackboard::parse(R"({"T": {"<img src=x>": "<b>v</b>"}})"));
        QStandardItem* key = model.rootItem()->child(0, 0)->child(0, 0);
        QCOMPARE(key->text(), QStringLiteral("<img src=x>"));
        // Qt tool tips switch to rich text when the text looks like markup, so the key is escaped
        // there, while the item text stays raw.
        QVERIFY(key->toolTip().contains("&lt;img src=x&gt;"));
    }

    void deepValueIsBounded()
    {
        // Builds 1000 objects, one inside the other, around a single 1. Taken over in full, they
        // would give a tree 1000 levels deep.
        std::string deep;
        for (int i = 0; i < 1000; ++i)
            deep += "{\"k\":";
        deep += "1" + std::string(1000, '}');
        BlackboardModel model;
        model.setBlackboard(Blackboard::parse(deep));
        int depth = 0;
        // Each level holds at most one key, so following the first child measures the whole depth.
        for (QStandardItem* item = model.rootItem(); item->rowCount() > 0; item = item->child(0, 0))
            ++depth;
        QVERIFY(depth <= sapla::Monitor::kMaxBlackboardDepth);
    }

    // In a narrow side panel the two columns share the width: no sideways scrolling.
    void narrowPanelNeedsNoSidewaysScroll()
    {
        BlackboardWidget widget;
        widget.onBlackboardReady(Blackboard::parse(
            R"({"MainTree": {"pose": {"x": 8.0, "y": 1.25}, "step": 16, "target": "kitchen"}})"));
        widget.resize(240, 500);
        widget.show();
        // Column widths depend on the real viewport, which is settled only once the window is laid
        // out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        auto* view = widget.findChild<QTreeView*>("treeView");
        QTRY_VERIFY(view->header()->length() <= view->viewport()->width());
        QVERIFY(!view->horizontalScrollBar()->isVisible());
        // The key column keeps 130 of the 240 pixels, and the value column has to fit into what is
        // left.
        QCOMPARE(view->header()->sectionSize(0), 130);
    }

    void widgetFiltersAndExpands()
    {
        BlackboardWidget widget;
        widget.onBlackboardReady(Blackboard::parse(
            R"({"Alpha": {"speed": 1, "goal": {"x": 2}}, "Beta": {"speed": 3}})"));
        auto* view = widget.findChild<QTreeView*>("treeView");
        // The view shows a filtering proxy, not the blackboard model itself, so rows are counted
        // through the proxy and below the view's own root.
        QAbstractItemModel* proxy = view->model();
        const QModelIndex root = view->rootIndex();
        QCOMPARE(proxy->rowCount(root), 2);
        const QModelIndex alpha = proxy->index(0, 0, root);
        QCOMPARE(alpha.data().toString(), QStringLiteral("Alpha"));
        // Trees open without any click by the user.
        QVERIFY(view->isExpanded(alpha));

        // Filtering rebuilds the proxy's indexes: the view's root is asked for again each time.
        widget.findChild<QLineEdit*>("leFilter")->setText("goal");
        QCOMPARE(proxy->rowCount(view->rootIndex()), 2); // tree rows always stay
        QCOMPARE(proxy->rowCount(proxy->index(0, 0, view->rootIndex())), 1);
        QCOMPARE(proxy->rowCount(proxy->index(1, 0, view->rootIndex())), 0);
        // A match on the tree's name, here in another case, keeps all its entries: both "speed"
        // and "goal" are back.
        widget.findChild<QLineEdit*>("leFilter")->setText("alp");
        QCOMPARE(proxy->rowCount(proxy->index(0, 0, view->rootIndex())), 2); // the name matches
    }
};

SAPLA_QT_TEST_MAIN(TestConnectionWidget, TestBlackboard)
#include "test_monitor_widgets.moc"
