// The node search bar in the real main window, over the real editor and the view hub.
#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor/editor_mode.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "prompt_recorder.h"
#include "test_classes.h"
#include "widgets/node_search_widget.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QtNodes/internal/definitions.h>
#include <QtNodes/internal/graphics_view.h>

#include <memory>
#include <set>

namespace {

/// The main window with the editor as its only mode and the search fixture opened.
struct SearchWindow
{
    // The order matters: settings are emptied before the window is built, so values stored by an
    // earlier test cannot reach its constructor, and the trees are opened from a copy, so the
    // shared fixture is never written to.
    SearchWindow()
    {
        QSettings().clear();
        file = dir.filePath(QStringLiteral("search_trees.xml"));
        QFile::copy(TestData(QStringLiteral("app/search_trees.xml")), file);
        // QFile::copy carries the source's permissions over, so a read-only fixture would give a
        // read-only copy.
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        window = std::make_unique<MainWindow>(
            nullptr, [](DataController* data, ViewController* view, MainWindow* w) {
                return QList<MainWindow::ModeEntry> { { MainWindow::ModeSlot::Editor,
                    new EditorMode(data, view, w) } };
            });
        window->resize(1400, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->openFile(file);
        // Finding the Patrol tree under the copied path proves the load worked; otherwise a failed
        // load would show up later as a search without hits.
        QVERIFY(window->dataController()->findTree({ file, QStringLiteral("Patrol") }, true));
    }
    ~SearchWindow()
    {
        // A test may have destroyed the window itself, and close() would then dereference null.
        if (window)
            close();
        window.reset();
    }
    /** Closes the window; the project that was never saved is discarded. */
    bool close()
    {
        // The answer is queued first, because close() handles the close event before it returns
        // and a prompt raised there needs its answer waiting.
        prompts.warningAnswers.push_back(QMessageBox::Discard);
        return window->close();
    }
    // Null while no bar is open, which the tests use to tell an open bar from a closed one.
    // shown() and filter() dereference it, so they need an open bar.
    NodeSearchWidget* bar() const { return window->searchWidget(); }
    void open() { window->findChild<QAction*>(QStringLiteral("actionSearch"))->trigger(); }
    QString shown() const
    {
        return bar()->findChild<QLabel*>(QStringLiteral("labelResults"))->text();
    }
    QLineEdit* filter() const
    {
        return bar()->findChild<QLineEdit*>(QStringLiteral("lineEditFilter"));
    }
    GraphicsWidget* canvas() const
    {
        return window->viewController()->splitWidget()->currentView();
    }
    QList<NodeSearchWidget*> bars() const { return window->findChildren<NodeSearchWidget*>(); }

    /** True when the current canvas shows `uid` in the middle of its view. */
    bool centredOn(sapla::UID uid) const
    {
        GraphicsWidget* shownCanvas = canvas();
        auto* model = shownCanvas->graphModel();
        const auto id = model->nodeIdWithUID(uid);
        if (!id)
            return false;
        // The stored position is the node's top left corner, so half the size is added. A node at
        // (100, 40) sized 80 x 30 has its centre at (140, 55); a view middle of (142, 57) is 4
        // away and passes, (143, 58) is 6 away and fails. The slack absorbs the rounding of the
        // viewport's centre to whole pixels.
        const QPointF pos = model->nodeData(*id, QtNodes::NodeRole::Position).toPointF();
        const QSizeF size = model->nodeData(*id, QtNodes::NodeRole::Size).toSize().toSizeF();
        const QPointF centre = pos + QPointF(size.width() / 2, size.height() / 2);
        auto* view = shownCanvas->view();
        const QPointF middle = view->mapToScene(view->viewport()->rect().center());
        return (middle - centre).manhattanLength() < 6;
    }
    /** The uids marked as hits on every open canvas. */
    std::set<sapla::UID> marked() const
    {
        std::set<sapla::UID> uids;
        window->viewController()->splitWidget()->forEachGraphicWidget([&uids](GraphicsWidget* c) {
            auto* model = c->graphModel();
            // Besides the three hits for "walk", the list holds 7004 and 7102, so a mark on a node
            // that should not match also shows up in the result. A uid that is absent from a
            // canvas's tree is skipped, and hits in a tree without an open canvas stay out of the
            // set.
            for (const sapla::UID uid : { 7002u, 7003u, 7004u, 7102u, 7103u }) {
                const auto id = model->nodeIdWithUID(uid);
                if (id && model->nodeFlags(*id).testFlag(QtNodes::NodeFlag::SearchMatched))
                    uids.insert(uid);
            }
        });
        return uids;
    }

    PromptRecorder prompts;
    QTemporaryDir dir;
    QString file;
    // Declared last and so destroyed first, while the directory with its open file and the prompt
    // answers still exist.
    std::unique_ptr<MainWindow> window;
};

} // namespace

void TestMainWindowSearch::ctrlFOpensOneBarInTheFooter()
{
    SearchWindow world;
    QVERIFY(!world.bar());
    // findChild only proves that the action exists; a shortcut fires only for an action that was
    // added to a widget, so that is checked before the key is pressed.
    QVERIFY(world.window->actions().contains(world.window->findChild<QAction*>("actionSearch")));
    world.window->activateWindow();
    QTest::keyClick(world.window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(world.bar());
    auto* footer = world.window->findChild<QWidget*>(QStringLiteral("footerWidget"));
    QCOMPARE(world.bar()->parentWidget(), footer);
    auto* footerLayout = footer->layout();
    // indexOf gives -1 for a widget outside the layout, so this also fails for a bar that is
    // merely a child of the footer.
    QVERIFY(footerLayout->indexOf(world.bar())
        > footerLayout->indexOf(footer->findChild<QStackedWidget*>("stackedWidgetFooter")));
    QVERIFY(world.bar()->isVisible());
    QTRY_VERIFY(world.filter()->hasFocus());

    // A second request keeps the bar and its results.
    QTest::keyClicks(world.filter(), QStringLiteral("walk"));
    const QString results = world.shown();
    // Focus is dropped so that the last check proves the second request gave it back.
    world.filter()->clearFocus();
    world.open();
    QCOMPARE(world.bars().size(), 1);
    QCOMPARE(world.shown(), results);
    QVERIFY(world.filter()->hasFocus());
}

void TestMainWindowSearch::canvasFocusesTheHitsInTurn()
{
    SearchWindow world;
    world.open();
    QTest::keyClicks(world.filter(), QStringLiteral("walk"));
    QCOMPARE(world.shown(), QStringLiteral("0/3")); // no canvas is open yet
    // The hits are stored tree by tree, and the steps below visit them in this order.
    QCOMPARE(world.window->viewController()->searchResults()->nodes,
        std::vector<std::uint32_t>({ 7002, 7003, 7103 }));

    struct Step
    {
        const char* how;
        const char* shown;
        const char* tree;
        sapla::UID uid;
    };
    // The steps build on each other: each one starts from the hit the previous one left, so they
    // cannot be reordered. Going from 7003 to 7103 also has to switch the canvas from Patrol to
    // Home.
    const Step steps[] = {
        { "return", "1/3", "Patrol", 7002 }, { "next", "2/3", "Patrol", 7003 },
        { "next", "3/3", "Home", 7103 }, { "next", "1/3", "Patrol", 7002 }, // wraps
        { "previous", "3/3", "Home", 7103 }, // wraps back
    };
    for (const Step& step : steps) {
        if (QByteArray(step.how) == "return")
            QTest::keyClick(world.filter(), Qt::Key_Return);
        else
            world.bar()
                ->findChild<QPushButton*>(
                    QByteArray(step.how) == "next" ? "buttonNext" : "buttonPrev")
                ->click();
        QCOMPARE(world.shown(), QString::fromLatin1(step.shown));
        QVERIFY(world.canvas());
        QCOMPARE(world.canvas()->loadedTree(), TreeID(world.file, QString::fromLatin1(step.tree)));
        QVERIFY2(world.centredOn(step.uid), step.shown);
    }
    // Both canvases are open now and mark their hits.
    QCOMPARE(world.marked(), std::set<sapla::UID>({ 7002, 7003, 7103 }));

    // Another mode of matching searches again at once.
    world.bar()->findChild<QComboBox*>("comboBoxType")->setCurrentIndex(SearchData::PortName);
    // The text is still "walk", so the change of mode alone has emptied the results.
    QCOMPARE(world.shown(), QStringLiteral("0/0"));
    world.filter()->setText(QStringLiteral("speed"));
    QCOMPARE(world.shown(), QStringLiteral("3/3")); // the current hit, 7103, still matches
}

void TestMainWindowSearch::closingTheBarClearsTheMarks_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("close button") << false;
    QTest::newRow("escape") << true;
}

void TestMainWindowSearch::closingTheBarClearsTheMarks()
{
    QFETCH(bool, byEscape);
    SearchWindow world;
    world.open();
    world.bar()->findChild<QComboBox*>("comboBoxType")->setCurrentIndex(SearchData::NodeType);
    world.filter()->setText(QStringLiteral("Walk"));
    QTest::keyClick(world.filter(), Qt::Key_Return);
    QCOMPARE(world.marked(), std::set<sapla::UID>({ 7002, 7003 })); // the Patrol canvas only
    // A QPointer turns null when the bar is deleted, which world.bar() cannot show because the
    // window forgets the bar earlier.
    QPointer<NodeSearchWidget> bar = world.bar();
    if (byEscape)
        QTest::keyClick(world.filter(), Qt::Key_Escape);
    else
        bar->findChild<QPushButton*>("buttonClose")->click();
    QVERIFY(!world.bar());
    // Polled, because the deletion is deferred until the event loop runs.
    QTRY_VERIFY(bar.isNull());
    QVERIFY(world.marked().empty());
    QVERIFY(world.window->viewController()->searchResults()->nodes.empty());

    // A new request builds a new, empty bar.
    world.open();
    QVERIFY(world.bar());
    QCOMPARE(world.shown(), QStringLiteral("0/0"));
    QVERIFY(world.filter()->text().isEmpty());
}

void TestMainWindowSearch::closingTheWindowDeletesTheBar()
{
    SearchWindow world;
    world.open();
    world.filter()->setText(QStringLiteral("walk"));
    QPointer<NodeSearchWidget> bar = world.bar();
    QVERIFY(world.close());
    // Checked without waiting: once the window has closed, the bar must be gone already, not
    // merely scheduled for deletion.
    QVERIFY(bar.isNull());
    QVERIFY(!world.window->searchWidget());
}

void TestMainWindowSearch::windowGoesWhileAClosedBarWaits()
{
    auto world = std::make_unique<SearchWindow>();
    world->open();
    world->filter()->setText(QStringLiteral("walk"));
    QPointer<NodeSearchWidget> bar = world->bar();
    world->window->closeSearch(); // its deletion is pending
    QVERIFY(!bar.isNull());
    world->window.reset(); // no close event: straight destruction
    // No event loop has run since closeSearch(), so the window's own destruction removed the bar.
    // Qt drops events posted to a destroyed object, so the pending deletion cannot hit it a second
    // time.
    QVERIFY(bar.isNull());
    world.reset();
}

void TestMainWindowSearch::screenshot()
{
    const QString path = qEnvironmentVariable("SAPLA_SEARCH_SCREENSHOT");
    if (path.isEmpty())
        QSKIP("set SAPLA_SEARCH_SCREENSHOT to a PNG path to get a picture of the search bar");
    SearchWindow world;
    world.open();
    world.filter()->setText(QStringLiteral("walk"));
    QTest::keyClick(world.filter(), Qt::Key_Return);
    // Lets the event loop lay out and paint the new state before the grab.
    QTest::qWait(50);
    QVERIFY(world.window->grab().save(path));
    world.filter()->setText(QStringLiteral("a much longer filter text that takes the width"));
    QTest::qWait(50);
    QString wide = path;
    // The path needs its .png ending: shot.png puts the second picture in shot_long.png.
    wide.replace(QStringLiteral(".png"), QStringLiteral("_long.png"));
    QVERIFY(world.bar()->grab().save(wide));
}
