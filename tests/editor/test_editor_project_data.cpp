// The unsaved-change record over a real data hub.
#include "data_controller.h"
#include "editor_project_data.h"

#include <sapla2/models.h>
#include <sapla2/xml_parsing.h>

#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Makes a flat list of unlinked leaves, which is enough here because only the hash matters.
// Different numbers of leaves give trees with different content. The model name has to exist in
// the hub's library, as the result is used without a check.
sapla::TreeInstance::Ptr MakeTree(DataController& data, const std::string& name, int leaves)
{
    auto tree = std::make_shared<sapla::TreeInstance>();
    tree->tree_name = name;
    tree->models_library = data.modelLibrary();
    const auto model = data.findModel(QStringLiteral("AlwaysSuccess"));
    for (int i = 0; i < leaves; ++i)
        tree->nodes.push_back(std::make_shared<sapla::NodeInstance>(*model));
    // Has to come after the nodes are in place, or the hash would describe an empty tree.
    tree->updateHash();
    return tree;
}

// The order of the members matters: the data hub takes the window's address and the record takes
// the hub's, and they are destroyed in reverse, so neither outlives what it points to.
struct Hub
{
    Hub()
    {
        // The format is a global that another test may have changed, so it is set before the hub
        // initialises.
        sapla::BTFormat = BT::KSTRN_4;
        data.init();
    }
    QWidget window;
    DataController data { &window };
    EditorProjectData record { &data };
};

} // namespace

class TestEditorProjectData : public QObject
{
    Q_OBJECT
private slots:
    void clearedRecordIsUnchanged()
    {
        Hub hub;
        QCOMPARE(hub.record.projectName(), QStringLiteral("Project"));
        QVERIFY(hub.record.projectPath().isEmpty());
        QVERIFY(!hub.record.isProjectChanged());
        QVERIFY(!hub.record.isAnyChanged());
        QVERIFY(hub.record.isFileChanged(QStringLiteral("/nowhere.xml"))); // not tracked
    }

    void customModelMarksTheProject()
    {
        Hub hub;
        QVERIFY(hub.data.addModel(sapla::createSubTreeModel("Custom", nullptr)));
        QVERIFY(hub.record.isProjectChanged());
        // Loading a project takes the present state, custom model included, as the saved one; a
        // later change of the name is measured against it.
        hub.record.onProjectLoaded(QStringLiteral("P"), QStringLiteral("/p.btproj"));
        QVERIFY(!hub.record.isProjectChanged());
        hub.record.setProjectName(QStringLiteral("Q"));
        QVERIFY(hub.record.isProjectChanged());
    }

    void fileHashIgnoresInsertionOrder()
    {
        Hub first;
        Hub second;
        const QString path = QStringLiteral("/f.xml");
        // The trees have one and two leaves, so a hash that depended on the order of insertion
        // would differ between the two hubs.
        first.data.insertTree({ path, QStringLiteral("a") }, MakeTree(first.data, "a", 1));
        first.data.insertTree({ path, QStringLiteral("b") }, MakeTree(first.data, "b", 2));
        second.data.insertTree({ path, QStringLiteral("b") }, MakeTree(second.data, "b", 2));
        second.data.insertTree({ path, QStringLiteral("a") }, MakeTree(second.data, "a", 1));
        QCOMPARE(first.record.getFileHash(path), second.record.getFileHash(path));
    }

    void includeChangeMarksFileNotTree()
    {
        Hub hub;
        const QString path = QStringLiteral("/f.xml");
        const TreeID id { path, QStringLiteral("a") };
        const auto tree = MakeTree(hub.data, "a", 1);
        hub.data.insertTree(id, tree);
        hub.record.onTreeInserted(id, tree);
        // Follows the insertion, so that the tree is already part of the state taken as saved.
        hub.record.onFileLoaded(path, true);
        QVERIFY(!hub.record.isFileChanged(path));
        hub.record.setFileIncludes(path, { QStringLiteral("other.xml") });
        QVERIFY(hub.record.isFileChanged(path));
        QVERIFY(!hub.record.isTreeChanged(id));
        // The relative include is resolved against the folder of its file: "other.xml" beside
        // "/f.xml" becomes "/other.xml".
        QCOMPARE(hub.record.getFileIncludesAbsolute(path), std::set<QString> { "/other.xml" });
    }

    void moveOntoSavedIdKeepsThatHash()
    {
        Hub hub;
        const TreeID a { QStringLiteral("/f.xml"), QStringLiteral("a") };
        const TreeID b { QStringLiteral("/f.xml"), QStringLiteral("b") };
        const auto treeA = MakeTree(hub.data, "a", 1);
        const auto treeB = MakeTree(hub.data, "b", 3);
        hub.data.insertTree(b, treeB);
        hub.record.onTreeInserted(a, treeA);
        hub.record.onTreeInserted(b, treeB);
        // The target already has a saved hash for its three leaves. Had the move replaced it with
        // the hash of the single leaf of "a", the stored tree "b" would now count as changed.
        hub.record.onTreeMoved(a, b);
        QVERIFY(!hub.record.isTreeChanged(b)); // b's own saved hash stayed
        QVERIFY(hub.record.isTreeChanged(a)); // gone
    }

    void neverSavedFileStaysChangedUntilSaved()
    {
        Hub hub;
        const QString path = QStringLiteral(":/resources/untitled_1.xml");
        hub.record.onFileLoaded(path, false);
        QCOMPARE(hub.record.uninitializedFiles(), std::set<QString> { path });
        QVERIFY(hub.record.isFileChanged(path));
        // Saving moves the record from the placeholder path to the path on disk and ends its
        // changed state.
        hub.record.onFileSaved(path, QStringLiteral("/disk.xml"));
        QCOMPARE(hub.record.filePaths(), std::set<QString> { QStringLiteral("/disk.xml") });
        QVERIFY(!hub.record.isFileChanged(QStringLiteral("/disk.xml")));
    }
};

std::unique_ptr<QObject> MakeEditorProjectDataTest()
{
    return std::make_unique<TestEditorProjectData>();
}

#include "test_editor_project_data.moc"
