/*
 * Exercises the ProjectData store through its public calls, with a fresh store in each test
 * function. Trees are kept under a TreeID of file path and tree name, while file includes and node
 * models are set separately; the lookups by file follow the includes to reach trees of other
 * files. Trees and models are built by hand with MakeTree and MakeModel, and lookups that may warn
 * are checked through WarningLog.
 */
#include "prompt_recorder.h"
#include "test_classes.h"
#include "tree_builders.h"

#include "project_data.h"

#include <QDir>
#include <QTest>

#include <stdexcept>

namespace {

// The store's warning boxes, as texts; each titled "Error" and without a parent window.
struct WarningLog
{
    PromptRecorder recorder;
    // A box with another title or with a parent window is left out, so comparing the result with
    // an expected text checks the title and the missing parent too.
    QStringList texts() const
    {
        QStringList found;
        for (const auto& warning : recorder.warnings) {
            if (warning.title == QStringLiteral("Error") && !warning.hasParent)
                found.append(warning.text);
        }
        return found;
    }
};

// Shared by the nodes of many trees across the tests, so no test may change it. nodesUsingModel
// finds it by the name "Act".
const auto kAction = MakeModel("Act", BT::ACTION, { "speed" });

sapla::TreeInstance::Ptr OneNodeTree(const std::string& name, sapla::UID uid = sapla::InvalidUID)
{
    return MakeTree(name, { { name + "_root", kAction, uid } });
}

// Files a.xml .. d.xml in one folder; the paths need not exist.
QString Path(const QString& name)
{
    // The path is cleaned because the tests compare it as text with the absolute paths the store
    // derives from relative includes.
    return QDir::cleanPath(QDir::tempPath() + "/datahub_includes/" + name);
}

} // namespace

void TestProjectData::insertTreeReplaces()
{
    ProjectData data;
    const TreeID id { "a.xml", "Main" };
    data.insertTree(id, OneNodeTree("Main"));
    auto second = OneNodeTree("Main");
    // The second insert under the same id wins: one entry remains, and it holds the second
    // pointer.
    data.insertTree(id, second);
    QCOMPARE(data.trees().size(), size_t(1));
    QCOMPARE(data.findTree(id, true), second);
}

void TestProjectData::moveInstanceRenames()
{
    ProjectData data;
    auto tree = OneNodeTree("Old");
    // The hash is brought up to date before the insert, so that a later difference can only come
    // from the move.
    tree->updateHash();
    const std::size_t oldHash = tree->hash;
    data.insertTree({ "a.xml", "Old" }, tree);

    // A new file alone leaves the tree as it was.
    QCOMPARE(data.moveInstance({ "a.xml", "Old" }, { "b.xml", "Old" }), tree);
    QCOMPARE(tree->hash, oldHash);
    QCOMPARE(tree->tree_name, std::string("Old"));

    // A new name is written into the stored tree itself and changes its hash, while the pointer
    // stays the same.
    QCOMPARE(data.moveInstance({ "b.xml", "Old" }, { "b.xml", "New" }), tree);
    QCOMPARE(tree->tree_name, std::string("New"));
    QVERIFY(tree->hash != oldHash);
    QCOMPARE(data.trees().size(), size_t(1));
    QCOMPARE(data.findTree({ "b.xml", "New" }, true), tree);
}

void TestProjectData::moveInstanceOntoTakenKeyKeepsBoth()
{
    ProjectData data;
    auto moved = OneNodeTree("A");
    auto resident = OneNodeTree("B");
    data.insertTree({ "f.xml", "A" }, moved);
    data.insertTree({ "f.xml", "B" }, resident);

    // A taken target key is refused with a null pointer. Both entries and the name inside the
    // moved tree have to stay as they were, so the check for the target must come before the
    // rename.
    QCOMPARE(data.moveInstance({ "f.xml", "A" }, { "f.xml", "B" }), sapla::TreeInstance::Ptr());
    QCOMPARE(data.trees().size(), size_t(2));
    QCOMPARE(data.findTree({ "f.xml", "A" }, true), moved);
    QCOMPARE(data.findTree({ "f.xml", "B" }, true), resident);
    QCOMPARE(moved->tree_name, std::string("A"));
}

// An absent source key throws, unlike a taken target key, which returns null.
void TestProjectData::moveInstanceOfAbsentKeyThrows()
{
    ProjectData data;
    try {
        data.moveInstance({ "f.xml", "None" }, { "f.xml", "Other" });
        QFAIL("no exception");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString(error.what()), QStringLiteral("ProjectData::moveInstance failed"));
    }
}

void TestProjectData::treesByFile()
{
    ProjectData data;
    data.insertTree({ "a.xml", "Zeta" }, OneNodeTree("Zeta"));
    data.insertTree({ "a.xml", "Alpha" }, OneNodeTree("Alpha"));
    data.insertTree({ "b.xml", "Alpha" }, OneNodeTree("Alpha"));
    // This path begins with "a.xml" but is another file, so a comparison by prefix would wrongly
    // list or remove its tree.
    data.insertTree({ "a.xml.bak", "Beta" }, OneNodeTree("Beta"));

    // The names come back sorted, although "Zeta" was inserted first.
    QCOMPARE(data.getTreenamesByFile("a.xml"), QStringList({ "Alpha", "Zeta" }));
    QCOMPARE(data.filesHavingTree("Alpha"), std::set<QString>({ "a.xml", "b.xml" }));
    QCOMPARE(data.filesHavingTree("alpha"), std::set<QString>());

    // Two of the four trees go; "Alpha" of b.xml and "Beta" of a.xml.bak stay.
    data.removeTreesByFilename("a.xml");
    QCOMPARE(data.trees().size(), size_t(2));
    data.removeTree({ "b.xml", "Alpha" });
    data.removeTree({ "b.xml", "Alpha" }); // absent: no error
    QCOMPARE(data.getTreenamesByFile("a.xml.bak"), QStringList({ "Beta" }));
}

void TestProjectData::potentialSubtrees()
{
    ProjectData data;
    auto sub = sapla::createSubTreeModel("Docking", nullptr);
    data.insertTree({ "a.xml", "Main" },
        MakeTree("Main", { { "seq", MakeModel("Sequence", BT::CONTROL) }, { "dock", sub } }));
    data.insertTree({ "b.xml", "Patrol" }, OneNodeTree("Patrol"));
    // The result joins the names of stored trees with the names of subtree nodes. "Docking" is
    // listed although no tree of that name is stored, and the control node "seq" adds nothing.
    QCOMPARE(data.getAllPotentialSubtrees(), std::set<QString>({ "Docking", "Main", "Patrol" }));
}

void TestProjectData::findTreeWarnsUnlessSilent()
{
    ProjectData data;
    WarningLog log;
    // The "%2" in the folder name looks like a place marker of QString::arg. If the message were
    // filled by chained arg() calls, the tree name would replace it, so the expected text below
    // keeps it literally.
    QVERIFY(!data.findTree({ "dir%2/a.xml", "Main" }, true));
    QVERIFY(log.texts().isEmpty());
    QVERIFY(!data.findTree({ "dir%2/a.xml", "Main" }, false));
    QCOMPARE(
        log.texts(), QStringList({ "Can't find tree with file [dir%2/a.xml] and name [Main]" }));
}

void TestProjectData::includesAbsolute()
{
    ProjectData data;
    // The includes are stored as given, so four entries remain. Made absolute against the folder
    // of a.xml, the first two both become b.xml and the set holds three paths.
    data.setFileIncludes(Path("a.xml"), { "b.xml", "./sub/../b.xml", "/abs/c.xml", "sub/d.xml" });
    QCOMPARE(data.getFileIncludes(Path("a.xml")).size(), qsizetype(4));
    QCOMPARE(data.getFileIncludesAbsolute(Path("a.xml")),
        std::set<QString>({ Path("b.xml"), "/abs/c.xml", Path("sub/d.xml") }));
    QCOMPARE(data.getFileIncludesAbsolute(Path("none.xml")), std::set<QString>());
    data.removeFileIncludes(Path("a.xml"));
    QVERIFY(data.getFileIncludes(Path("a.xml")).isEmpty());
}

// Both the file and its include hold a tree "T". The hit in the file itself is the sole result, so
// an included tree of the same name does not count as a duplicate.
void TestProjectData::findTreeInFilePrefersOwnFile()
{
    ProjectData data;
    data.setFileIncludes(Path("a.xml"), { "b.xml" });
    data.insertTree({ Path("a.xml"), "T" }, OneNodeTree("T"));
    data.insertTree({ Path("b.xml"), "T" }, OneNodeTree("T"));
    const auto found = data.findTreeInFile({ Path("a.xml"), "T" });
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found.begin()->first.filePath, Path("a.xml"));
}

// d.xml is reached through b.xml and through c.xml. Its tree has to count once, since two hits
// would be taken for a duplicate and findTreeAllFiles would return nothing.
void TestProjectData::findTreeInFileDiamondFindsOnce()
{
    ProjectData data;
    data.setFileIncludes(Path("a.xml"), { "b.xml", "c.xml" });
    data.setFileIncludes(Path("b.xml"), { "d.xml" });
    data.setFileIncludes(Path("c.xml"), { "d.xml" });
    data.insertTree({ Path("d.xml"), "T" }, OneNodeTree("T"));
    const auto found = data.findTreeAllFiles({ Path("a.xml"), "T" }, false);
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found.begin()->first.filePath, Path("d.xml"));
}

void TestProjectData::includeCycleEnds()
{
    ProjectData data;
    WarningLog log;
    data.setFileIncludes(Path("a.xml"), { "b.xml" });
    // b.xml includes both a.xml and itself, so the search has to remember the files it has visited
    // or it would never end.
    data.setFileIncludes(Path("b.xml"), { "a.xml", "b.xml" });
    data.insertTree({ Path("c.xml"), "Other" }, OneNodeTree("Other"));

    QVERIFY(data.findTreeInFile({ Path("a.xml"), "T" }).empty());
    QVERIFY(data.findTreeAllFiles({ Path("a.xml"), "T" }, false).empty());
    // Two searches failed but there is one warning: findTreeInFile reports a miss by its empty
    // result alone.
    QCOMPARE(log.texts(), QStringList({ "Can't find tree with name [T] in any file" }));

    // The cycle must not hide a tree either: "T" is found through the include, and once.
    data.insertTree({ Path("b.xml"), "T" }, OneNodeTree("T"));
    QCOMPARE(data.findTreeInFile({ Path("a.xml"), "T" }).size(), size_t(1));
}

void TestProjectData::findTreeAllFiles_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected"); // "file/tree" in store order

    // The lone star also crosses slashes, so "x/y" is among the results.
    QTest::newRow("star matches all")
        << "*" << QStringList { "a.xml/Main", "a.xml/Patrol", "b.xml/main_2", "b.xml/x/y" };
    QTest::newRow("word and star, any case")
        << "MAIN*" << QStringList { "a.xml/Main", "b.xml/main_2" };
    QTest::newRow("question mark is one character") << "patro?" << QStringList { "a.xml/Patrol" };
    QTest::newRow("star stops at slash") << "x*" << QStringList {};
    QTest::newRow("bracket set") << "[mp]a*"
                                 << QStringList { "a.xml/Main", "a.xml/Patrol", "b.xml/main_2" };
    // Case is ignored in sets too, so "[!m]" rejects both "Main" and "main_2". "x/y" passes the
    // set, but the star then stops at the slash.
    QTest::newRow("negated set") << "[!m]*" << QStringList { "a.xml/Patrol" };
}

void TestProjectData::findTreeAllFiles()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    ProjectData data;
    WarningLog log;
    // The first element names std::pair and so fixes the type of the list; the others can then be
    // plain braces.
    for (const auto& [file, name] : { std::pair { "a.xml", "Main" }, { "a.xml", "Patrol" },
             { "b.xml", "main_2" }, { "b.xml", "x/y" } })
        data.insertTree({ file, name }, OneNodeTree(name));

    QStringList found;
    // none.xml has neither trees nor includes, so these results can only come from the search over
    // all stored files.
    for (const auto& [id, tree] : data.findTreeAllFiles({ "none.xml", pattern }, true))
        found.append(id.filePath + "/" + id.treeName);
    QCOMPARE(found, expected);
    QVERIFY(log.texts().isEmpty());
}

// The two includes each hold a "T" and a.xml has none, so the name is ambiguous. findTreeInFile
// returns both hits, whereas findTreeAllFiles returns none and warns even though its silent
// argument is true.
void TestProjectData::findTreeAllFilesDuplicateWarnsEvenSilent()
{
    ProjectData data;
    WarningLog log;
    data.setFileIncludes(Path("a.xml"), { "b.xml", "c.xml" });
    data.insertTree({ Path("b.xml"), "T" }, OneNodeTree("T"));
    data.insertTree({ Path("c.xml"), "T" }, OneNodeTree("T"));

    QCOMPARE(data.findTreeInFile({ Path("a.xml"), "T" }).size(), size_t(2));
    QVERIFY(data.findTreeAllFiles({ Path("a.xml"), "T" }, true).empty());
    QCOMPARE(log.texts(),
        QStringList({ "There is a problem in your includes!\nMore than one tree "
                      "with name [T] exists\nin the file and its includes." }));
}

void TestProjectData::nodesUsingModel()
{
    ProjectData data;
    const auto other = MakeModel("Other", BT::ACTION);
    data.insertTree(
        { "b.xml", "B" }, MakeTree("B", { { "b1", kAction }, { "b2", other }, { "b3", kAction } }));
    data.insertTree({ "a.xml", "A" }, MakeTree("A", { { "a1", other } }));
    data.insertTree({ "a.xml", "C" }, MakeTree("C", { { "c1", kAction } }));

    // The results follow the order of the ids and not of the inserts: a.xml comes first although
    // b.xml was added before it. Tree "A" has no node of this model and gets no entry, and "b2" is
    // left out of the nodes of "B".
    const auto users = data.getNodesUsingModel("Act");
    QCOMPARE(users.size(), size_t(2));
    QCOMPARE(users[0].first, (TreeID { "a.xml", "C" }));
    QCOMPARE(InstanceNames(users[0].second), QStringList({ "c1" }));
    QCOMPARE(users[1].first, (TreeID { "b.xml", "B" }));
    QCOMPARE(InstanceNames(users[1].second), QStringList({ "b1", "b3" }));
    // Model names are compared with case.
    QVERIFY(data.getNodesUsingModel("act").empty());
}

void TestProjectData::nodeNameCache()
{
    ProjectData data;
    QCOMPARE(data.getNodeNameWithUID(70000), QStringLiteral("-"));
    // Asked twice, so that the answer to a repeated miss is checked as well.
    QCOMPARE(data.getNodeNameWithUID(70000), QStringLiteral("-"));
    QCOMPARE(
        data.getNodeWithUID(70000).error(), std::string("No tree contains a node with the uid."));

    auto tree = MakeTree("T", { { "first", kAction, 70000 } });
    data.insertTree({ "a.xml", "T" }, tree);
    // The earlier misses must not have been cached, or "-" would still be returned after the
    // insert.
    QCOMPARE(data.getNodeNameWithUID(70000), QStringLiteral("first"));
    QCOMPARE(data.getNodeWithUID(70000)->second, tree->nodes[0]);
    // The cache is keyed by the low 16 bits and kept until clear().
    tree->nodes[0]->instance_name = "renamed";
    // 70000 & 0xFFFF is 4464, which shares its cache entry with 70000. The old name comes back
    // although the node has been renamed, so code that renames nodes cannot count on a fresh
    // answer here.
    QCOMPARE(data.getNodeNameWithUID(70000 & 0xFFFF), QStringLiteral("first"));
    data.clear();
    // clear() has to drop the cached names along with the trees, or "first" would still be
    // returned.
    QCOMPARE(data.getNodeNameWithUID(70000), QStringLiteral("-"));
}

// A status carries the low 16 bits of a uid and applies to matching nodes in all stored trees.
// 0x10005 has the low bits 5, so the entry for 5 sets both "high" in tree "A" and "twin" in tree
// "B".
void TestProjectData::statusChange()
{
    ProjectData data;
    auto a = MakeTree(
        "A", { { "zero", kAction, 0 }, { "high", kAction, 0x10005 }, { "other", kAction, 9 } });
    auto b = MakeTree("B", { { "twin", kAction, 5 } });
    data.insertTree({ "a.xml", "A" }, a);
    data.insertTree({ "b.xml", "B" }, b);
    a->nodes[2]->state = BT::RUNNING;

    data.onStatusChange({ { 0, BT::FAILURE }, { 5, BT::SUCCESS } });
    // The entry for uid 0 is skipped: its FAILURE does not reach the node "zero".
    QCOMPARE(a->nodes[0]->state, BT::IDLE);
    QCOMPARE(a->nodes[1]->state, BT::SUCCESS);
    // No entry names uid 9, so the state set beforehand stays.
    QCOMPARE(a->nodes[2]->state, BT::RUNNING);
    QCOMPARE(b->nodes[0]->state, BT::SUCCESS);
}

void TestProjectData::removeModelGuards()
{
    ProjectData data;
    auto builtin = MakeModel("Builtin", BT::ACTION);
    builtin->setOption(sapla::NodeModel::Builtin, true);
    QVERIFY(data.addModel(builtin));
    QVERIFY(data.addModel(MakeModel("Custom", BT::CONDITION)));
    // A second model of a taken name is refused and the first is kept, as the type read next
    // shows.
    QVERIFY(!data.addModel(MakeModel("Custom", BT::ACTION)));
    QCOMPARE(data.modelType("Custom"), BT::CONDITION);
    QCOMPARE(data.modelType("None"), BT::UNDEFINED);
    // loadedModels() leaves out the builtin model, while allModels() counts both.
    QCOMPARE(data.loadedModels(), QStringList({ "Custom" }));
    QCOMPARE(data.allModels().size(), qsizetype(2));
    QCOMPARE(data.findModel(QString("None")).error(), std::string("Model not found."));

    QString type;
    // With false as the last argument a builtin model is protected. An empty type stands for any
    // type and receives the type of the model that was removed.
    QVERIFY(!data.removeModel("Builtin", type, false));
    QVERIFY(data.findModel(std::string("Builtin")).has_value());
    // A type that is not empty has to fit the model: "Custom" is a condition, so asking to remove
    // it as "Action" is refused.
    type = "Action";
    QVERIFY(!data.removeModel("Custom", type, false));
    type.clear();
    QVERIFY(!data.removeModel("None", type, true));
    QVERIFY(data.removeModel("Custom", type, false));
    QCOMPARE(type, QStringLiteral("Condition"));
    // The previous removal left "Condition" in the variable, which would not fit the builtin
    // action.
    type.clear();
    QVERIFY(data.removeModel("Builtin", type, true));
    QCOMPARE(type, QStringLiteral("Action"));
    QVERIFY(data.allModels().isEmpty());
}

// clear() empties the trees and the includes but keeps the models, builtin and custom alike. A
// library obtained before the call still has to equal the store's own afterwards.
void TestProjectData::clearKeepsModels()
{
    ProjectData data;
    const auto library = data.model_library();
    auto builtin = MakeModel("Builtin", BT::ACTION);
    builtin->setOption(sapla::NodeModel::Builtin, true);
    data.addModel(builtin);
    data.addModel(MakeModel("Custom", BT::ACTION));
    data.insertTree({ "a.xml", "T" }, OneNodeTree("T"));
    data.setFileIncludes("a.xml", { "b.xml" });
    data.clear();
    QVERIFY(data.trees().empty());
    QVERIFY(data.getFileIncludes("a.xml").isEmpty());
    QCOMPARE(data.allModels().size(), qsizetype(2));
    QCOMPARE(data.model_library(), library);
}
