/*
 * Plays the user's part on a loaded canvas: opens context menus, drops models, exports pictures,
 * and then checks the graph, the undo stack, the stored tree and the recorded prompts. For node
 * and connection menus a PopupDriver is set up before the call that opens the menu, and its
 * callback acts on the menu while it is open. Scene menus are created directly and have to be
 * handed back to cleanupSceneMenu(). Edits chosen in a node or connection menu are queued, so
 * events are processed before the result is read.
 */
#include "canvas/node_widget.h"
#include "canvas_fixture.h"
#include "file_limit.h"
#include "files_fixture.h"
#include "tools_test_classes.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QGraphicsSceneDragDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The cast isn't checked at run time, so it holds only as long as the canvas creates its scene as
// a DropGraphicsScene.
QtNodes::DropGraphicsScene* DropScene(GraphicsWidget* canvas)
{
    return static_cast<QtNodes::DropGraphicsScene*>(canvas->scene());
}

// Puts the enabled state into the text, so one list comparison covers order, wording and state:
// "&Copy-" is a disabled Copy entry. The ampersand of the shortcut letter stays in the text.
QStringList EnabledTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->text() + (action->isEnabled() ? "+" : "-"));
    return texts;
}

/** Opens the node menu, lets `action` play on it and waits for queued edits. */
void OnNodeMenu(GraphicsWidget* canvas, NodeId id, std::function<void(QMenu*)> action)
{
    PopupDriver driver(std::move(action));
    canvas->onNodeContextMenu(id, QPointF());
    // QVERIFY returns from this helper only. A menu that never opened marks the test as failed,
    // but the caller goes on with its next line.
    QVERIFY(driver.ran());
    QCoreApplication::processEvents();
}

// Closes the menu before it checks that the entry was found; otherwise a wrong text would leave
// the helper with the menu still open.
void Choose(QMenu* menu, const QString& text)
{
    QAction* action = MenuAction(menu, text);
    if (action)
        action->trigger();
    menu->close();
    QVERIFY2(action, qPrintable(text));
}

// Works for any node type, not just actions. The result is sorted because it is compared with
// submenus as whole lists, so those have to show their models in the same order.
QStringList ActionModels(const BehaviorTreeInstanceGraphModel& model, BT::NodeType type)
{
    QStringList names;
    for (const auto& [name, m] : *model.modelLibrary()) {
        if (m->type == type)
            names << QString::fromStdString(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void TestCanvasMenus::initTestCase()
{
    ApplyTheme("dark");
}

void TestCanvasMenus::sceneMenuEntries()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    // The clipboard belongs to the whole process, so text left by another test could enable Paste.
    // With it empty and nothing selected, only Reorder and Save Image are usable.
    QGuiApplication::clipboard()->clear();
    QMenu* menu = DropScene(canvas)->createSceneMenu(QPointF(10, 10));
    QCOMPARE(EnabledTexts(menu),
        (QStringList { "Clear Selection-", "Delete Selection-", "&Copy-", "&Paste-", "&Reorder+",
            "&Save Image+" }));
    DropScene(canvas)->cleanupSceneMenu(menu);
    // The menu showed several entries as disabled. After the cleanup the view's own actions have
    // to be enabled whatever the menu showed, since Qt doesn't fire the shortcut of a disabled
    // action.
    for (QAction* action : canvas->view()->actions())
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));

    canvas->scene()->selectNode(fixture.node("hello"), false);
    // The copy fills the clipboard, which is what turns Paste on in the second menu; the selection
    // accounts for the other entries that change.
    canvas->onCopy();
    menu = DropScene(canvas)->createSceneMenu(QPointF(10, 10));
    QCOMPARE(EnabledTexts(menu),
        (QStringList { "Clear Selection+", "Delete Selection+", "&Copy+", "&Paste+", "&Reorder+",
            "&Save Image+" }));
    DropScene(canvas)->cleanupSceneMenu(menu);
    // Cleaning up without a menu has to be harmless.
    DropScene(canvas)->cleanupSceneMenu(nullptr);
}

void TestCanvasMenus::scenePasteGoesToClickPoint()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    canvas->copyItems({ fixture.node("hello") }, {});
    const auto before = model->thisTreeNodeIds();
    QMenu* menu = DropScene(canvas)->createSceneMenu(QPointF(-300, 700));
    MenuAction(menu, "&Paste")->trigger();
    DropScene(canvas)->cleanupSceneMenu(menu);
    const auto after = model->thisTreeNodeIds();
    QCOMPARE(after.size(), before.size() + 1);
    // The new node is taken to be the last one in the list, which fits ids that only grow. It must
    // sit where the menu was opened, not at the position of the copied node.
    QCOMPARE(model->nodeData(after.back(), NodeRole::Position).toPointF(), QPointF(-300, 700));
    // No action may keep data once the menu is gone; something left from this click could
    // otherwise influence a later use of the same action.
    for (QAction* action : canvas->view()->actions())
        QVERIFY(!action->data().isValid());
}

void TestCanvasMenus::nodeMenuEntries_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("entries");
    // "Remove and Connect" is offered only where a single child can take the node's place. In Seq
    // that is true of not, with main above and door below; hello has no child to pass on, and main
    // has three.
    const QStringList all { "Morph Into...", "Remove", "Remove and Connect", "Create subtree here",
        "&Copy" };
    QStringList plain = all;
    plain.removeAll("Remove and Connect");
    QTest::newRow("one parent, one child") << "not" << all;
    QTest::newRow("leaf") << "hello" << plain;
    QTest::newRow("three children") << "main" << plain;
}

void TestCanvasMenus::nodeMenuEntries()
{
    QFETCH(QString, node);
    QFETCH(QStringList, entries);
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    const NodeId id = fixture.node(node.toStdString());
    QStringList texts;
    QStringList morphs;
    QString smartTip;
    // The callback may fill these locals by reference because it runs before OnNodeMenu returns.
    OnNodeMenu(canvas, id, [&](QMenu* menu) {
        texts = MenuTexts(menu);
        morphs = MenuTexts(menu->actions()[0]->menu());
        if (QAction* smart = MenuAction(menu, "Remove and Connect"))
            smartTip = smart->toolTip();
        menu->close();
    });
    QCOMPARE(texts, entries);
    // A node can turn into a model of its own type only, and its present model is left out, as
    // that choice would change nothing.
    QStringList expected = ActionModels(*model, model->getNodeInfo(id)->model()->type);
    expected.removeAll(QString::fromStdString(model->getNodeInfo(id)->model()->name));
    QCOMPARE(morphs, expected);
    if (entries.contains("Remove and Connect"))
        QCOMPARE(smartTip, QString("Remove node but preserve parent-child connection"));
}

void TestCanvasMenus::morphInto()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    // The id is looked up once and used again after the change: morphing swaps the model under the
    // node and keeps its id.
    const NodeId id = fixture.node("fail");
    QStringList others = ActionModels(*model, BT::ACTION);
    others.removeAll("AlwaysFailure");
    // first() needs a non-empty list, so the library must hold at least one action besides
    // AlwaysFailure.
    const QString target = others.first();
    const int steps = model->undoStack().count();
    OnNodeMenu(canvas, id, [&](QMenu* menu) { Choose(menu, target); });
    QCOMPARE(QString::fromStdString(model->getNodeInfo(id)->model()->name), target);
    QCOMPARE(model->undoStack().count(), steps + 1);
    QCOMPARE(model->undoStack().undoText(), QString("Edit node"));
    // The edit has to reach the stored tree as well as the canvas. fail is the last node of Seq,
    // hence back().
    QCOMPARE(QString::fromStdString(fixture.stored("Seq")->nodes.back()->model->name), target);
}

void TestCanvasMenus::removeAndRemoveAndConnect()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    OnNodeMenu(
        canvas, fixture.node("not"), [](QMenu* menu) { Choose(menu, "Remove and Connect"); });
    // door moves into the place of not, between hello and fail, rather than to the end. Child
    // order matters here because it is the order in which a control node goes through its
    // children.
    QCOMPARE(fixture.canvasStructure(), QString("Root(main(hello,door,fail))"));
    QCOMPARE(fixture.storedStructure("Seq"), QString("main(hello,door,fail)"));
    QCOMPARE(model->undoStack().undoText(), QString("Delete selection"));

    // Removing a node also takes away its connection, yet both have to form one undo step, so that
    // a single undo() brings back node and link together.
    const int steps = model->undoStack().count();
    OnNodeMenu(canvas, fixture.node("fail"), [](QMenu* menu) { Choose(menu, "Remove"); });
    QCOMPARE(fixture.canvasStructure(), QString("Root(main(hello,door))"));
    QCOMPARE(model->undoStack().count(), steps + 1);
    model->undoStack().undo();
    QCOMPARE(fixture.canvasStructure(), QString("Root(main(hello,door,fail))"));
}

void TestCanvasMenus::createSubtreeHere()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    QSignalSpy requested(canvas, &GraphicsWidget::createSubtreeRequested);
    const NodeId notNode = fixture.node("not");
    OnNodeMenu(canvas, notNode, [](QMenu* menu) { Choose(menu, "Create subtree here"); });
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested[0][0].value<NodeId>(), notNode);
    // The signal carries the nodes of the new subtree along with the id, the chosen node first:
    // not and door make two.
    const auto nodes = requested[0][1].value<std::vector<sapla::NodeInstance::Ptr>>();
    QCOMPARE(nodes.size(), size_t(2));
    QCOMPARE(nodes[0]->instance_name, std::string("not"));

    // lonely is a control node without a child, so the subtree would be invalid and the request
    // ends in a warning.
    fixture.open("EmptyControl");
    OnNodeMenu(fixture.canvas(), fixture.node("lonely"),
        [](QMenu* menu) { Choose(menu, "Create subtree here"); });
    QCOMPARE(fixture.prompts().warnings.size(), size_t(1));
    QCOMPARE(fixture.prompts().warnings[0].title, QString("Error"));
    QCOMPARE(fixture.prompts().warnings[0].text, QString("The subtree is not valid!"));
}

void TestCanvasMenus::nodeMenuCopy()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    // Clearing first makes sure that the text read below comes from this copy and not from an
    // earlier one.
    QGuiApplication::clipboard()->clear();
    OnNodeMenu(canvas, fixture.node("door"), [](QMenu* menu) { Choose(menu, "&Copy"); });
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("door [IsDoorOpen]"));
}

void TestCanvasMenus::connectionMenu()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    // A ConnectionId lists the out side first, then the in side. The parent is on the out side, so
    // this is the link from main down to hello.
    const QtNodes::ConnectionId link { fixture.node("main"), 0, fixture.node("hello"), 0 };
    QStringList titles;
    QStringList decorators;
    PopupDriver driver([&](QMenu* menu) {
        titles = MenuTexts(menu);
        decorators = MenuTexts(menu->actions()[0]->menu());
        Choose(menu, "Inverter");
    });
    canvas->onConnectionContextMenu(link, QPointF());
    QVERIFY(driver.ran());
    QCoreApplication::processEvents();
    QCOMPARE(titles, (QStringList { "Insert DecoratorNode", "Insert ControlNode" }));
    QCOMPARE(decorators, ActionModels(*model, BT::DECORATOR));
    // The new node goes into the middle of the link and keeps hello in first place among the
    // children of main.
    QCOMPARE(fixture.canvasStructure(), QString("Root(main(Inverter(hello),not(door),fail))"));
    QCOMPARE(model->undoStack().undoText(), QString("Add node"));

    // A library without decorators: the first submenu is there, empty and disabled.
    auto library = model->modelLibrary();
    // The library is changed through the shared pointer, so the next menu is built from a list
    // without decorators. The submenu must stay in place even when empty, because the code finds
    // both submenus by position.
    std::erase_if(*library, [](const auto& entry) { return entry.second->type == BT::DECORATOR; });
    PopupDriver empty([&](QMenu* menu) {
        QMenu* first = menu->actions()[0]->menu();
        QVERIFY(first->actions().isEmpty());
        QVERIFY(!menu->actions()[0]->isEnabled());
        QVERIFY(menu->actions()[1]->isEnabled());
        menu->close();
    });
    canvas->onConnectionContextMenu(link, QPointF());
    QVERIFY(empty.ran());
}

// Acts as the graph framework does: the model is changed first, and then the scene signal reports
// it. The undo step is made on that signal, from a change that has already happened.
void TestCanvasMenus::frameworkEditsBecomeUndoSteps()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    auto* scene = canvas->scene();
    const NodeId hello = fixture.node("hello");

    model->setNodeData(hello, NodeRole::Position, QPointF(40, 900));
    emit scene->nodeMoved(hello, QPointF(40, 900));
    QCOMPARE(model->undoStack().undoText(), QString("Move node"));
    model->setNodeData(hello, NodeRole::Position, QPointF(40, 950));
    emit scene->nodeMoved(hello, QPointF(40, 950));
    QCOMPARE(model->undoStack().count(), 1); // moves of one node merge

    const QtNodes::ConnectionId link { fixture.node("main"), 0, fixture.node("fail"), 0 };
    model->deleteConnection(link);
    emit scene->connectionRemoved();
    QCOMPARE(model->undoStack().undoText(), QString("Disconnecting nodes"));
    model->addConnection(link);
    emit scene->connectionAdded();
    QCOMPARE(model->undoStack().undoText(), QString("Connecting nodes"));
    model->deleteNode(fixture.node("fail"));
    emit scene->selectionRemoved();
    QCOMPARE(model->undoStack().undoText(), QString("Delete selection"));
    // The four steps are the merged move, the disconnect, the reconnect and the deletion.
    QCOMPARE(model->undoStack().count(), 4);
    model->undoStack().undo();
    // Undo has to bring the node back under its name, so it is looked up again instead of trusting
    // an id taken before.
    QVERIFY(fixture.node("fail") != QtNodes::InvalidNodeId);
}

void TestCanvasMenus::runModesHaveNoNodeMenus()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq", kMonitorFlags);
    // If a menu did open, this callback would close it and ran() would be true, so the test would
    // fail rather than hang.
    PopupDriver driver([](QMenu* menu) { menu->close(); });
    canvas->onNodeContextMenu(fixture.node("not"), QPointF());
    canvas->onConnectionContextMenu({ fixture.node("main"), 0, fixture.node("not"), 0 }, QPointF());
    // Gives a menu that opens late the time to show up before its absence is checked.
    QTest::qWait(50);
    QVERIFY(!driver.ran());
    // The scene menu remains in this mode, but without Copy, Paste and Reorder.
    QMenu* menu = DropScene(canvas)->createSceneMenu(QPointF());
    QCOMPARE(
        MenuTexts(menu), (QStringList { "Clear Selection", "Delete Selection", "&Save Image" }));
    DropScene(canvas)->cleanupSceneMenu(menu);
}

void TestCanvasMenus::drops_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("editor");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("added");
    QTest::newRow("known model") << "ModelNameID" << QByteArray("SayHello") << true << true << true;
    // Accepting a drop and adding a node are separate matters: an unknown model name has the right
    // format, so the drop is taken, but no node comes of it.
    QTest::newRow("unknown model")
        << "ModelNameID" << QByteArray("NoSuchModel") << true << true << false;
    QTest::newRow("other data") << "text/plain" << QByteArray("SayHello") << true << false << false;
    QTest::newRow("monitor mode") << "ModelNameID" << QByteArray("SayHello") << false << false
                                  << false;
}

void TestCanvasMenus::drops()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, payload);
    QFETCH(bool, editor);
    QFETCH(bool, accepted);
    QFETCH(bool, added);
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq", editor ? kEditorFlags : kMonitorFlags);
    auto* model = canvas->graphModel();
    const auto before = model->thisTreeNodeIds();
    // The events keep only a pointer to this object, so it has to outlive both of them.
    QMimeData data;
    data.setData(format, payload);

    QGraphicsSceneDragDropEvent enter(QEvent::GraphicsSceneDragEnter);
    enter.setMimeData(&data);
    // Qt events start out as accepted. Resetting the flag makes the later check show what the
    // scene decided.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(canvas->scene(), &enter);
    // Entering is judged by format alone. In monitor mode the drag is therefore let in, and the
    // refusal comes with the drop.
    QCOMPARE(enter.isAccepted(), format == "ModelNameID");

    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    drop.setMimeData(&data);
    drop.setScenePos(QPointF(333, -222));
    drop.setAccepted(false);
    QCoreApplication::sendEvent(canvas->scene(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    const auto after = model->thisTreeNodeIds();
    QCOMPARE(after.size(), before.size() + (added ? 1 : 0));
    if (added) {
        QCOMPARE(model->nodeData(after.back(), NodeRole::Position).toPointF(), QPointF(333, -222));
        // A dropped node starts without a parent, wherever it lands.
        QVERIFY(model->connections(after.back(), QtNodes::PortType::In, 0).empty());
        QCOMPARE(model->undoStack().undoText(), QString("Add node"));
    }
}

void TestCanvasMenus::imageExport_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("kind");
    QTest::newRow("svg") << "tree.svg"
                         << "tree.svg"
                         << "svg";
    // A name without a suffix becomes an SVG and gets ".svg" added. An existing suffix is kept as
    // typed and compared without regard to case, so "tree.SVG" doesn't grow a second one.
    QTest::newRow("no suffix") << "tree"
                               << "tree.svg"
                               << "svg";
    QTest::newRow("upper-case svg") << "tree.SVG"
                                    << "tree.SVG"
                                    << "svg";
    QTest::newRow("png") << "tree.png"
                         << "tree.png"
                         << "png";
    QTest::newRow("jpg") << "tree.jpg"
                         << "tree.jpg"
                         << "jpg";
}

void TestCanvasMenus::imageExport()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Deep");
    const QSize size = canvas->scene()->itemsBoundingRect().toRect().size();
    // The answer has to be queued before saveImage() runs, since the file prompt takes it from
    // this list.
    fixture.prompts().saveFileAnswers.push_back(dir.filePath(name));
    canvas->saveImage();
    QCOMPARE(fixture.prompts().saveFiles.size(), size_t(1));
    const auto& asked = fixture.prompts().saveFiles[0];
    QCOMPARE(asked.caption, QString("Save image"));
    QCOMPARE(asked.filter, QString("SVG (*.svg);;PNG (*.png);;JPG (*.jpg)"));
    QCOMPARE(asked.settingsKey, QString("GraphicsWidget::saveDir"));
    const QString path = dir.filePath(written);
    QVERIFY(QFileInfo::exists(path));
    // The setting holds the full path of the written file, although its key speaks of a folder.
    QCOMPARE(QSettings().value("GraphicsWidget::saveDir").toString(), path);
    QVERIFY(fixture.prompts().warnings.empty());
    if (kind == "svg") {
        QSvgRenderer svg(path);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBox(), QRect(QPoint(0, 0), size));
        QVERIFY(ReadWholeFile(path).contains("<svg"));
    } else {
        QImage image(path, kind.toLatin1());
        QVERIFY(!image.isNull());
        // Raster pictures are drawn at three times the scene size, so a scene 400 wide gives 1200
        // pixels, while the SVG keeps the plain size. The height may be off by one pixel through
        // rounding.
        QCOMPARE(image.width(), 3 * size.width());
        QVERIFY(qAbs(image.height() - 3 * size.height()) <= 1);
    }
}

void TestCanvasMenus::cutImageKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("svg") << "tree.svg";
    QTest::newRow("png") << "tree.png";
}

void TestCanvasMenus::cutImageKeepsTheOldFile()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Deep");
    const QString path = dir.filePath(name);
    const QByteArray before("an older picture");
    QVERIFY(WriteWholeFile(path, before));
    // The folder is listed before the export, so a temporary file left behind by the failed write
    // would show up in the comparison.
    const QStringList entries = FolderEntries(dir.path());
    fixture.prompts().saveFileAnswers.push_back(path);
    {
        FileSizeLimit limit(200); // either picture is larger
        QVERIFY(limit.applied());
        canvas->saveImage();
    }
    QCOMPARE(ReadWholeFile(path), before);
    QCOMPARE(FolderEntries(dir.path()), entries);
    QCOMPARE(fixture.prompts().warnings.size(), size_t(1));
    QCOMPARE(fixture.prompts().warnings[0].title, QString("Save image"));
    QCOMPARE(fixture.prompts().warnings[0].text,
        QString("Can't write the file %1:\nFile too large").arg(path));
    // A failed export must not be remembered as the last place used.
    QVERIFY(QSettings().value("GraphicsWidget::saveDir").toString() != path);
}

void TestCanvasMenus::failedImageExportIsReported()
{
    QTemporaryDir dir;
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    const QString good = dir.filePath("good.png");
    // One answer is used per saveImage() call, in this order: a good path, a folder that doesn't
    // exist, an unknown suffix, and an empty path for a cancelled dialog. Only the middle two lead
    // to warnings, hence two.
    fixture.prompts().saveFileAnswers
        = { good, dir.filePath("missing/folder/x.png"), dir.filePath("tree.xyz"), QString() };
    canvas->saveImage();
    QCOMPARE(QSettings().value("GraphicsWidget::saveDir").toString(), good);
    canvas->saveImage();
    canvas->saveImage();
    canvas->saveImage(); // cancelled
    QCOMPARE(fixture.prompts().warnings.size(), size_t(2));
    QCOMPARE(fixture.prompts().warnings[0].title, QString("Save image"));
    QVERIFY(fixture.prompts().warnings[1].text.contains("xyz"));
    QVERIFY(!QFileInfo::exists(dir.filePath("tree.xyz")));
    QCOMPARE(QSettings().value("GraphicsWidget::saveDir").toString(), good);
}

void TestCanvasMenus::screenshots()
{
    const QString out = QDir::tempPath();
    FilesFixture fixture({ "canvas/subtrees/main.xml" });
    GraphicsWidget* canvas = fixture.open("canvas/subtrees/main.xml", "Caller");
    auto* model = canvas->graphModel();
    emit model->getNodeInfo(NodeNamed(*model, "to_local"))->widget->expandRequested(true);
    fixture.window().resize(1000, 700);
    canvas->resize(1000, 700);
    fixture.window().show();
    // The window has to be on screen before zooming and grabbing, as layout and view size are
    // settled only then.
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    canvas->zoomHome();
    QVERIFY(canvas->grab().save(out + "/sapla_expanded_subtree.png"));

    PopupDriver nodeMenu([&](QMenu* menu) {
        QMenu* morph = menu->actions()[0]->menu();
        menu->grab().save(out + "/sapla_node_menu.png");
        // The submenu is opened by hand at the right edge of its parent, then given a moment to
        // paint before it is grabbed.
        morph->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
        QTest::qWait(50);
        morph->grab().save(out + "/sapla_morph_menu.png");
        morph->close();
        menu->close();
    });
    canvas->onNodeContextMenu(NodeNamed(*model, "hi"), QPointF());
    QVERIFY(nodeMenu.ran());
    PopupDriver linkMenu([&](QMenu* menu) {
        menu->grab().save(out + "/sapla_connection_menu.png");
        menu->close();
    });
    canvas->onConnectionContextMenu(
        { NodeNamed(*model, "caller"), 0, NodeNamed(*model, "hi"), 0 }, QPointF());
    QVERIFY(linkMenu.ran());
    QMenu* scene = DropScene(canvas)->createSceneMenu(QPointF());
    // This menu is never shown, so it has to be brought to its proper size before the grab.
    scene->adjustSize();
    QVERIFY(scene->grab().save(out + "/sapla_scene_menu.png"));
    DropScene(canvas)->cleanupSceneMenu(scene);
}
