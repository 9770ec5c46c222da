// The node search bar alone (its signals, counters and width rule), and wired to the real view
// hub the way the main window wires it (modes, counters, stepping and wrapping).
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "prompt_recorder.h"
#include "test_classes.h"
#include "test_paths.h"
#include "widgets/node_search_widget.h"

#include <sapla2/xml_parsing.h>

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Finds a child at any depth by type and object name, which makes the object names in the form a
// contract with these tests. A miss ends the whole run through qFatal, so callers use the result
// without a null check. QVERIFY would not do here, because it expands to a plain return and this
// function returns a value.
template <typename T> T* part(const QWidget& bar, const char* name)
{
    // Both the class and the name must match: a child with the right name but another class counts
    // as missing.
    T* child = bar.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("the search bar has no %s", name);
    return child;
}

// The label reads "index/hits" with a one-based index; "0/3" means three hits and none of them
// current.
QString resultsText(const NodeSearchWidget& bar)
{
    return part<QLabel>(bar, "labelResults")->text();
}

/// What reached the parent of the bar: keys the bar let through.
class KeyCatcher : public QWidget
{
public:
    QList<int> keys;

protected:
    // Qt passes a key event on to the parent widget when the child ignores it. An entry here
    // therefore proves that the bar did not accept the key.
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

/// The bar in a shown window over the real hubs, connected like the main window connects it.
struct SearchHost
{
    // Builds the chain from the bar through the view to the data, then loads two trees. The
    // connections are made before the window is shown and before a search can be typed, so no
    // request is lost.
    SearchHost()
    {
        sapla::BTFormat = BT::KSTRN_4;
        window = std::make_unique<QWidget>();
        data = new DataController(window.get());
        data->init();
        view = new ViewController(data, window.get());
        bar = new NodeSearchWidget();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(view->graphicViews());
        layout->addWidget(bar);
        // A search runs synchronously: the bar emits, the view searches, and the counters are
        // written back before the emitting call returns. That is why tests can read the label
        // right after typing or clicking.
        QObject::connect(bar, &NodeSearchWidget::searchRequested, view,
            [this](const QString& text, SearchData::Type type) {
                SearchData request;
                request.type = type;
                request.text = text.toStdString();
                const auto results = view->searchNodes(request);
                // The hub counts hits from 0 and uses -1 for no current hit, while the bar counts
                // from 1. A fresh search with three hits gives -1 + 1 = 0 and shows "0/3"; the
                // second hit gives 1 + 1 = 2 and shows "2/3".
                bar->setResults(results->nodes.size(), std::size_t(results->currentIndex + 1));
            });
        QObject::connect(bar, &NodeSearchWidget::navigateNextResult, view,
            [this](bool inverse) { bar->setIndex(std::size_t(view->nextResults(inverse) + 1)); });
        for (const char* name : { "a.tree.xml", "b.xml" }) {
            const QString path = QString::fromUtf8(sapla::test::DataDir()) + "/view/" + name;
            const auto document = data->loadTreeFile(path, ModelMerge::Force);
            QVERIFY(document && document->treesRead);
            // The id pairs the file path with the tree name, so trees of the same name in the two
            // files get different ids.
            data->insertTrees(*document, [&path](const QString& tree) {
                return TreeID { path, tree };
            });
        }
        window->resize(900, 500);
        window->show();
    }
    // Order matters. The bar goes first, while the view and the data its last signal leads to
    // still exist. The view is then emptied before the window goes. Deleting the bar also takes it
    // off its parent's child list, so the window does not delete it a second time.
    ~SearchHost()
    {
        delete bar; // its last, empty search still reaches the hub
        view->clear();
        window.reset();
    }
    // Sets the mode before the text, so the last search carries both new values; a changed mode
    // first searches with the old text. Qt emits no change signal for a value that is already set,
    // so repeating the current mode and text searches for nothing new.
    void type(int mode, const QString& text)
    {
        part<QComboBox>(*bar, "comboBoxType")->setCurrentIndex(mode);
        part<QLineEdit>(*bar, "lineEditFilter")->setText(text);
    }
    void next() { part<QPushButton>(*bar, "buttonNext")->click(); }
    void previous() { part<QPushButton>(*bar, "buttonPrev")->click(); }

    // As the first member it is constructed before the constructor body loads the files, and
    // destroyed after the window.
    PromptRecorder prompts;
    std::unique_ptr<QWidget> window;
    // Only the bar is deleted by hand. The data controller and the view were handed the window at
    // construction, and the bar became its child when the layout took it.
    DataController* data = nullptr;
    ViewController* view = nullptr;
    NodeSearchWidget* bar = nullptr;
};

} // namespace

// The SearchData values are used as combo box indexes here, and other cases pass them to
// setCurrentIndex(). Reordering either the enum or the entries breaks that match.
void TestNodeSearchWidget::formAsDesigned()
{
    NodeSearchWidget bar;
    auto* types = part<QComboBox>(bar, "comboBoxType");
    QCOMPARE(types->count(), 3);
    QCOMPARE(types->itemText(SearchData::InstanceName), QStringLiteral("Instance Name"));
    QCOMPARE(types->itemText(SearchData::NodeType), QStringLiteral("Type"));
    QCOMPARE(types->itemText(SearchData::PortName), QStringLiteral("Port Name"));
    auto* filter = part<QLineEdit>(bar, "lineEditFilter");
    QCOMPARE(filter->placeholderText(), QStringLiteral("Filter"));
    QVERIFY(filter->isClearButtonEnabled());
    QCOMPARE(resultsText(bar), QStringLiteral("0/0"));
    QCOMPARE(bar.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(part<QPushButton>(bar, "buttonSearch")->toolTip(),
        QStringLiteral("updates search results"));
    QCOMPARE(part<QPushButton>(bar, "buttonPrev")->toolTip(),
        QStringLiteral("Finds the previous result"));
    QCOMPARE(
        part<QPushButton>(bar, "buttonNext")->toolTip(), QStringLiteral("Finds the next result"));
    // Every button shows a compiled-in icon and no text.
    for (const char* name : { "buttonSearch", "buttonPrev", "buttonNext", "buttonClose" }) {
        auto* button = part<QPushButton>(bar, name);
        QVERIFY2(button->text().isEmpty() && button->isFlat() && !button->autoDefault(), name);
        // The pixmap is rendered because an icon made from a file name can look valid even when
        // the file is missing.
        QVERIFY2(!button->icon().pixmap(16, 16).isNull(), name);
    }
    for (const char* icon : { "magnifying-glass", "arrow_up", "arrow_down", "cross" })
        QVERIFY2(QFile::exists(QStringLiteral(":/resources/icons_svg/%1.svg").arg(icon)), icon);
}

// Typing "wal" gives three searches, "w", "wa" and "wal", and no step. The search button then
// repeats "wal" although the text has not changed, which is how results are refreshed by hand.
void TestNodeSearchWidget::everyKeystrokeSearches()
{
    NodeSearchWidget bar;
    bar.show();
    QSignalSpy searches(&bar, &NodeSearchWidget::searchRequested);
    QSignalSpy steps(&bar, &NodeSearchWidget::navigateNextResult);
    QTest::keyClicks(part<QLineEdit>(bar, "lineEditFilter"), QStringLiteral("wal"));
    QCOMPARE(searches.count(), 3);
    QCOMPARE(searches.at(0).at(0).toString(), QStringLiteral("w"));
    QCOMPARE(searches.at(2).at(0).toString(), QStringLiteral("wal"));
    QCOMPARE(searches.at(2).at(1).value<SearchData::Type>(), SearchData::InstanceName);
    QCOMPARE(steps.count(), 0);
    part<QPushButton>(bar, "buttonSearch")->click();
    QCOMPARE(searches.count(), 4);
    QCOMPARE(searches.last().at(0).toString(), QStringLiteral("wal"));
}

void TestNodeSearchWidget::typeChangeSearchesAgain_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::newRow("type") << 1 << int(SearchData::NodeType);
    QTest::newRow("port name") << 2 << int(SearchData::PortName);
}

// The spy is attached after construction, so the count of 1 belongs to the mode change alone.
void TestNodeSearchWidget::typeChangeSearchesAgain()
{
    QFETCH(int, index);
    QFETCH(int, type);
    NodeSearchWidget bar;
    QSignalSpy searches(&bar, &NodeSearchWidget::searchRequested);
    part<QComboBox>(bar, "comboBoxType")->setCurrentIndex(index);
    QCOMPARE(searches.count(), 1);
    QCOMPARE(searches.at(0).at(0).toString(), QString()); // an empty filter still searches
    QCOMPARE(int(searches.at(0).at(1).value<SearchData::Type>()), type);
}

void TestNodeSearchWidget::stepsSearchFirst_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("inverse");
    QTest::newRow("return") << "return" << false;
    QTest::newRow("next") << "buttonNext" << false;
    QTest::newRow("previous") << "buttonPrev" << true;
}

// The search must come before the step, so that the step moves through results for the text now in
// the filter. The filter is filled before the recorder is connected, which keeps the search caused
// by setText() out of the list. The "previous" row expects "search go", then "previous".
void TestNodeSearchWidget::stepsSearchFirst()
{
    QFETCH(QString, how);
    QFETCH(bool, inverse);
    QStringList order; // outlives the bar, whose destructor still searches
    NodeSearchWidget bar;
    bar.show();
    auto* filter = part<QLineEdit>(bar, "lineEditFilter");
    filter->setText(QStringLiteral("go"));
    QObject::connect(&bar, &NodeSearchWidget::searchRequested, &bar,
        [&order](const QString& text, SearchData::Type) { order << "search " + text; });
    QObject::connect(&bar, &NodeSearchWidget::navigateNextResult, &bar,
        [&order](bool back) { order << (back ? "previous" : "next"); });
    // "return" stands for the key; the other rows hold the object name of the button to click.
    if (how == QLatin1String("return"))
        QTest::keyClick(filter, Qt::Key_Return);
    else
        part<QPushButton>(bar, how.toLatin1().constData())->click();
    QCOMPARE(order, QStringList({ "search go", inverse ? "previous" : "next" }));
}

// setResults() takes the number of hits first and the current index second, the reverse of what
// the label shows: (4, 2) reads "2/4". setIndex() changes the index and keeps the number of hits.
void TestNodeSearchWidget::countersShowIndexOfHits()
{
    NodeSearchWidget bar;
    bar.setResults(4, 2);
    QCOMPARE(resultsText(bar), QStringLiteral("2/4"));
    bar.setIndex(4);
    QCOMPARE(resultsText(bar), QStringLiteral("4/4"));
    bar.setResults(0, 0);
    QCOMPARE(resultsText(bar), QStringLiteral("0/0"));
}

// Keys are sent to the bar itself, not to the filter, so Key_A must neither search nor reach the
// parent. Escape is consumed as well: the parent's list is still empty at the end, after three
// close requests.
void TestNodeSearchWidget::escapeClosesOtherKeysAreSwallowed()
{
    KeyCatcher parent;
    auto* bar = new NodeSearchWidget(&parent);
    parent.show();
    QSignalSpy closes(bar, &NodeSearchWidget::closeRequested);
    QSignalSpy searches(bar, &NodeSearchWidget::searchRequested);
    QTest::keyClick(bar, Qt::Key_A);
    QTest::keyClick(bar, Qt::Key_Delete);
    QCOMPARE(closes.count(), 0);
    QCOMPARE(searches.count(), 0);
    QVERIFY(parent.keys.isEmpty());
    QTest::keyClick(bar, Qt::Key_Escape);
    QCOMPARE(closes.count(), 1);
    // Escape in the filter reaches the bar too.
    QTest::keyClick(part<QLineEdit>(*bar, "lineEditFilter"), Qt::Key_Escape);
    QCOMPARE(closes.count(), 2);
    part<QPushButton>(*bar, "buttonClose")->click();
    QCOMPARE(closes.count(), 3);
    QVERIFY(parent.keys.isEmpty());
}

// The spy starts after the mode and text are set, so the one signal it sees comes from the
// destructor. The text is empty although the filter held "goal", while the mode is still the
// chosen one. A connected hub thus drops its hits when the bar goes.
void TestNodeSearchWidget::destructionSearchesForNothing()
{
    auto bar = std::make_unique<NodeSearchWidget>();
    part<QComboBox>(*bar, "comboBoxType")->setCurrentIndex(SearchData::PortName);
    part<QLineEdit>(*bar, "lineEditFilter")->setText(QStringLiteral("goal"));
    QSignalSpy searches(bar.get(), &NodeSearchWidget::searchRequested);
    bar.reset();
    QCOMPARE(searches.count(), 1);
    QCOMPARE(searches.at(0).at(0).toString(), QString());
    QCOMPARE(searches.at(0).at(1).value<SearchData::Type>(), SearchData::PortName);
}

// The bar is hidden before the window appears, so the later show() is a real change that triggers
// the focus move. That move may need the event loop, hence the retrying check; activate() has to
// focus the filter before it returns.
void TestNodeSearchWidget::showingFocusesTheFilter()
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* bar = new NodeSearchWidget(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(other);
    layout->addWidget(bar);
    bar->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    other->setFocus();
    bar->show();
    QTRY_VERIFY(part<QLineEdit>(*bar, "lineEditFilter")->hasFocus());
    other->setFocus();
    bar->activate();
    QVERIFY(part<QLineEdit>(*bar, "lineEditFilter")->hasFocus());
}

// The two frames swap horizontal policies: the one set to Expanding takes the spare width. Sixty
// wide letters go past the limit, and clearing the text swaps back.
void TestNodeSearchWidget::longFilterTakesTheWidth()
{
    QWidget window;
    auto* bar = new NodeSearchWidget(&window);
    (new QHBoxLayout(&window))->addWidget(bar);
    window.resize(700, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* filterFrame = part<QFrame>(*bar, "frameFilter");
    auto* resultsFrame = part<QFrame>(*bar, "frameResults");
    QCOMPARE(filterFrame->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(resultsFrame->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    const int shortWidth = filterFrame->width();

    part<QLineEdit>(*bar, "lineEditFilter")->setText(QString(60, QLatin1Char('w')));
    QCOMPARE(filterFrame->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(resultsFrame->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(filterFrame->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    // Changing a size policy only schedules a new layout, so the width is polled while events are
    // processed.
    QTRY_VERIFY(filterFrame->width() > shortWidth);

    part<QLineEdit>(*bar, "lineEditFilter")->clear();
    QCOMPARE(filterFrame->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
}

void TestNodeSearchWidget::modesCountTheirHits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Both fixture files hold three MoveBase nodes named go_*, each with the port "goal".
    QTest::newRow("instance name") << int(SearchData::InstanceName) << "go_"
                                   << "0/3";
    QTest::newRow("one name") << int(SearchData::InstanceName) << "battery"
                              << "0/1";
    QTest::newRow("type") << int(SearchData::NodeType) << "MoveBase"
                          << "0/3";
    QTest::newRow("port name") << int(SearchData::PortName) << "goal"
                               << "0/3";
    QTest::newRow("no hit") << int(SearchData::NodeType) << "zebra"
                            << "0/0";
    // An empty filter finds nothing, rather than matching every port.
    QTest::newRow("empty filter") << int(SearchData::PortName) << ""
                                  << "0/0";
}

// Typing alone selects no hit, so the index stays 0 in every row.
void TestNodeSearchWidget::modesCountTheirHits()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    SearchHost host;
    host.type(mode, text);
    QCOMPARE(resultsText(*host.bar), shown);
}

// Next and Previous search again before they step, so this passes only if repeating the same
// search keeps the current hit. Going forward from none gives 1, 2, 3 and then wraps to 1; going
// back from 1 wraps to 3, then 2.
void TestNodeSearchWidget::steppingWrapsAtBothEnds()
{
    SearchHost host;
    host.type(SearchData::NodeType, QStringLiteral("MoveBase"));
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        host.next();
        seen << resultsText(*host.bar);
    }
    QCOMPARE(seen, QStringList({ "1/3", "2/3", "3/3", "1/3" }));
    seen.clear();
    for (int i = 0; i < 2; ++i) {
        host.previous();
        seen << resultsText(*host.bar);
    }
    QCOMPARE(seen, QStringList({ "3/3", "2/3" }));
    // Return steps like Next, from the hit that is current.
    QTest::keyClick(part<QLineEdit>(*host.bar, "lineEditFilter"), Qt::Key_Return);
    QCOMPARE(resultsText(*host.bar), QStringLiteral("3/3"));
}

void TestNodeSearchWidget::steppingWithoutHitsShowsNothing()
{
    SearchHost host;
    // Mode and text already have these values, so no search is sent here; next() sends the first
    // one, with an empty text.
    host.type(SearchData::InstanceName, QString());
    host.next();
    QCOMPARE(resultsText(*host.bar), QStringLiteral("0/0"));
    host.type(SearchData::InstanceName, QStringLiteral("zebra"));
    host.previous();
    QCOMPARE(resultsText(*host.bar), QStringLiteral("0/0"));
}

// The current hit follows the node, not its position: the second of three becomes the first of
// one. A search that forgot it would show "0/1".
void TestNodeSearchWidget::narrowingKeepsTheCurrentHit()
{
    SearchHost host;
    host.type(SearchData::InstanceName, QStringLiteral("go"));
    host.next();
    host.next();
    QCOMPARE(resultsText(*host.bar), QStringLiteral("2/3")); // uid 5103, go_dock
    host.type(SearchData::InstanceName, QStringLiteral("go_dock"));
    QCOMPARE(resultsText(*host.bar), QStringLiteral("1/1"));
}
