// The insert-node pop-up: on its own over a palette model, and in the editor of the real main
// window, where it answers double-clicks and loose connections on the canvases.
#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "prompt_recorder.h"
#include "widgets/node_models_popup.h"
#include "widgets/nodes_tree_model.h"

#include <QtNodes/internal/abstract_node_geometry.h>
#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>
#include <QtNodes/internal/node_graphics_object.h>

#include <sapla2/xml_parsing.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>

#include <functional>
#include <memory>

using QtNodes::NodeId;
using QtNodes::NodeRole;

namespace {

/// Plays `action` once against the pop-up menu when it is open. Whatever is still open when the
/// time is up is closed, so that a failing test does not hang in the menu's loop.
class PopupDriver : public QObject
{
public:
    // Starts the clock at once, so a driver must be created before the call that opens the pop-up:
    // that call returns only when the menu has closed. The time-out is counted in ticks, so the
    // default 5000 ms gives 500 of them and 300 ms gives 30.
    explicit PopupDriver(std::function<void(QWidget* menu)> action, int timeoutMs = 5000)
        : _action(std::move(action))
        , _ticks_left(timeoutMs / kTickMs)
    {
        schedule();
    }
    /** True once the action ran, that is once a pop-up was open. */
    bool ran() const { return _ran; }

private:
    static constexpr int kTickMs = 10;
    void schedule() { QTimer::singleShot(kTickMs, this, &PopupDriver::tick); }
    // Runs in the menu's own event loop. It polls for an active pop-up, starts the action on the
    // first one it sees and goes on ticking until the time is up, so a menu that the action leaves
    // open is still closed.
    void tick()
    {
        QWidget* popup = QApplication::activePopupWidget();
        // The last tick does not schedule another one, so the polling ends here whether or not a
        // pop-up ever appeared.
        if (--_ticks_left <= 0) {
            if (popup)
                popup->close();
            return;
        }
        if (popup && !_ran) {
            // Set before the action is queued, because later ticks arrive while the menu is still
            // open and would otherwise start the action again.
            _ran = true;
            // Queued instead of called directly, so that the next tick is already scheduled when
            // the action runs and the time-out also covers an action that gets stuck. With the
            // pop-up as context, the call is dropped if the pop-up is destroyed first.
            QTimer::singleShot(0, popup, [this, popup] { _action(popup); });
        }
        schedule();
    }

    std::function<void(QWidget*)> _action;
    int _ticks_left = 0;
    bool _ran = false;
};

/** A double-click as the user makes it: press, release, double-click, release. */
void DoubleClick(QWidget* widget, QPoint at)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    // Qt reports the second press of a double-click as a double-click event in place of a plain
    // press, hence no further mousePress here.
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

/** Keys as the user types them: each goes to the widget that has the focus. */
void Type(const QStringList& script)
{
    for (const QString& step : script) {
        // Looked up again for each step, since a key may move the focus: "Down" typed in the
        // filter leads to the list, and the next key has to go there.
        QWidget* target = QApplication::focusWidget();
        // A failure leaves only this function: the test is marked as failed, the rest of the
        // script is not typed and the caller carries on.
        QVERIFY(target);
        // The five key names are reserved words of the script; any other string is typed as text,
        // character by character.
        if (step == "Down")
            QTest::keyClick(target, Qt::Key_Down);
        else if (step == "Up")
            QTest::keyClick(target, Qt::Key_Up);
        else if (step == "Return")
            QTest::keyClick(target, Qt::Key_Return);
        else if (step == "Enter")
            QTest::keyClick(target, Qt::Key_Enter);
        else if (step == "Escape")
            QTest::keyClick(target, Qt::Key_Escape);
        else
            QTest::keyClicks(target, step);
    }
}

// Gives the text only for exactly one selected cell. No selection and several selected cells both
// yield an empty string.
QString SelectedText(QTreeView* view)
{
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return selected.size() == 1 ? selected.front().data().toString() : QString();
}

/// A pop-up over a palette model with a few models in four of the five categories.
struct PopupWorld
{
    // The members are initialised before this body runs, so the pop-up already exists when the
    // models are added and has to follow the changes of its model. Walk is added first on purpose
    // for the order checks: the tests expect Alpha, Wait, Walk within "Action".
    PopupWorld()
    {
        model.addModel("Walk", "Action", false, true);
        model.addModel("Wait", "Action", true, false);
        model.addModel("Alpha", "Action", false, false);
        model.addModel("IsReady", "Condition", true, false);
        model.addModel("Sequence", "Control", true, false);
        model.addModel("Inverter", "Decorator", true, false);
    }
    // Found by object name, so renaming the widget in the pop-up makes this return null. The
    // pop-up must still exist, which is no longer so after popup.reset().
    QLineEdit* filter() const { return popup->findChild<QLineEdit*>("leFilter"); }
    QTreeView* list() const { return popup->findChild<QTreeView*>("treeView"); }

    // The order of these members matters: the pop-up takes a pointer to the model and the spy
    // takes one to the pop-up, so each must be built after the one it refers to.
    NodesTreeModel model;
    std::unique_ptr<NodeModelsPopup> popup = std::make_unique<NodeModelsPopup>(&model);
    QSignalSpy picked { popup.get(), &NodeModelsPopup::nodeRequested };
    // Only handed to the pop-up and expected back unchanged in the signal; no such file is created
    // here.
    const TreeID tree { QStringLiteral("/tmp/a.xml"), QStringLiteral("Main") };
};

/// The real main window with its three modes and one tree file open in the editor.
struct WindowWorld
{
    WindowWorld()
    {
        // A global setting, so it is set before the file is opened below and stays set after this
        // object is gone.
        sapla::BTFormat = BT::KSTRN_4;
        file = dir.filePath(QStringLiteral("one.xml"));
        QFile::copy(TestData(QStringLiteral("editor/one_tree.xml")), file);
        // A copy can inherit the permissions of its source, so write access is granted explicitly
        // in case the test data is read-only.
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        window.resize(1400, 800);
        window.show();
        window.openFile(file);
    }
    // Runs before any member is destroyed, so the canvases are cleared while the window, the
    // directory and the prompt recorder still exist.
    ~WindowWorld() { window.viewController()->clear(); }
    // The canvas shown at the moment, so the result changes when another tree comes to the front.
    // graph() and view() dereference it and therefore need an open tree.
    GraphicsWidget* canvas() const { return window.viewController()->splitWidget()->currentView(); }
    QtNodes::BehaviorTreeInstanceGraphModel* graph() const { return canvas()->graphModel(); }
    QtNodes::GraphicsView* view() const { return canvas()->view(); }
    ModeAbstract* mode(const QString& name)
    {
        // Searches only the direct children of the window. The cast skips those that are not
        // modes, and an unknown name ends in nullptr, which the tests check for.
        for (QObject* child : window.children()) {
            if (auto* mode = dynamic_cast<ModeAbstract*>(child); mode && mode->name() == name)
                return mode;
        }
        return nullptr;
    }
    /** The canvas node of that model, the last one added when there are several. */
    NodeId node(const std::string& modelName) const
    {
        NodeId found = QtNodes::InvalidNodeId;
        for (NodeId id : graph()->thisTreeNodeIds()) {
            // The highest id wins, as later nodes get higher ids. The separate test for
            // InvalidNodeId is needed because that constant is the largest NodeId, so no id would
            // ever compare greater than the starting value.
            if (graph()->getNodeInfo(id)->instance->model->name == modelName
                && (found == QtNodes::InvalidNodeId || id > found))
                found = id;
        }
        return found;
    }
    /** A point of the viewport with no item under it, away from the tree. */
    QPoint emptyPoint() const
    {
        const QRect area = view()->viewport()->rect();
        // Tries four points, each 60 pixels in from two edges of the viewport, starting at the
        // bottom right. If all are covered the result is a null point, which callers can detect
        // with isNull().
        for (QPoint p : { QPoint(area.width() - 60, area.height() - 60), QPoint(60, 60),
                 QPoint(area.width() - 60, 60), QPoint(60, area.height() - 60) }) {
            if (!view()->itemAt(p))
                return p;
        }
        return {};
    }
    // Takes the button that changed and the buttons held down separately, which a drag needs: a
    // move has no changed button but the left one held, a release has the left one changed and
    // none held.
    void mouse(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* viewport = view()->viewport();
        QMouseEvent event(type, QPointF(local), QPointF(viewport->mapToGlobal(local)), button,
            buttons, Qt::NoModifier);
        // Delivered synchronously, so the handlers of the canvas have finished when this returns.
        QApplication::sendEvent(viewport, &event);
    }
    // The tree as the data controller holds it, apart from the graph on the canvas. It is looked
    // up anew on each call, so call it again after an edit to see what was written back.
    sapla::TreeInstance::Ptr stored() const
    {
        return window.dataController()->findTree({ file, QStringLiteral("Main") }, true);
    }

    // Members are destroyed in reverse order: the window goes first, while the recorder can still
    // answer its prompts and the temporary directory with the open file still exists.
    PromptRecorder prompts;
    QTemporaryDir dir;
    QString file;
    MainWindow window;
};

} // namespace

// Uses no main window: the pop-up is opened directly, and its nodeRequested signal, recorded by
// the spy, is the only result that counts as a pick.
class TestNodeModelsPopup : public QObject
{
    Q_OBJECT
private slots:
    void keyboardPicking_data()
    {
        QTest::addColumn<QStringList>("keys");
        // An empty value means that the signal must not be sent at all.
        QTest::addColumn<QString>("picked");
        QTest::newRow("filter, Down, Return: first match")
            << QStringList { "wa", "Down", "Return" } << "Wait";
        // Also fixes the order of the matches: "wa" leaves Wait and Walk, and the second Down
        // moves from Wait to Walk.
        QTest::newRow("filter, Down, Down, Enter: second match")
            << QStringList { "wa", "Down", "Down", "Enter" } << "Walk";
        // The fifth category has no models, so the way up from the bottom has to pass over it to
        // reach Inverter under "Decorator".
        QTest::newRow("Up in the filter: last model of the last non-empty category")
            << QStringList { "Up", "Return" } << "Inverter";
        // The first Return only moves to IsReady and selects it; the second one picks it.
        QTest::newRow("Return without a selection selects the first model")
            << QStringList { "ready", "Return", "Return" } << "IsReady";
        // "Sequence" does not contain the text itself, so it can only stay because its category
        // matches, and "Control" matches only if case is ignored.
        QTest::newRow("category text keeps all its models")
            << QStringList { "CONTROL", "Down", "Return" } << "Sequence";
        // Wait, Walk, then the five category rows below them: the eighth Down is the filter's.
        QTest::newRow("Down past the last row returns to the filter")
            << (QStringList { "wa" } + QStringList(8, "Down") + QStringList { "Return" }) << "Wait";
        // With no model left, neither Down nor Return may close the menu with a pick, so the
        // script needs Escape to end it.
        QTest::newRow("a filter without models picks nothing")
            << QStringList { "zzz", "Down", "Return", "Escape" } << "";
        QTest::newRow("Escape picks nothing") << QStringList { "Down", "Escape" } << "";
    }
    void keyboardPicking()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, picked);
        PopupWorld world;
        bool focusedFilter = false;
        PopupDriver driver([&](QWidget*) {
            // Read before the first key, as typing may move the focus away from the filter.
            focusedFilter = QApplication::focusWidget() == world.filter();
            Type(keys);
        });
        // The point and the node id are merely passed through. 7 belongs to no graph here; it is a
        // value that differs from InvalidNodeId, so a lost id would show up in the comparison
        // below.
        world.popup->popup(world.tree, QPoint(200, 150), NodeId(7));
        QVERIFY(driver.ran());
        QVERIFY(focusedFilter);
        QVERIFY(!QApplication::activePopupWidget()); // closed by the pick or by Escape
        if (picked.isEmpty()) {
            QCOMPARE(world.picked.count(), 0);
            return;
        }
        QCOMPARE(world.picked.count(), 1);
        // Arguments of the signal in order: the tree, the name of the model, the point asked for
        // and the node to attach to.
        const QList<QVariant> args = world.picked.at(0);
        QCOMPARE(args.at(0).value<TreeID>(), world.tree);
        QCOMPARE(args.at(1).toString(), picked);
        QCOMPARE(args.at(2).toPoint(), QPoint(200, 150));
        QCOMPARE(args.at(3).value<NodeId>(), NodeId(7));
    }

    void upOnTheTopRowReturnsToTheFilter()
    {
        PopupWorld world;
        QWidget* focusAfterFirstUp = nullptr;
        QWidget* focusAfterSecondUp = nullptr;
        QString selectedAfterDown;
        bool selectionEmpty = false;
        // The action only stores what it sees, and the checks follow once the menu is closed. A
        // failed check in here would leave just the lambda and skip menu->close(), leaving the
        // menu open until the driver's time-out.
        PopupDriver driver([&](QWidget* menu) {
            Type({ "Down" });
            selectedAfterDown = SelectedText(world.list());
            Type({ "Up" }); // onto the "Action" row, which cannot be selected
            focusAfterFirstUp = QApplication::focusWidget();
            Type({ "Up" }); // the list cannot move further
            focusAfterSecondUp = QApplication::focusWidget();
            selectionEmpty = world.list()->selectionModel()->selectedIndexes().isEmpty();
            menu->close();
        });
        world.popup->popup(world.tree, QPoint(100, 100), QtNodes::InvalidNodeId);
        QVERIFY(driver.ran());
        QCOMPARE(selectedAfterDown, QString("Alpha"));
        QCOMPARE(focusAfterFirstUp, world.list());
        QCOMPARE(focusAfterSecondUp, world.filter());
        QVERIFY(selectionEmpty);
        QCOMPARE(world.picked.count(), 0);
    }

    void doubleClickPicksModelsOnly()
    {
        PopupWorld world;
        PopupDriver driver([&](QWidget*) {
            QTreeView* list = world.list();
            const QModelIndex category = list->model()->index(1, 0); // "Condition"
            QCOMPARE(category.data().toString(), QString("Condition"));
            // visualRect() is in coordinates of the viewport, so the clicks must be sent to the
            // viewport and not to the list itself.
            DoubleClick(list->viewport(), list->visualRect(category).center());
            QCOMPARE(world.picked.count(), 0); // it only folds
            // Alpha, the first row under "Action". That category lies above "Condition", so
            // folding the latter does not move this row.
            const QModelIndex model = list->model()->index(0, 0, list->model()->index(0, 0));
            DoubleClick(list->viewport(), list->visualRect(model).center());
        });
        world.popup->popup(world.tree, QPoint(100, 100), QtNodes::InvalidNodeId);
        QVERIFY(driver.ran());
        QCOMPARE(world.picked.count(), 1);
        QCOMPARE(world.picked.at(0).at(1).toString(), QString("Alpha"));
    }

    void clickSelectsAndKeepsThePopupOpen()
    {
        PopupWorld world;
        bool openAfterClick = false;
        QString selected;
        PopupDriver driver([&](QWidget* menu) {
            QTreeView* list = world.list();
            // Row 2 is "Control", after "Action" and "Condition"; Sequence is its only model.
            const QModelIndex control = list->model()->index(2, 0);
            const QModelIndex sequence = list->model()->index(0, 0, control);
            QTest::mouseClick(
                list->viewport(), Qt::LeftButton, {}, list->visualRect(sequence).center());
            openAfterClick = menu->isVisible();
            selected = SelectedText(list);
            // Shows that the click left the pop-up ready for the keyboard: Return picks the
            // clicked model without any Down before it.
            Type({ "Return" });
        });
        world.popup->popup(world.tree, QPoint(100, 100), QtNodes::InvalidNodeId);
        QVERIFY(driver.ran());
        QVERIFY(openAfterClick);
        QCOMPARE(selected, QString("Sequence"));
        QCOMPARE(world.picked.count(), 1);
        QCOMPARE(world.picked.at(0).at(1).toString(), QString("Sequence"));
    }

    // Opens the same pop-up object twice. The first opening leaves a filter text and a selection
    // behind, and the second must show neither.
    void nextOpeningStartsClean()
    {
        PopupWorld world;
        PopupDriver first([&](QWidget*) { Type({ "wal", "Down", "Return" }); });
        world.popup->popup(world.tree, QPoint(100, 100), QtNodes::InvalidNodeId);
        QCOMPARE(world.picked.count(), 1);
        QCOMPARE(world.picked.at(0).at(1).toString(), QString("Walk"));

        // The starting values are the opposite of what is expected, so the checks cannot pass if
        // the action never runs.
        QString filterText = "?";
        bool noSelection = false;
        bool focusedFilter = false;
        // The first driver is still ticking during this opening, but it has already played its
        // action and so does not type again.
        PopupDriver second([&](QWidget*) {
            filterText = world.filter()->text();
            noSelection = world.list()->selectionModel()->selectedIndexes().isEmpty();
            focusedFilter = QApplication::focusWidget() == world.filter();
            Type({ "Down", "Return" }); // the first model, not the one picked last time
        });
        world.popup->popup(world.tree, QPoint(120, 100), QtNodes::InvalidNodeId);
        QVERIFY(second.ran());
        QCOMPARE(filterText, QString());
        QVERIFY(noSelection);
        QVERIFY(focusedFilter);
        // The spy keeps counting across both openings, so the second pick is entry 1.
        QCOMPARE(world.picked.count(), 2);
        QCOMPARE(world.picked.at(1).at(1).toString(), QString("Alpha"));
    }

    void paletteFeaturesAreOff()
    {
        PopupWorld world;
        // The pop-up has not been shown, so isVisible() would be false for every child.
        // isVisibleTo() tells whether the frame would appear along with the pop-up.
        QVERIFY(!world.popup->findChild<QWidget*>("editorFrame")->isVisibleTo(world.popup.get()));
        QCOMPARE(world.list()->contextMenuPolicy(), Qt::NoContextMenu);
        QVERIFY(!world.list()->dragEnabled());
    }

    void opensAtThePointerOnScreen_data()
    {
        QTest::addColumn<bool>("nearCorner");
        QTest::newRow("inside the screen") << false;
        QTest::newRow("at the bottom-right corner") << true;
    }
    void opensAtThePointerOnScreen()
    {
        QFETCH(bool, nearCorner);
        PopupWorld world;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Five pixels from the corner there is no room for a menu of at least 300 x 400, so it has
        // to be moved to stay on the screen. In the other case it fits and must open exactly at
        // the point.
        const QPoint at
            = nearCorner ? screen.bottomRight() - QPoint(5, 5) : screen.topLeft() + QPoint(40, 30);
        QRect shown;
        PopupDriver driver([&](QWidget* menu) {
            shown = menu->geometry();
            if (!nearCorner)
                SaveScreenshot(*menu, QStringLiteral("popup_alone"));
            menu->close();
        });
        world.popup->popup(world.tree, at, QtNodes::InvalidNodeId);
        QVERIFY(driver.ran());
        // Checked against the available area, which leaves out space reserved by the desktop, such
        // as a task bar. On failure the message gives the position and size.
        QVERIFY2(screen.contains(shown),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(shown.x())
                           .arg(shown.y())
                           .arg(shown.width())
                           .arg(shown.height())));
        if (!nearCorner)
            QCOMPARE(shown.topLeft(), at);
        QVERIFY(shown.width() >= 300 && shown.height() >= 400);
    }

    void deletedWhileClosedLeavesNothingBehind()
    {
        // The list lives inside its own menu: deleting it must not delete it a second time.
        PopupWorld world;
        // A QPointer turns null when its object is destroyed, which proves that the reset below
        // really deleted the pop-up.
        QPointer<QWidget> popup = world.popup.get();
        // Opened and closed once first, so that the deletion is tried on a pop-up that has been in
        // use.
        PopupDriver driver([](QWidget* menu) { menu->close(); });
        world.popup->popup(world.tree, QPoint(50, 50), QtNodes::InvalidNodeId);
        world.popup.reset();
        QVERIFY(!popup);
    }
};

// Follows the whole way from mouse events on a canvas through the pop-up to the new node in the
// graph, and in one case on to the stored tree.
class TestInsertNodeOnCanvas : public QObject
{
    Q_OBJECT
private slots:
    void doubleClickOnEmptyCanvasAddsNodeThere()
    {
        WindowWorld world;
        // Positions in the viewport are used below, so the window must be on screen with its final
        // layout first.
        QVERIFY(QTest::qWaitForWindowExposed(&world.window));
        QVERIFY(world.canvas());
        const size_t before = world.graph()->thisTreeNodeIds().size();
        const QPoint at = world.emptyPoint();
        QVERIFY(!at.isNull());
        PopupDriver driver([&](QWidget* menu) {
            Type({ "wal", "Down" });
            // The window with the menu drawn where it opened, for a look at the whole.
            QPixmap shot = world.window.grab();
            // The menu is a window of its own, so its pos() is a global position and has to be
            // mapped into the main window. The temporary painter ends with this statement, before
            // the picture is saved.
            QPainter(&shot).drawPixmap(world.window.mapFromGlobal(menu->pos()), menu->grab());
            QVERIFY(shot.save(QStringLiteral("/tmp/popup_over_canvas.png")));
            Type({ "Return" });
        });
        DoubleClick(world.view()->viewport(), at);
        QVERIFY(driver.ran());
        QCOMPARE(world.graph()->thisTreeNodeIds().size(), before + 1);
        const NodeId added = world.node("Walk");
        QVERIFY(added != QtNodes::InvalidNodeId);
        // The click was in pixels of the viewport while nodes are placed in scene coordinates. The
        // tolerance of 2 absorbs rounding between the two.
        const QPointF expected = world.view()->mapToScene(at);
        const QPointF position = world.graph()->nodeData(added, NodeRole::Position).toPointF();
        QVERIFY2((position - expected).manhattanLength() < 2.0,
            qPrintable(QStringLiteral("%1,%2").arg(position.x()).arg(position.y())));
        QVERIFY(world.graph()->allConnectionIds(added).empty()); // attached to nothing
        // The insertion has to be a single step, so that one undo takes the node away again.
        QCOMPARE(world.graph()->undoStack().count(), 1);
    }

    void looseConnectionAddsNodeUnderItsNode()
    {
        WindowWorld world;
        QVERIFY(QTest::qWaitForWindowExposed(&world.window));
        QVERIFY(world.canvas());
        const NodeId sequence = world.node("Sequence");
        QVERIFY(sequence != QtNodes::InvalidNodeId);
        auto* scene = world.canvas()->scene();
        // The port's place comes from the scene's geometry and the node's current transform, then
        // is converted to viewport pixels, so the press lands on output 0 wherever the node was
        // laid out.
        const QPointF port = scene->nodeGeometry().portScenePosition(sequence,
            QtNodes::PortType::Out, 0, scene->nodeGraphicsObject(sequence)->sceneTransform());
        const QPoint from = world.view()->mapFromScene(port);
        const QPoint to = world.emptyPoint();
        auto* editor = dynamic_cast<EditorMode*>(world.mode("Editor"));
        QVERIFY(editor);
        const std::size_t hashBefore = world.stored()->hash;
        PopupDriver driver([&](QWidget* menu) {
            auto* list = menu->findChild<QTreeView*>();
            QVERIFY(list);
            Type({ "alwaysfail" });
            QModelIndex row;
            // Categories without a match keep their rows, so row 0 may be empty; the loop stops at
            // the first category that still has a model.
            for (int r = 0; r < list->model()->rowCount() && !row.isValid(); ++r) {
                const QModelIndex category = list->model()->index(r, 0);
                if (list->model()->rowCount(category) > 0)
                    row = list->model()->index(0, 0, category);
            }
            QVERIFY(row.isValid());
            DoubleClick(list->viewport(), list->visualRect(row).center());
        });
        world.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // Moves in four equal steps, the last one ending on the target: from (100,100) to
        // (500,300) they are (200,150), (300,200), (400,250) and (500,300).
        for (int i = 1; i <= 4; ++i)
            world.mouse(
                QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
        // Letting go over empty canvas is what leaves the connection loose and brings up the
        // pop-up.
        world.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QVERIFY(driver.ran());

        const NodeId added = world.node("AlwaysFailure");
        QVERIFY(added != QtNodes::InvalidNodeId);
        // The id reads: output 0 of the Sequence to input 0 of the new node.
        QVERIFY(world.graph()->connectionExists({ sequence, 0, added, 0 }));
        // Written back into the stored tree, which the editor now marks as changed.
        QTRY_VERIFY(world.stored()->nodes.size() == 4);
        const sapla::TreeInstance::Ptr tree = world.stored();
        const auto& root = tree->nodes.at(0);
        QCOMPARE(root->model->name, std::string("Sequence"));
        QCOMPARE(root->children.size(), size_t(3));
        bool underSequence = false;
        for (const auto& child : root->children) {
            // Children are stored as references that must be resolved through the tree; one that
            // cannot be found is skipped.
            if (const auto node = tree->find(child))
                underSequence = underSequence || node->model->name == "AlwaysFailure";
        }
        QVERIFY(underSequence);
        QVERIFY(tree->hash != hashBefore);
    }

    void onlyTheCanvasThatAskedAddsTheNode()
    {
        WindowWorld world;
        QVERIFY(QTest::qWaitForWindowExposed(&world.window));
        const QString two = world.dir.filePath(QStringLiteral("two.xml"));
        QVERIFY(QFile::copy(TestData(QStringLiteral("editor/two_trees.xml")), two));
        world.window.openFile(two);
        ViewController* views = world.window.viewController();
        const TreeID other { two, QStringLiteral("b_tree") };
        // Gives the second tree a canvas of its own, so that two canvases exist when the pop-up is
        // answered.
        views->onTreeShowRequested(other);
        const QList<GraphicsWidget*> others = views->splitWidget()->widgetsWithTreeId(other);
        QCOMPARE(others.size(), 1);
        const size_t otherBefore = others.front()->graphModel()->thisTreeNodeIds().size();
        views->onTreeShowRequested({ world.file, QStringLiteral("Main") }); // back to its tab
        // The helpers work on the current canvas, so the rest of the test only means something if
        // "Main" is in front again.
        QCOMPARE(world.canvas()->loadedTree().treeName, QStringLiteral("Main"));
        const size_t before = world.graph()->thisTreeNodeIds().size();

        PopupDriver driver([](QWidget*) { Type({ "sleep", "Down", "Return" }); });
        DoubleClick(world.view()->viewport(), world.emptyPoint());
        QVERIFY(driver.ran());
        QCOMPARE(world.graph()->thisTreeNodeIds().size(), before + 1);
        QVERIFY(world.node("Sleep") != QtNodes::InvalidNodeId);
        // If the answer reached every canvas, this count would have grown as well.
        QCOMPARE(others.front()->graphModel()->thisTreeNodeIds().size(), otherBefore);
    }

    void escapeAddsNothing()
    {
        WindowWorld world;
        QVERIFY(QTest::qWaitForWindowExposed(&world.window));
        const size_t before = world.graph()->thisTreeNodeIds().size();
        PopupDriver driver([](QWidget*) { Type({ "walk", "Down", "Escape" }); });
        DoubleClick(world.view()->viewport(), world.emptyPoint());
        QVERIFY(driver.ran());
        QVERIFY(!QApplication::activePopupWidget());
        // Escape comes after a model was already selected, so a selection alone must change
        // neither the graph nor the undo stack.
        QCOMPARE(world.graph()->thisTreeNodeIds().size(), before);
        QCOMPARE(world.graph()->undoStack().count(), 0);
    }

    void noPopupOutsideTheEditor_data()
    {
        QTest::addColumn<QString>("modeName");
        // The second value must equal the mode's name() exactly, or mode() finds nothing.
        QTest::newRow("monitor") << "Monitor";
        QTest::newRow("replay") << "Log Replay";
    }
    void noPopupOutsideTheEditor()
    {
        QFETCH(QString, modeName);
        WindowWorld world;
        ModeAbstract* editor = world.mode("Editor");
        ModeAbstract* other = world.mode(modeName);
        QVERIFY(editor && other);
        const TreeID tree { world.file, QStringLiteral("Main") };
        // Queued before the switch, so that a warning raised on leaving the editor finds its
        // answer waiting.
        world.prompts.warningAnswers.push_back(QMessageBox::Discard);
        world.window.onModeSelected(other);
        QCOMPARE(world.window.currentMode(), other);
        {
            // No pop-up is expected, so the driver gets only 300 ms, and the wait below is a
            // little longer to let it use them up. The enclosing block destroys it before the
            // editor returns, so it cannot close the pop-up opened later.
            PopupDriver driver([](QWidget* menu) { menu->close(); }, 300);
            // Sent by hand in place of a canvas, so the request reaches the window the same way in
            // each mode.
            emit world.window.viewController()->insertNodePopupRequested(
                tree, QPoint(100, 100), QtNodes::InvalidNodeId);
            QTest::qWait(350);
            QVERIFY(!driver.ran());
        }
        world.window.onModeSelected(editor);
        QCOMPARE(world.window.currentMode(), editor);
        // Created after the return to the editor, so it counts only the answers to the one request
        // below.
        QSignalSpy answers(world.window.viewController(), &ViewController::insertNodeRequested);
        PopupDriver driver([](QWidget*) { Type({ "Down", "Return" }); });
        emit world.window.viewController()->insertNodePopupRequested(
            tree, QPoint(100, 100), QtNodes::InvalidNodeId);
        QVERIFY(driver.ran());
        QCOMPARE(answers.count(), 1); // connected once, however often the editor came back
    }
};

#include "test_node_models_popup.moc"

// Hands the test out as a plain QObject owned by the caller, so the class itself can stay local to
// this source.
std::unique_ptr<QObject> MakeNodeModelsPopupTest()
{
    return std::make_unique<TestNodeModelsPopup>();
}

std::unique_ptr<QObject> MakeInsertNodeOnCanvasTest()
{
    return std::make_unique<TestInsertNodeOnCanvas>();
}
