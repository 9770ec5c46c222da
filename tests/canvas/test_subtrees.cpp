/*
 * Drives SubTree nodes on a canvas: opening the tree a node names, showing a copy of it below the
 * node, and keeping that copy right afterwards. The tests load XML files through FilesFixture,
 * emit a node widget's signals where a user would click, and then read the model's branch text,
 * the spied signals and the warnings the fixture collected. An expanded copy consists of locked
 * nodes that carry the path of their source file and stay out of the stored tree. Refreshing such
 * a copy takes two steps: the changed tree is queued first, and the queue is worked off later.
 */
#include "canvas/node_widget.h"
#include "canvas/split_widget.h"
#include "canvas_fixture.h"
#include "files_fixture.h"
#include "tools_test_classes.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>

namespace {

const QString kMain = QStringLiteral("canvas/subtrees/main.xml");
const QString kA = QStringLiteral("canvas/subtrees/a.xml");
const QString kB = QStringLiteral("canvas/subtrees/b.xml");

// Gives null when the model has no info for the named node. The tests use the result without a
// check, so the name has to be one that stands on the canvas. The pointer is borrowed from the
// node info.
QtNodes::NodeWidget* WidgetOf(BehaviorTreeInstanceGraphModel* model, const std::string& name)
{
    const auto* info = model->getNodeInfo(NodeNamed(*model, name));
    return info ? info->widget.get() : nullptr;
}

} // namespace

void TestCanvasSubtrees::initTestCase()
{
    ApplyTheme("dark");
}

void TestCanvasSubtrees::opensTreeOfItsFile()
{
    FilesFixture fixture({ kMain, kA });
    GraphicsWidget* canvas = fixture.open(kMain, "Caller");
    // The spy has to exist before the emit below, because QSignalSpy records only what is sent
    // after its construction.
    QSignalSpy opened(canvas, &GraphicsWidget::openSubtreeRequested);
    emit WidgetOf(canvas->graphModel(), "to_local")->openCorrespondingSubtree();
    QCOMPARE(opened.size(), 1);
    // The request carries the path of the caller's own file, although a.xml is loaded too. No menu
    // is needed for a name that this file resolves.
    QCOMPARE(opened[0][0].value<TreeID>(), (TreeID { FilesFixture::path(kMain), "Local" }));
    QVERIFY(fixture.prompts().warnings.empty());
}

// Asks twice for a tree that two loaded files offer while no includes are set: the first menu is
// closed without a choice, the second has b.xml picked.
void TestCanvasSubtrees::choiceMenuListsFiles()
{
    FilesFixture fixture({ kMain, kA, kB });
    GraphicsWidget* canvas = fixture.open(kMain, "Caller");
    QSignalSpy opened(canvas, &GraphicsWidget::openSubtreeRequested);
    auto* widget = WidgetOf(canvas->graphModel(), "to_shared");

    QStringList texts;
    QString title;
    // The driver is set up before the emit, since ran() is checked right after it: the menu has to
    // be handled while the emit is still running.
    PopupDriver dismiss([&](QMenu* menu) {
        texts = MenuTexts(menu);
        // value(0) yields null for an empty menu and qobject_cast passes null on, so a menu
        // without a title leaves the string empty and fails the compare below.
        if (auto* action = qobject_cast<QWidgetAction*>(menu->actions().value(0)))
            title = qobject_cast<QLabel*>(action->defaultWidget())->text();
        menu->close();
    });
    emit widget->openCorrespondingSubtree();
    QVERIFY(dismiss.ran());
    QCOMPARE(title, QString("<b>Choose a file to load from:</b>"));
    // The first entry shows its title in a label, so its own text is empty. main.xml is loaded as
    // well but is not listed, as it holds no tree of this name.
    QCOMPARE(texts, (QStringList { "", "-", "a.xml", "b.xml" }));
    QCOMPARE(opened.size(), 0);

    PopupDriver choose([](QMenu* menu) {
        MenuAction(menu, "b.xml")->trigger();
        menu->close();
    });
    // The dismissed menu left no answer behind, so the same signal has to ask again.
    emit widget->openCorrespondingSubtree();
    QVERIFY(choose.ran());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0][0].value<TreeID>(), (TreeID { FilesFixture::path(kB), "Shared" }));
}

void TestCanvasSubtrees::includesWithTwoTreesOpenNothing()
{
    FilesFixture fixture({ kMain, kA, kB });
    // Set before the tree is opened. With both files included, the name Shared has two candidates
    // among the includes, which ends in a warning instead of the menu of the test above.
    fixture.store().setFileIncludes(FilesFixture::path(kMain), { "a.xml", "b.xml" });
    GraphicsWidget* canvas = fixture.open(kMain, "Caller");
    QSignalSpy opened(canvas, &GraphicsWidget::openSubtreeRequested);
    emit WidgetOf(canvas->graphModel(), "to_shared")->openCorrespondingSubtree();
    QCOMPARE(opened.size(), 0);
    QCOMPARE(fixture.prompts().warnings.size(), size_t(1));
    QVERIFY(fixture.prompts().warnings[0].text.startsWith("There is a problem in your includes!"));

    // Expanding asks the same question and leaves the node collapsed.
    emit WidgetOf(canvas->graphModel(), "to_shared")->expandRequested(true);
    const auto* info
        = canvas->graphModel()->getNodeInfo(NodeNamed(*canvas->graphModel(), "to_shared"));
    QVERIFY(!info->is_expanded_subtree);
}

void TestCanvasSubtrees::fullNameResolution_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QString>("resolved");
    // A name that already ends in a uid is used as it is: 41 would lead to 42, yet the result
    // stays at 7.
    QTest::newRow("uid suffix given") << "Shared::7" << 41u << "Shared::7";
    // Without a suffix the node's uid plus one is appended: 41 + 1 gives Shared::42.
    QTest::newRow("uid plus one appended") << "Shared" << 41u << "Shared::42";
    // An empty full name falls back to the plain name on the node, and the uid plays no part.
    QTest::newRow("no full name") << "" << 41u << "Shared";
}

void TestCanvasSubtrees::fullNameResolution()
{
    QFETCH(QString, fullName);
    QFETCH(uint, uid);
    QFETCH(QString, resolved);

    FilesFixture fixture({ kMain });
    const QString mainPath = FilesFixture::path(kMain);
    const auto local = fixture.store().findTree({ mainPath, "Local" }, true);
    // One tree object is stored under all three names, so each candidate can be found. A wrong
    // resolution then shows up as a wrong name and not as a missing tree.
    for (const char* name : { "Shared::7", "Shared::42", "Shared" })
        fixture.store().insertTree({ mainPath, name }, local);
    GraphicsWidget* canvas = fixture.open(kMain, "Caller");
    auto* model = canvas->graphModel();

    auto info = *model->getNodeInfo(NodeNamed(*model, "to_shared"));
    // Copying the info copies just the pointer to its instance. Without this clone the next line
    // would change the uid of the node on the canvas.
    info.instance = std::make_shared<sapla::NodeInstance>(*info.instance);
    info.instance->uid = uid;
    info.subtree_fullname = fullName;
    QCOMPARE(model->selectCorrespondingSubTree(info, true), (TreeID { mainPath, resolved }));
}

void TestCanvasSubtrees::expandAndCollapse()
{
    FilesFixture fixture({ kMain });
    const QString mainPath = FilesFixture::path(kMain);
    GraphicsWidget* canvas = fixture.open(kMain, "Caller");
    auto* model = canvas->graphModel();
    // The test holds on to this one object, so the hash checks below see whatever a write-back
    // puts into it.
    const auto stored = fixture.store().findTree({ mainPath, "Caller" }, true);
    const std::size_t hashBefore = stored->hash;
    // Counts the canvas root as well, which is no node of the tree. That explains the minus one in
    // the later comparison with thisTreeNodeIds().
    const std::size_t nodesBefore = model->allNodeIds().size();
    const NodeId toLocal = NodeNamed(*model, "to_local");

    emit model->getNodeInfo(toLocal)->widget->expandRequested(true);
    QCOMPARE(BranchText(*model, toLocal), QString("to_local(l_seq(l_say,l_ok))"));
    const auto* info = model->getNodeInfo(toLocal);
    QVERIFY(info->is_expanded_subtree);
    QCOMPARE(info->subtree_source_path, mainPath);
    for (const char* name : { "l_seq", "l_say", "l_ok" }) {
        const NodeId id = NodeNamed(*model, name);
        QVERIFY(model->getNodeInfo(id)->is_subtree_child);
        QCOMPARE(model->getNodeInfo(id)->source_path, mainPath);
        QVERIFY(model->nodeFlags(id).testFlag(QtNodes::NodeFlag::Locked));
    }
    // A second request adds no second copy.
    emit model->getNodeInfo(toLocal)->widget->expandRequested(true);
    // The three extra nodes are l_seq, l_say and l_ok from the first request.
    QCOMPARE(model->allNodeIds().size(), nodesBefore + 3);

    // The copy is display only: the stored tree stays as it was.
    model->updateTree();
    // updateHash() computes the value afresh, so copied nodes that had slipped into the stored
    // tree during updateTree() would change it. Comparing the old hash field alone could miss
    // that.
    QCOMPARE(stored->updateHash(), hashBefore);
    QCOMPARE(model->thisTreeNodeIds().size(), nodesBefore - 1);

    emit model->getNodeInfo(toLocal)->widget->expandRequested(false);
    QCOMPARE(BranchText(*model, toLocal), QString("to_local"));
    QCOMPARE(model->allNodeIds().size(), nodesBefore);
    QVERIFY(!model->getNodeInfo(toLocal)->is_expanded_subtree);
    // The lock belongs to the copied nodes; the SubTree node itself is free after the collapse.
    QVERIFY(!model->nodeFlags(toLocal).testFlag(QtNodes::NodeFlag::Locked));
    model->updateTree();
    QCOMPARE(stored->updateHash(), hashBefore);
}

// Only main.xml is loaded, and it has no tree named Shared. The expansion then has nothing to
// copy: one warning appears and the node count stays the same.
void TestCanvasSubtrees::expandOfMissingTreeDoesNothing()
{
    FilesFixture fixture({ kMain });
    GraphicsWidget* canvas = fixture.open(kMain, "Caller");
    auto* model = canvas->graphModel();
    const std::size_t nodes = model->allNodeIds().size();
    emit WidgetOf(model, "to_shared")->expandRequested(true);
    QCOMPARE(model->allNodeIds().size(), nodes);
    QCOMPARE(fixture.prompts().warnings.size(), size_t(1));
    QCOMPARE(fixture.prompts().warnings[0].text,
        QString("Can't find tree with name [Shared] in any file"));
}

void TestCanvasSubtrees::refreshFollowsShownTree()
{
    FilesFixture fixture({ kMain });
    const TreeID local { FilesFixture::path(kMain), "Local" };
    GraphicsWidget* caller = fixture.open(kMain, "Caller");
    auto* model = caller->graphModel();
    const NodeId toLocal = NodeNamed(*model, "to_local");
    emit WidgetOf(model, "to_local")->expandRequested(true);
    // The answer is about trees shown as copies. The canvas's own tree, Caller, does not count as
    // expanded although it is on display.
    QVERIFY(model->hasSubTreeExpanded(local));
    QVERIFY(!model->hasSubTreeExpanded({ local.filePath, "Caller" }));

    // The shown tree is edited in its own canvas and written back.
    GraphicsWidget* own = fixture.open(kMain, "Local");
    own->graphModel()->deleteNode(NodeNamed(*own->graphModel(), "l_ok"));
    own->graphModel()->updateTree();
    // Writing the edited tree to the store does not reach the copy in the other canvas, so l_ok is
    // still there until the refresh.
    QCOMPARE(BranchText(*model, toLocal), QString("to_local(l_seq(l_say,l_ok))"));

    QSignalSpy created(model, &QtNodes::AbstractGraphModel::nodeCreated);
    // Queued twice on purpose: the refresh creates two nodes, l_seq and l_say. Handling the
    // duplicate separately would create four.
    caller->addSubtreeToUpdate(local);
    caller->addSubtreeToUpdate(local);
    caller->updateSubtrees();
    QCOMPARE(BranchText(*model, toLocal), QString("to_local(l_seq(l_say))"));
    QCOMPARE(created.size(), 2);
    // The queue was emptied by the first call, so this one builds nothing and the count stays at
    // two.
    caller->updateSubtrees();
    QCOMPARE(created.size(), 2);
    QVERIFY(fixture.prompts().warnings.empty());
}

void TestCanvasSubtrees::renameInSameFileKeepsExpansions()
{
    FilesFixture fixture({ kMain });
    const QString mainPath = FilesFixture::path(kMain);
    GraphicsWidget* canvas = fixture.open(kMain, "Caller");
    auto* model = canvas->graphModel();
    emit WidgetOf(model, "to_local")->expandRequested(true);
    QSignalSpy deleted(model, &QtNodes::AbstractGraphModel::nodeDeleted);
    // The store is changed first and the canvas told afterwards, so the new id already exists in
    // the store when the canvas looks at it.
    fixture.store().moveInstance({ mainPath, "Caller" }, { mainPath, "Renamed" });
    canvas->onTreeIdModified({ mainPath, "Renamed" });
    QCOMPARE(canvas->loadedTree(), (TreeID { mainPath, "Renamed" }));
    // A rename inside one file keeps the nodes in place. A reload would have deleted them, and the
    // expansion with them.
    QCOMPARE(deleted.size(), 0);
    QVERIFY(model->getNodeInfo(NodeNamed(*model, "to_local"))->is_expanded_subtree);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, model->modifyTreeId(TreeID()));
}

void TestCanvasSubtrees::moveToOtherFileReExpands()
{
    FilesFixture fixture({ kMain, kA, kB });
    const QString mainPath = FilesFixture::path(kMain);
    const QString movedPath = FilesFixture::path("canvas/subtrees/moved.xml");
    // The includes decide which Shared is meant: a.xml as long as the caller lives in main.xml,
    // b.xml once it lives in moved.xml. Both are set before the canvas opens.
    fixture.store().setFileIncludes(mainPath, { "a.xml" });
    fixture.store().setFileIncludes(movedPath, { "b.xml" });
    GraphicsWidget* canvas = fixture.open(kMain, "Caller");
    auto* model = canvas->graphModel();
    const NodeId toShared = NodeNamed(*model, "to_shared");
    const NodeId toLocal = NodeNamed(*model, "to_local");
    emit WidgetOf(model, "to_shared")->expandRequested(true);
    emit WidgetOf(model, "to_local")->expandRequested(true);
    QCOMPARE(BranchText(*model, toShared), QString("to_shared(a_seq(a_ok))"));
    const QString localCopy = BranchText(*model, toLocal);

    fixture.store().moveInstance({ mainPath, "Caller" }, { movedPath, "Caller" });
    canvas->onTreeIdModified({ movedPath, "Caller" });
    QCOMPARE(canvas->loadedTree(), (TreeID { movedPath, "Caller" }));
    // The node id is still valid after the move; just the copy below it was exchanged, from
    // a_seq(a_ok) to the tree of b.xml.
    QCOMPARE(BranchText(*model, toShared), QString("to_shared(b_seq(b_fail,b_ok))"));
    QCOMPARE(model->getNodeInfo(toShared)->subtree_source_path, FilesFixture::path(kB));
    // The local tree is still found in its old file, so its copy stays.
    QCOMPARE(BranchText(*model, toLocal), localCopy);
    // thisTreeNodeIds() leaves out the copied nodes. The tree's own nodes take on the new path,
    // while the copies keep the path of the file they came from, as b_fail shows.
    for (NodeId id : model->thisTreeNodeIds())
        QCOMPARE(model->getNodeInfo(id)->source_path, movedPath);
    QCOMPARE(model->getNodeInfo(NodeNamed(*model, "b_fail"))->source_path, FilesFixture::path(kB));
}

void TestCanvasSubtrees::layoutSwitchKeepsCopies()
{
    FilesFixture fixture({ kMain });
    GraphicsWidget* canvas = fixture.open(kMain, "Caller");
    auto* model = canvas->graphModel();
    const NodeId toLocal = NodeNamed(*model, "to_local");
    emit WidgetOf(model, "to_local")->expandRequested(true);
    const QString copy = BranchText(*model, toLocal);
    // Looks nodes up by name on every call, so the check does not rely on the copied nodes keeping
    // their ids through the layout switch.
    const auto pos = [&](const char* name) {
        return model->nodeData(NodeNamed(*model, name), NodeRole::Position).toPointF();
    };
    // In the layout the canvas starts with, children stand to the right of their parent.
    QVERIFY(pos("l_seq").x() > pos("to_local").x());

    canvas->setPortsLayout(PortLayout::Vertical);
    QCOMPARE(BranchText(*model, toLocal), copy);
    QVERIFY(model->getNodeInfo(toLocal)->is_expanded_subtree);
    // The copy stands below its SubTree node now, its children side by side.
    QVERIFY(pos("l_seq").y() > pos("to_local").y());
    QVERIFY(pos("l_say").x() < pos("l_ok").x());
    QVERIFY(pos("l_say").y() > pos("l_seq").y());
}

void TestCanvasSubtrees::deletingExpandedNodeTakesCopy()
{
    FilesFixture fixture({ kMain });
    GraphicsWidget* canvas = fixture.open(kMain, "Caller");
    auto* model = canvas->graphModel();
    const std::size_t nodes = model->allNodeIds().size();
    emit WidgetOf(model, "to_local")->expandRequested(true);
    QVERIFY(model->deleteNode(NodeNamed(*model, "to_local")));
    // One less than before the expansion: to_local is gone, and so are the three copied nodes that
    // came with it.
    QCOMPARE(model->allNodeIds().size(), nodes - 1);
    QCOMPARE(NodeNamed(*model, "l_say"), QtNodes::InvalidNodeId);
}

// Goes through the ViewController instead of calling the canvas directly: the update arrives while
// the caller's tab is hidden, so the copy stays old until that tab is shown again.
void TestCanvasSubtrees::hubRefreshesHiddenCanvasWhenShown()
{
    FilesFixture fixture({ kMain });
    const QString mainPath = FilesFixture::path(kMain);
    ViewController& views = fixture.views();
    views.setModeFlags(kEditorFlags);
    views.onTreeShowRequested({ mainPath, "Caller" });
    // value(0) gives null when no canvas shows the tree, which the check below turns into a plain
    // failure.
    GraphicsWidget* caller
        = views.splitWidget()->widgetsWithTreeId({ mainPath, "Caller" }).value(0);
    QVERIFY(caller);
    auto* model = caller->graphModel();
    const NodeId toLocal = NodeNamed(*model, "to_local");
    emit WidgetOf(model, "to_local")->expandRequested(true);

    views.onTreeShowRequested({ mainPath, "Local" });
    GraphicsWidget* local = views.splitWidget()->widgetsWithTreeId({ mainPath, "Local" }).value(0);
    QVERIFY(local);
    local->graphModel()->deleteNode(NodeNamed(*local->graphModel(), "l_ok"));
    local->graphModel()->updateTree();
    // Announces the change while Local is the current tab. The caller's copy still has l_ok in the
    // next line, so the refresh was put off.
    views.onTreeUpdated({ mainPath, "Local" });
    QCOMPARE(BranchText(*model, toLocal), QString("to_local(l_seq(l_say,l_ok))"));

    // The queued refresh runs when the caller's tab becomes current again.
    views.onTreeShowRequested({ mainPath, "Caller" });
    QCOMPARE(BranchText(*model, toLocal), QString("to_local(l_seq(l_say))"));
}
