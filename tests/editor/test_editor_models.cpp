// The editor's node-model library edits, driven through the real palette and project panel.
#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/split_tab_widget.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "editor_world.h"
#include "fixtures.h"
#include "modal_driver.h"
#include "panel_helpers.h"
#include "plugin_host/preference_keys.h"
#include "prompt_recorder.h"
#include "widgets/node_model_editor_dialog.h"
#include "widgets/node_models_widget.h"
#include "widgets/nodes_tree_model.h"
#include "widgets/project_widget.h"

#include <sapla2/models.h>
#include <sapla2/xml_parsing.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

namespace {

// Gives the path inside the test data itself, without copying. The import tests hand such paths to
// the file prompt, while openArm() works on copies.
QString Fixture(const QString& name)
{
    return TestData(QStringLiteral("editor/models/") + name);
}

/// A window with the tab area and the editor's panel, over hubs that ask the prompt recorder.
struct ModelsWorld : EditorHarness
{
    /** A copy of a fixture in the temporary folder. */
    QString copy(const QString& name)
    {
        // The copy keeps its bare file name, so expected texts such as "arm_main.xml/Main" hold
        // wherever the temporary folder lies.
        return copyData(QStringLiteral("editor/models/") + name, name);
    }
    /** Opens the arm project: Main (Grip, SubTrees Pick and Place) and Pick (Grip, Wait). */
    void openArm()
    {
        // Both tree files must be in place before the project opens, because the findTree() checks
        // below expect that opening to have brought in their trees.
        mainFile = copy(QStringLiteral("arm_main.xml"));
        pickFile = copy(QStringLiteral("arm_pick.xml"));
        // A failing QVERIFY leaves only this function. The test is marked as failed, but the
        // calling test still runs its next line.
        QVERIFY(mode->openFile(copy(QStringLiteral("arm.btproj"))));
        QVERIFY(data->findTree({ mainFile, QStringLiteral("Main") }, true));
        QVERIFY(data->findTree({ pickFile, QStringLiteral("Pick") }, true));
    }

    // Looked up again on each call instead of being cached, and used without a null check, so a
    // missing panel or palette crashes the test instead of failing a comparison.
    NodeModelsWidget* palette() const { return mode->leftPanel()->findChild<NodeModelsWidget*>(); }
    QTreeView* paletteView() const { return palette()->findChild<QTreeView*>("treeView"); }
    // The view shows the library through this proxy, so row numbers in the view may differ from
    // those in the model. Indexes given to the view must belong to the proxy, while names and
    // items are read from the source model behind it.
    QSortFilterProxyModel* paletteProxy() const
    {
        return qobject_cast<QSortFilterProxyModel*>(paletteView()->model());
    }
    NodesTreeModel* paletteModel() const
    {
        return qobject_cast<NodesTreeModel*>(paletteProxy()->sourceModel());
    }
    QStandardItem* category(const QString& type) const
    {
        // findItems() with its default flags matches the exact text and looks at top-level rows
        // only, so a model that happens to be named like a category can't be taken for one.
        const QList<QStandardItem*> found = paletteModel()->findItems(type);
        return found.isEmpty() ? nullptr : found.first();
    }
    /** The names listed under a category, in shown order. */
    QStringList listed(const QString& type) const
    {
        // Stays empty both when the category row is missing and when it has no children, so an
        // isEmpty() check on the result can't tell the two apart.
        QStringList names;
        if (QStandardItem* row = category(type)) {
            for (int i = 0; i < row->rowCount(); ++i)
                names.append(row->child(i)->data(NodesTreeModel::ModelNameID).toString());
        }
        return names;
    }
    /** The view index of a model row, or of a category row when `name` is empty. */
    QModelIndex paletteIndex(const QString& type, const QString& name = {}) const
    {
        // The search runs on source items and is mapped to the proxy only at the end. An unknown
        // category, an unknown name or a row the proxy filters out all give an invalid index.
        QStandardItem* row = category(type);
        if (row && !name.isEmpty()) {
            QStandardItem* child = nullptr;
            // Ends at the first child with a matching text, so of two rows with the same name only
            // the upper one can be reached. Tests that care about duplicates count the names from
            // listed() instead.
            for (int i = 0; i < row->rowCount() && !child; ++i) {
                if (row->child(i)->text() == name)
                    child = row->child(i);
            }
            row = child;
        }
        return row ? paletteProxy()->mapFromSource(row->index()) : QModelIndex();
    }
    // Asks the library and not the palette. Tests check both, since a model can leave one and stay
    // in the other when the two fall out of step.
    bool hasModel(const QString& name) const { return data->findModel(name).has_value(); }
    bool projectMarked() const
    {
        // Reads the changed flag from the first top-level row of the project panel's source model.
        // A role that was never set converts to false, which counts as unmarked.
        auto* tree = mode->projectWidget()->findChild<QTreeView*>("treeView");
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(tree->model());
        auto* model = qobject_cast<QStandardItemModel*>(proxy->sourceModel());
        return model->item(0)->data(ProjectWidget::CHANGED_STATE).toBool();
    }

    // Filled by openArm() and empty before it. These paths are the file half of the TreeIDs, so
    // they must be the very strings that copy() returned.
    QString mainFile;
    QString pickFile;
};

/// Opens the palette's context menu on a row as a right click would and clicks the entry
/// `choose` (none: the menu is closed); returns the entry texts, "-" for a separator.
QStringList RunPaletteMenu(QTreeView* view, const QModelIndex& index, const QString& choose = {})
{
    return Texts(RunViewMenu(view, index, choose));
}

/// Double-clicks a palette row as the user would.
void DoubleClickPalette(QTreeView* view, const QModelIndex& index)
{
    // visualRect() is empty for a row inside a collapsed category. scrollTo() expands the parents
    // and brings the row into view, so the centre computed next is a point that can be clicked.
    view->scrollTo(index);
    const QPoint pos = view->visualRect(index).center();
    // The view takes a double click only on the row the first press went to.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, pos);
    // Completes an ordinary click first. The position is in viewport coordinates, which is why the
    // events go to the viewport and not to the view.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pos);
}

// Null when the dialog has no such box or button. invalidTabBlocksEditAndView() uses that to show
// that a view-only dialog has no Ok; the other callers use the button directly and so require it
// to exist.
QPushButton* DialogButton(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
    return box ? box->button(which) : nullptr;
}

/// The questions whether an edited model may replace the library's (the comparison without the
/// choice), the next one answered with `accept`.
struct OverrideRecorder
{
    // Queues exactly one answer, so it has to be built before the edit that may ask. If no
    // comparison comes up, the answer just stays in the queue.
    OverrideRecorder(PromptRecorder& prompts, bool accept)
        : _prompts(prompts)
    {
        prompts.compareAnswers.push_back(
            accept ? DataPrompts::CompareAnswer::TakeNew : DataPrompts::CompareAnswer::Rejected);
    }
    // Worked out from the recorder at the time of the call, so it has to be read after the dialog
    // has closed. It holds one entry per question, in the order they were asked, and an empty list
    // means that nothing was asked.
    QStringList warnings() const
    {
        QStringList shown;
        for (const PromptRecorder::Compare& asked : overrides())
            shown.append(asked.warning);
        return shown;
    }
    // These are names of the incoming models, so after a rename from Grip to Clamp the list holds
    // Clamp.
    QStringList editedNames() const
    {
        QStringList names;
        for (const PromptRecorder::Compare& asked : overrides())
            names.append(QString::fromStdString(asked.incoming));
        return names;
    }

private:
    // Comparisons that offered a choice are left out. The list is filtered on each call, so
    // questions recorded after this object was built are included.
    std::vector<PromptRecorder::Compare> overrides() const
    {
        std::vector<PromptRecorder::Compare> found;
        for (const PromptRecorder::Compare& asked : _prompts.compares) {
            if (asked.choice == DataPrompts::CompareChoice::None)
                found.push_back(asked);
        }
        return found;
    }
    // Only a reference, so the world that owns the prompts must be declared before the recorder
    // and outlive it.
    PromptRecorder& _prompts;
};

// Returns the first match in the tree's node order, or null. Nodes without a model are skipped,
// and further nodes with the same model are not reported, so it suits trees where the model
// appears once.
sapla::NodeInstance::Ptr NodeOfModel(const sapla::TreeInstance::Ptr& tree, const QString& model)
{
    for (const auto& node : tree->nodes) {
        if (node->model && node->model->name == model.toStdString())
            return node;
    }
    return nullptr;
}

// Ports and values belong together by index. The loop stops at the shorter list, so a port that
// has no value yet is reported like an unknown one.
std::string PortValue(const sapla::NodeInstance& node, const std::string& port)
{
    for (std::size_t i = 0; i < node.model->ports.size() && i < node.port_values.size(); ++i) {
        if (node.model->ports[i].name == port)
            return node.port_values[i];
    }
    // Differs from an empty string on purpose: a port that exists with an empty value returns "",
    // which subTreeModelEditReachesOnlyItsNodes() checks for its new port.
    return "<none>";
}

} // namespace

// Qt Test runs each private slot as a case, and a slot ending in _data supplies the rows for the
// slot of the same name. Each case builds its own ModelsWorld, so recorded prompts and queued
// answers start empty. Since the class is declared in a .cpp file, the generated .moc has to be
// included after it, or its meta-object code would be missing.
class TestEditorModels : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each case and before each data row, so the preference has this
    // value even if something changed it in between.
    void init() { Keys::AutoloadIncludes.write(QStringLiteral("never")); }

    // The first two checks come before a project is opened, so they show that the built-in models
    // don't depend on one. Place is used by a node in Main but has no tree of its own, which is
    // why the SubTree list below holds just Main and Pick.
    void paletteFollowsTheLibrary()
    {
        ModelsWorld world;
        QVERIFY(world.listed(QStringLiteral("Control")).contains(QStringLiteral("Sequence")));
        QVERIFY(world.listed(QStringLiteral("Action")).contains(QStringLiteral("AlwaysSuccess")));
        world.openArm();
        const QStringList actions = world.listed(QStringLiteral("Action"));
        QCOMPARE(actions.count(QStringLiteral("Grip")), 1); // brought by both files, listed once
        QVERIFY(actions.contains(QStringLiteral("Unused")));
        QVERIFY(actions.contains(QStringLiteral("Wait")));
        // One SubTree model per tree name.
        QCOMPARE(world.listed(QStringLiteral("SubTree")),
            QStringList({ QStringLiteral("Main"), QStringLiteral("Pick") }));
        const QModelIndex grip
            = world.paletteIndex(QStringLiteral("Action"), QStringLiteral("Grip"));
        // Models brought by a project carry no built-in flag and are painted blue, which is how
        // the user tells them apart.
        QVERIFY(!grip.data(NodesTreeModel::ModelBuiltin).toBool());
        QCOMPARE(grip.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    }

    void modelAnnouncedAgainIsListedOnce()
    {
        ModelsWorld world;
        world.openArm();
        // A paste or a created model announces its name even when the library held it already.
        world.data->onNodeModelNeeded(**world.data->findModel("Grip"));
        // Counted instead of tested with contains(), which would also pass if the second
        // announcement had added another Grip row.
        QCOMPARE(world.listed(QStringLiteral("Action")).count(QStringLiteral("Grip")), 1);
        // A model the library does not hold is not listed.
        emit world.data->modelAdded(QStringLiteral("NoSuchModel"));
        QVERIFY(!world.listed(QStringLiteral("Action")).contains(QStringLiteral("NoSuchModel")));
    }

    void removeUnusedModelFromTheMenu()
    {
        ModelsWorld world;
        world.openArm();
        // Opening a project leaves it unmarked. Without this check, the mark at the end could come
        // from the opening and not from the removal.
        QVERIFY(!world.projectMarked());
        const QModelIndex unused
            = world.paletteIndex(QStringLiteral("Action"), QStringLiteral("Unused"));
        QVERIFY(unused.isValid());
        const QStringList entries
            = RunPaletteMenu(world.paletteView(), unused, QStringLiteral("Remove"));
        QVERIFY2(entries.contains(QStringLiteral("Remove")), qPrintable(entries.join(',')));
        // Library and palette are checked separately, because the palette keeps its own rows and
        // has to be told about the removal.
        QVERIFY(!world.hasModel(QStringLiteral("Unused")));
        QVERIFY(!world.listed(QStringLiteral("Action")).contains(QStringLiteral("Unused")));
        QVERIFY(world.prompts.warnings.empty());
        QVERIFY(world.projectMarked());
    }

    void removeOfUsedModelIsRefused_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("users");
        // Each user is "file/tree" followed by a line break, the last one included. Grip is used
        // in both trees, Wait only in Pick.
        QTest::newRow("two trees")
            << QStringLiteral("Grip") << QStringLiteral("arm_main.xml/Main\narm_pick.xml/Pick\n");
        QTest::newRow("one tree") << QStringLiteral("Wait")
                                  << QStringLiteral("arm_pick.xml/Pick\n");
    }

    void removeOfUsedModelIsRefused()
    {
        QFETCH(QString, model);
        QFETCH(QString, users);
        ModelsWorld world;
        world.openArm();
        // Remove is offered for a used model too. The usage check comes only after the click and
        // answers with a warning.
        RunPaletteMenu(
            world.paletteView(), world.paletteIndex(QStringLiteral("Action"), model), "Remove");
        QCOMPARE(world.prompts.warnings.size(), size_t(1));
        const PromptRecorder::Warning& box = world.prompts.warnings.front();
        QCOMPARE(box.title, QStringLiteral("Can't delete the model"));
        QCOMPARE(box.text,
            QStringLiteral("The model can't be removed, because it is still used by following "
                           "trees:\n\n")
                + users);
        // Cancel is the only button, so the user can read the reason but can't force the removal.
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
        QVERIFY(box.hasParent);
        QVERIFY(world.hasModel(model));
        QVERIFY(world.listed(QStringLiteral("Action")).contains(model));
        QVERIFY(!world.projectMarked());
    }

    // Calls the mode directly, because the menu of a built-in row has no Remove entry to click.
    // AlwaysFailure is used by no tree, so it is its built-in state that keeps it, not the usage
    // check. Both requests are dropped without a warning.
    void removeLeavesBuiltinAndUnknownNames()
    {
        ModelsWorld world;
        world.openArm();
        const QStringList before = world.listed(QStringLiteral("Action"));
        world.mode->onRemoveModelRequested(QStringLiteral("AlwaysFailure")); // built-in, unused
        world.mode->onRemoveModelRequested(QStringLiteral("NoSuchModel"));
        QVERIFY(world.hasModel(QStringLiteral("AlwaysFailure")));
        QCOMPARE(world.listed(QStringLiteral("Action")), before);
        QVERIFY(world.prompts.warnings.empty());
        QVERIFY(!world.projectMarked());
    }

    // The entry lists are compared whole, so an extra entry fails as well. No choice is passed, so
    // the menus are only read and closed. A SubTree model can be edited, while a built-in one can
    // be viewed or duplicated.
    void builtinAndSubTreeRowsOfferNoRemove()
    {
        ModelsWorld world;
        world.openArm();
        QCOMPARE(RunPaletteMenu(world.paletteView(),
                     world.paletteIndex(QStringLiteral("SubTree"), QStringLiteral("Pick"))),
            QStringList({ QStringLiteral("Edit...") }));
        QCOMPARE(RunPaletteMenu(world.paletteView(),
                     world.paletteIndex(QStringLiteral("Control"), QStringLiteral("Sequence"))),
            QStringList({ QStringLiteral("View..."), QStringLiteral("Duplicate...") }));
    }

    void orphansGoOnceNoNodeRefersToThem()
    {
        ModelsWorld world;
        world.openArm();
        // A SubTree model no tree and no node names.
        const TreeID extra { world.mainFile, QStringLiteral("Extra") };
        // Adding a tree also creates the SubTree model of the same name, which is the entry that
        // later becomes an orphan.
        world.mode->onTreeAddRequested(extra);
        QVERIFY(world.listed(QStringLiteral("SubTree")).contains(QStringLiteral("Extra")));
        // Sends the panel's own signal, as if the user had removed the tree there. The model stays
        // listed afterwards, since only "Remove orphans" takes it out.
        emit world.mode->projectWidget()->treeRemoved(extra);
        // Pick's tree goes, but Main still has a SubTree node of that name.
        emit world.mode->projectWidget()->treeRemoved({ world.pickFile, QStringLiteral("Pick") });
        // Taken once and used for both menu runs. That works as long as the top-level rows keep
        // their positions, since a plain index doesn't follow moved rows; here only children of
        // the category go.
        const QModelIndex subtrees = world.paletteIndex(QStringLiteral("SubTree"));
        QCOMPARE(RunPaletteMenu(world.paletteView(), subtrees, QStringLiteral("Remove orphans")),
            QStringList({ QStringLiteral("Remove orphans") }));
        // Of Extra, Main and Pick only Extra goes: Main still has its tree, and Pick is still
        // named by a node inside Main.
        QCOMPARE(world.listed(QStringLiteral("SubTree")),
            QStringList({ QStringLiteral("Main"), QStringLiteral("Pick") }));
        QVERIFY(!world.hasModel(QStringLiteral("Extra")));
        QVERIFY(world.hasModel(QStringLiteral("Pick")));

        // Once Main is gone too, nothing refers to Main or Pick any more.
        emit world.mode->projectWidget()->treeRemoved({ world.mainFile, QStringLiteral("Main") });
        // Removing Main's tree also took away the last node that named Pick, so the list goes from
        // two entries to none in one run.
        RunPaletteMenu(world.paletteView(), subtrees, QStringLiteral("Remove orphans"));
        QVERIFY(world.listed(QStringLiteral("SubTree")).isEmpty());
        QVERIFY(!world.hasModel(QStringLiteral("Pick")));
        QVERIFY(!world.hasModel(QStringLiteral("Main")));
        QVERIFY(world.hasModel(QStringLiteral("Grip"))); // only SubTree models are orphans
    }

    void importAddsModelsButNoTrees()
    {
        ModelsWorld world;
        // The answer must be queued before the click, because the click asks for the file before
        // it returns.
        world.prompts.openFileAnswers.push_back(Fixture(QStringLiteral("arm_library.xml")));
        QTest::mouseClick(world.palette()->findChild<QPushButton*>("buttonImport"), Qt::LeftButton);
        QCOMPARE(world.prompts.openFiles.size(), size_t(1));
        QCOMPARE(world.prompts.openFiles.front().settingsKey, QStringLiteral("Editor::LoadFile"));
        QVERIFY(world.listed(QStringLiteral("Action")).contains(QStringLiteral("Lift")));
        QVERIFY(world.listed(QStringLiteral("Condition")).contains(QStringLiteral("IsHeavy")));
        // findModel() returns an Expected, so the result has to be checked before it is
        // dereferenced two lines below.
        const sapla::Expected<sapla::NodeModel::Ptr> lift = world.data->findModel("Lift");
        QVERIFY(lift);
        QCOMPARE((*lift)->ports.size(), size_t(1));
        // An import takes over the models alone: no tree is loaded, and the file doesn't become
        // part of the project, as the empty path list below shows.
        QVERIFY(world.data->trees().empty());
        QVERIFY(!world.hasModel(QStringLiteral("NotLoaded")));
        QVERIFY(world.mode->projectData().filePaths().empty());
        QVERIFY(world.projectMarked()); // the project now holds custom models
        QVERIFY(world.prompts.warnings.empty());
    }

    // No file answer is queued, which stands for a cancelled file dialog.
    void importCancelledChangesNothing()
    {
        ModelsWorld world;
        const QStringList before = world.listed(QStringLiteral("Action"));
        QTest::mouseClick(world.palette()->findChild<QPushButton*>("buttonImport"), Qt::LeftButton);
        // Proves that the prompt did come up. Without it, a button that does nothing would pass
        // the test as well.
        QCOMPARE(world.prompts.openFiles.size(), size_t(1));
        QCOMPARE(world.listed(QStringLiteral("Action")), before);
        QVERIFY(!world.projectMarked());
    }

    void importOfDifferingModelMovesItsEntry_data()
    {
        // The enum travels as an int, so its type needn't be registered with Qt's meta-type
        // system. The test casts it back before queuing it.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("moved");
        QTest::newRow("taken") << int(DataPrompts::CompareAnswer::TakeNew) << true;
        // Keeping the current model and rejecting the comparison must look the same from outside:
        // the entry doesn't move and the project stays unmarked.
        QTest::newRow("kept") << int(DataPrompts::CompareAnswer::KeepCurrent) << false;
        QTest::newRow("rejected") << int(DataPrompts::CompareAnswer::Rejected) << false;
    }

    // Grip is an action in the open project and a condition in the imported file, so taking the
    // new model has to move its row from one category to the other.
    void importOfDifferingModelMovesItsEntry()
    {
        QFETCH(int, answer);
        QFETCH(bool, moved);
        ModelsWorld world;
        world.openArm();
        world.prompts.compareAnswers.push_back(DataPrompts::CompareAnswer(answer));
        world.prompts.openFileAnswers.push_back(Fixture(QStringLiteral("arm_grip_condition.xml")));
        QTest::mouseClick(world.palette()->findChild<QPushButton*>("buttonImport"), Qt::LeftButton);
        // One question for the model, although two trees use it. The users are listed in its
        // warning, here without a line break at the end.
        QCOMPARE(world.prompts.compares.size(), size_t(1));
        QCOMPARE(world.prompts.compares.front().warning,
            QStringLiteral("arm_main.xml/Main\narm_pick.xml/Pick"));
        // With the next line this shows that Grip is in exactly one category: a row left behind
        // under Action, or one lost on the way, would fail.
        QCOMPARE(world.listed(QStringLiteral("Condition")).contains(QStringLiteral("Grip")), moved);
        QCOMPARE(world.listed(QStringLiteral("Action")).contains(QStringLiteral("Grip")), !moved);
        // Every node that used the model follows the new one.
        for (const auto& [treeId, nodes] : world.data->getNodesUsingModel(QStringLiteral("Grip")))
            for (const auto& node : nodes)
                QCOMPARE(node->model->type, moved ? BT::CONDITION : BT::ACTION);
        QCOMPARE(world.projectMarked(), moved);
    }

    void clearingDropsCustomEntries()
    {
        ModelsWorld world;
        world.openArm();
        // Queued first, since clearing asks whether the custom models should go too, and this run
        // depends on the answer being yes.
        world.prompts.warningAnswers.push_back(QMessageBox::Yes); // remove the custom models
        world.mode->clearProject(true, true);
        // SubTree models all come from the project, so their category ends up empty, while Action
        // keeps its built-in entries.
        QVERIFY(world.listed(QStringLiteral("SubTree")).isEmpty());
        QVERIFY(!world.listed(QStringLiteral("Action")).contains(QStringLiteral("Grip")));
        QVERIFY(world.listed(QStringLiteral("Action")).contains(QStringLiteral("AlwaysSuccess")));
    }

    void treeNamesKeepTheirSubTreeModels()
    {
        ModelsWorld world;
        world.openArm();
        const TreeID fresh { world.pickFile, QStringLiteral("Drop") };
        // The tree is added to a file of the open project, and its model must appear without any
        // import or reload.
        world.mode->onTreeAddRequested(fresh);
        QVERIFY(world.listed(QStringLiteral("SubTree")).contains(QStringLiteral("Drop")));
        const sapla::Expected<sapla::NodeModel::Ptr> drop = world.data->findModel("Drop");
        QVERIFY(drop);
        QCOMPARE((*drop)->type, BT::SUBTREE);

        // A rename moves the entry: the old name is held by no other file.
        emit world.mode->projectWidget()->treeRenameRequested(
            world.pickFile, QStringLiteral("Drop"), QStringLiteral("Release"));
        const QStringList subtrees = world.listed(QStringLiteral("SubTree"));
        QVERIFY(subtrees.contains(QStringLiteral("Release")));
        QVERIFY(!subtrees.contains(QStringLiteral("Drop")));
        QVERIFY(!world.hasModel(QStringLiteral("Drop")));
        // Guards against the renamed tree being announced twice, which would list Release in two
        // rows.
        QCOMPARE(subtrees.count(QStringLiteral("Release")), 1);
    }

    void editUnusedModelReplacesItsEntry()
    {
        ModelsWorld world;
        world.openArm();
        OverrideRecorder overrides(world.prompts, true);
        // Starts as true so that the check after the dialog also fails if the handler never ran.
        bool warned = true;
        // The driver has to exist before the double click, because the dialog runs modally inside
        // that call and the handler is what closes it.
        ModalDriver driver({ ModalDriver::on<NodeModelEditorDialog>([&](NodeModelEditorDialog* d) {
            // isVisibleTo() tells whether the label would show inside the dialog, so the result
            // doesn't depend on whether the dialog itself is on screen yet.
            warned = d->findChild<QLabel*>("labelExclamation")->isVisibleTo(d);
            QTest::mouseClick(d->findChild<QPushButton*>("buttonAdd"), Qt::LeftButton);
            DialogButton(d, QDialogButtonBox::Ok)->click();
        }) });
        DoubleClickPalette(
            world.paletteView(), world.paletteIndex(QStringLiteral("Action"), "Unused"));
        QVERIFY(driver.finished());
        QVERIFY(!warned);
        QVERIFY(overrides.warnings().isEmpty()); // nobody uses it: no comparison
        const sapla::Expected<sapla::NodeModel::Ptr> unused = world.data->findModel("Unused");
        QVERIFY(unused);
        // Each click on the add button gives one more port, so a count of two shows that the
        // edited version reached the library.
        QCOMPARE((*unused)->ports.size(), size_t(2));
        QCOMPARE(world.listed(QStringLiteral("Action")).count(QStringLiteral("Unused")), 1);
        QVERIFY(world.projectMarked());
        QVERIFY(world.prompts.warnings.empty());
    }

    void editOfBuiltinModelIsNeverApplied()
    {
        ModelsWorld world;
        world.openArm();
        // An editable model that has become built-in cannot leave the library.
        const sapla::NodeModel::Ptr before = *world.data->findModel("Grip");
        // The library hands out shared pointers, so this changes the very model it holds. It is
        // set after the project has opened, so the palette row already exists by then.
        before->setOption(sapla::NodeModel::Builtin, true);
        // Approval is queued on purpose: even with a yes waiting, the edit must not get through.
        OverrideRecorder overrides(world.prompts, true);
        ModalDriver driver({ ModalDriver::on<NodeModelEditorDialog>([&](NodeModelEditorDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>("buttonAdd"), Qt::LeftButton);
            DialogButton(d, QDialogButtonBox::Ok)->click();
        }) });
        DoubleClickPalette(
            world.paletteView(), world.paletteIndex(QStringLiteral("Action"), "Grip"));
        QVERIFY(driver.finished());
        // Compares pointers: the library must still hold the same object, not an equal
        // replacement.
        QCOMPARE(*world.data->findModel("Grip"), before);
        // Grip has two ports. A third one would mean that the dialog's edit had been written into
        // the shared model.
        QCOMPARE(before->ports.size(), size_t(2));
        const auto main = world.data->findTree({ world.mainFile, QStringLiteral("Main") }, true);
        // Nodes hold the model by pointer as well, so the tree could have been switched to a new
        // object even with the library unchanged.
        QCOMPARE(NodeOfModel(main, "Grip")->model, before);
        QCOMPARE(world.listed(QStringLiteral("Action")).count(QStringLiteral("Grip")), 1);
    }

    void editOfUsedModelAsksWithItsUsers_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("rejected") << false;
    }

    // The users are shown twice, first as the dialog's tooltip and then as the warning of the
    // comparison. The answer to that comparison decides whether library, nodes and project mark
    // change together or not at all.
    void editOfUsedModelAsksWithItsUsers()
    {
        QFETCH(bool, accept);
        ModelsWorld world;
        world.openArm();
        const sapla::NodeModel::Ptr before = *world.data->findModel("Grip");
        OverrideRecorder overrides(world.prompts, accept);
        QString tooltip;
        ModalDriver driver({ ModalDriver::on<NodeModelEditorDialog>([&](NodeModelEditorDialog* d) {
            auto* exclamation = d->findChild<QLabel*>("labelExclamation");
            // A hidden label gives an empty text, so the comparison below fails both for a wrong
            // tooltip and for one the user couldn't see.
            tooltip = exclamation->isVisibleTo(d) ? exclamation->toolTip() : QString();
            QTest::mouseClick(d->findChild<QPushButton*>("buttonAdd"), Qt::LeftButton);
            DialogButton(d, QDialogButtonBox::Ok)->click();
        }) });
        RunPaletteMenu(world.paletteView(), world.paletteIndex(QStringLiteral("Action"), "Grip"),
            QStringLiteral("Edit..."));
        QVERIFY(driver.finished());
        const QString users = QStringLiteral("arm_main.xml/Main\narm_pick.xml/Pick");
        QCOMPARE(tooltip, QStringLiteral("Model being used in the following trees:\n\n") + users);
        QCOMPARE(overrides.warnings(), QStringList { users });
        const sapla::NodeModel::Ptr after = *world.data->findModel("Grip");
        // Accepting puts a new object into the library instead of changing the old one, so pointer
        // equality tells the two outcomes apart.
        QCOMPARE(after == before, !accept);
        // Grip starts with two ports and the handler adds one: three when accepted, still two when
        // rejected.
        QCOMPARE(after->ports.size(), accept ? size_t(3) : size_t(2));
        const auto main = world.data->findTree({ world.mainFile, QStringLiteral("Main") }, true);
        // The node must follow the library's decision. A node on the new model after a rejection,
        // or on the old one after approval, fails here.
        QCOMPARE(NodeOfModel(main, "Grip")->model == before, !accept);
        QCOMPARE(NodeOfModel(main, "Grip")->model->ports.size(), after->ports.size());
        QCOMPARE(world.projectMarked(), accept);
        QVERIFY(world.prompts.warnings.empty());
    }

    void editWithoutChangeOrCancelledChangesNothing_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("ok unchanged") << false;
        QTest::newRow("cancelled") << true;
    }

    void editWithoutChangeOrCancelledChangesNothing()
    {
        QFETCH(bool, cancel);
        ModelsWorld world;
        world.openArm();
        const sapla::NodeModel::Ptr before = *world.data->findModel("Grip");
        // Queues a yes, so a comparison asked by mistake would go through and show up in the
        // checks below.
        OverrideRecorder overrides(world.prompts, true);
        ModalDriver driver({ ModalDriver::on<NodeModelEditorDialog>([&](NodeModelEditorDialog* d) {
            if (cancel) {
                // Makes a real change before cancelling, so that there is something to discard.
                // The other branch confirms the dialog untouched.
                QTest::mouseClick(d->findChild<QPushButton*>("buttonAdd"), Qt::LeftButton);
                DialogButton(d, QDialogButtonBox::Cancel)->click();
            } else {
                DialogButton(d, QDialogButtonBox::Ok)->click();
            }
        }) });
        DoubleClickPalette(
            world.paletteView(), world.paletteIndex(QStringLiteral("Action"), "Grip"));
        QVERIFY(driver.finished());
        QVERIFY(overrides.warnings().isEmpty());
        // Pointer equality also rules out a replacement by an identical copy when Ok is pressed
        // without a change.
        QCOMPARE(*world.data->findModel("Grip"), before);
        QVERIFY(world.listed(QStringLiteral("Action")).contains(QStringLiteral("Grip")));
        QVERIFY(!world.projectMarked());
        QVERIFY(world.prompts.warnings.empty());
    }

    void renamedModelReachesEveryNode()
    {
        ModelsWorld world;
        world.openArm();
        const TreeID main { world.mainFile, QStringLiteral("Main") };
        const TreeID pick { world.pickFile, QStringLiteral("Pick") };
        // Only Main is shown in a tab. Pick stays closed, so the rename is tested both on a tree
        // with a canvas and on one held only in the data.
        world.view->onTreeShowRequested(main);
        auto* canvas = qobject_cast<GraphicsWidget*>(
            world.view->splitWidget()->mainTabWidget()->currentWidget());
        QVERIFY(canvas);
        QVERIFY(canvas->graphModel()->hasNodesWithModel(QStringLiteral("Grip")));
        OverrideRecorder overrides(world.prompts, true);
        ModalDriver driver({ ModalDriver::on<NodeModelEditorDialog>([&](NodeModelEditorDialog* d) {
            auto* name = d->findChild<QLineEdit*>("lineeditName");
            // Selects the old name so that typing replaces it. Otherwise the new letters would be
            // added to Grip instead.
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("Clamp"));
            DialogButton(d, QDialogButtonBox::Ok)->click();
        }) });
        DoubleClickPalette(
            world.paletteView(), world.paletteIndex(QStringLiteral("Action"), "Grip"));
        QVERIFY(driver.finished());
        QCOMPARE(overrides.editedNames(), QStringList { QStringLiteral("Clamp") });
        QVERIFY(!world.hasModel(QStringLiteral("Grip")));
        QVERIFY(world.hasModel(QStringLiteral("Clamp")));
        const QStringList actions = world.listed(QStringLiteral("Action"));
        QVERIFY(actions.contains(QStringLiteral("Clamp")));
        QVERIFY(!actions.contains(QStringLiteral("Grip")));
        // Every user, shown or not, follows with its values.
        QVERIFY(world.data->getNodesUsingModel(QStringLiteral("Grip")).empty());
        // Looked up again under the new name. The old name must no longer lead to any user, which
        // the check above has settled.
        const auto inMain = NodeOfModel(world.data->findTree(main, true), "Clamp");
        const auto inPick = NodeOfModel(world.data->findTree(pick, true), "Clamp");
        QVERIFY(inMain && inPick);
        // The values were set under the old model name, so finding them here shows that the rename
        // carried them over instead of resetting the ports to defaults.
        QCOMPARE(PortValue(*inMain, "force"), std::string("5"));
        QCOMPARE(PortValue(*inMain, "side"), std::string("left"));
        QCOMPARE(PortValue(*inPick, "side"), std::string("up"));
        QCOMPARE(inMain->model, *world.data->findModel("Clamp"));
        // The canvas has a graph model of its own, which could keep showing Grip even when the
        // tree data is right.
        QVERIFY(canvas->graphModel()->hasNodesWithModel(QStringLiteral("Clamp")));
        QVERIFY(!canvas->graphModel()->hasNodesWithModel(QStringLiteral("Grip")));
        // What the files save changed: their trees are marked.
        QVERIFY(world.mode->projectData().isTreeChanged(main));
        // Pick counts as changed although it was never opened in a tab, because the node name
        // written to its file is different now.
        QVERIFY(world.mode->projectData().isTreeChanged(pick));
        QVERIFY(world.mode->projectData().isFileChanged(world.pickFile));
        SaveScreenshot(*world.palette(), QStringLiteral("palette_after_edit"));
    }

    void subTreeModelEditReachesOnlyItsNodes()
    {
        ModelsWorld world;
        world.openArm();
        const auto main = world.data->findTree({ world.mainFile, QStringLiteral("Main") }, true);
        // Both node pointers are taken before the edit and read after it, so the test also relies
        // on the nodes staying the same objects while their model is swapped.
        const sapla::NodeInstance::Ptr pickNode = NodeOfModel(main, "Pick");
        const sapla::NodeInstance::Ptr placeNode = NodeOfModel(main, "Place");
        QVERIFY(pickNode && placeNode);
        const sapla::NodeModel::Ptr placeModel = placeNode->model;
        OverrideRecorder overrides(world.prompts, true);
        ModalDriver driver({ ModalDriver::on<NodeModelEditorDialog>([&](NodeModelEditorDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>("buttonAdd"), Qt::LeftButton);
            DialogButton(d, QDialogButtonBox::Ok)->click();
        }) });
        RunPaletteMenu(world.paletteView(), world.paletteIndex(QStringLiteral("SubTree"), "Pick"),
            QStringLiteral("Edit..."));
        QVERIFY(driver.finished());
        // Only Main is listed, because it holds a node that calls Pick. The tree named Pick is not
        // a user of its own model.
        QCOMPARE(overrides.warnings(), QStringList { QStringLiteral("arm_main.xml/Main") });
        const sapla::NodeModel::Ptr library = *world.data->findModel("Pick");
        QCOMPARE(library->type, BT::SUBTREE);
        // The library model has just the port added in the dialog. The node's model has that one
        // and also "target", which comes from its own remapping, so the two can't be one shared
        // object.
        QCOMPARE(library->ports.size(), size_t(1));
        // The node has a model of its own: the new port and its remapping kept.
        QVERIFY(pickNode->model != library);
        QCOMPARE(PortValue(*pickNode, "key_name"), std::string());
        QCOMPARE(PortValue(*pickNode, "target"), std::string("{goal}"));
        // Place is a SubTree node too, but under another name, so it must keep its model object
        // and stay without ports.
        QCOMPARE(placeNode->model, placeModel);
        QVERIFY(placeNode->model->ports.empty());
        QCOMPARE(world.listed(QStringLiteral("SubTree")).count(QStringLiteral("Pick")), 1);
    }

    void invalidTabBlocksEditAndView()
    {
        ModelsWorld world;
        world.openArm();
        const TreeID main { world.mainFile, QStringLiteral("Main") };
        world.view->onTreeShowRequested(main);
        auto* canvas = qobject_cast<GraphicsWidget*>(
            world.view->splitWidget()->mainTabWidget()->currentWidget());
        QVERIFY(canvas);
        // Cut a node from its parent: the tree is no longer valid.
        QtNodes::BehaviorTreeInstanceGraphModel* graph = canvas->graphModel();
        // Stops the search after one successful cut, so that a single node is detached and the
        // rest of the tree stays connected.
        bool cut = false;
        for (QtNodes::NodeId id : graph->allNodeIds()) {
            for (const QtNodes::ConnectionId& connection : graph->allConnectionIds(id)) {
                // Picks a node whose only connection is the incoming one from its parent, which
                // makes it a leaf. Cutting there leaves one detached node and no loose subtree.
                if (!cut && connection.inNodeId == id && graph->nodeExists(connection.outNodeId)
                    && graph->allConnectionIds(id).size() == 1) {
                    cut = graph->deleteConnection(connection);
                }
            }
        }
        QVERIFY(cut);
        // QTRY_VERIFY handles events while it waits, so the test also holds if the state is
        // updated some time after the connection is gone.
        QTRY_VERIFY(!graph->isTreeStateValid());

        // Declared outside the block because the guard ends with it. The guard has to be gone
        // before the second driver starts waiting for a dialog.
        bool dialogShown = false;
        {
            // Only a guard: a dialog shown by mistake is closed instead of hanging the test.
            ModalDriver guard({ ModalDriver::on<QDialog>([](QDialog* d) { d->reject(); }) }, 500);
            // Sequence is built-in and could only be viewed, yet the invalid tab blocks that as
            // well.
            DoubleClickPalette(
                world.paletteView(), world.paletteIndex(QStringLiteral("Control"), "Sequence"));
            dialogShown = guard.finished();
        }
        QCOMPARE(world.prompts.warnings.size(), size_t(1));
        QCOMPARE(world.prompts.warnings.front().title, QStringLiteral("Can't modify Model"));
        QCOMPARE(world.prompts.warnings.front().text,
            QStringLiteral("The following tabs are in an invalid state. Fix them before modifying "
                           "the model:\n\narm_main.xml/Main"));
        QCOMPARE(world.prompts.warnings.front().buttons,
            QMessageBox::StandardButtons(QMessageBox::Cancel));
        QVERIFY(!dialogShown);
        // A model that the invalid tab does not use can still be viewed.
        ModalDriver viewer({ ModalDriver::on<NodeModelEditorDialog>([](NodeModelEditorDialog* d) {
            // A built-in model opens for viewing only, so the dialog has no Ok button and can't
            // apply anything.
            QVERIFY(!DialogButton(d, QDialogButtonBox::Ok));
            d->reject();
        }) });
        DoubleClickPalette(
            world.paletteView(), world.paletteIndex(QStringLiteral("Control"), "Fallback"));
        QVERIFY(viewer.finished());
        // Still the one warning from Sequence, so opening Fallback added none.
        QCOMPARE(world.prompts.warnings.size(), size_t(1));
    }

    void duplicateAddsUnderTheSameCategory()
    {
        ModelsWorld world;
        world.openArm();
        QString proposed;
        ModalDriver driver({ ModalDriver::on<NodeModelEditorDialog>([&](NodeModelEditorDialog* d) {
            // Read before Ok is pressed, because this is the name the dialog suggests by itself.
            // Nothing is typed, so the copy is created under it.
            proposed = d->findChild<QLineEdit*>("lineeditName")->text();
            DialogButton(d, QDialogButtonBox::Ok)->click();
        }) });
        RunPaletteMenu(world.paletteView(), world.paletteIndex(QStringLiteral("Action"), "Grip"),
            QStringLiteral("Duplicate..."));
        QVERIFY(driver.finished());
        QCOMPARE(proposed, QStringLiteral("Grip_copy"));
        QVERIFY(world.listed(QStringLiteral("Action")).contains(QStringLiteral("Grip_copy")));
        const sapla::Expected<sapla::NodeModel::Ptr> copy = world.data->findModel("Grip_copy");
        QVERIFY(copy);
        QCOMPARE((*copy)->ports.size(), size_t(2));
        // The copy must be editable itself; together with the two ports taken from Grip this makes
        // it a full custom model.
        QVERIFY((*copy)->hasOption(sapla::NodeModel::Editable));
        QVERIFY(world.hasModel(QStringLiteral("Grip")));
        QVERIFY(world.projectMarked());
    }

    void newModelOfTheAskedType_data()
    {
        QTest::addColumn<QString>("category"); // empty: the add button
        QTest::addColumn<QString>("listedUnder");
        // The add button names no category, so the new model gets the type the dialog starts with,
        // which is Action.
        QTest::newRow("button") << QString() << QStringLiteral("Action");
        QTest::newRow("decorator menu")
            << QStringLiteral("Decorator") << QStringLiteral("Decorator");
        QTest::newRow("condition menu")
            << QStringLiteral("Condition") << QStringLiteral("Condition");
    }

    void newModelOfTheAskedType()
    {
        QFETCH(QString, category);
        QFETCH(QString, listedUnder);
        ModelsWorld world;
        world.openArm();
        ModalDriver driver({ ModalDriver::on<NodeModelEditorDialog>([&](NodeModelEditorDialog* d) {
            // Typed without selecting first, unlike in the rename test: the name field of a new
            // model starts empty, so the result is exactly "Push".
            QTest::keyClicks(d->findChild<QLineEdit*>("lineeditName"), QStringLiteral("Push"));
            DialogButton(d, QDialogButtonBox::Ok)->click();
        }) });
        if (category.isEmpty()) {
            QTest::mouseClick(
                world.palette()->findChild<QPushButton*>("buttonCustomModel"), Qt::LeftButton);
        } else {
            // The menu of a category row has this single entry. The same text is used to choose it
            // and as the expected list.
            QCOMPARE(RunPaletteMenu(world.paletteView(), world.paletteIndex(category),
                         QStringLiteral("Add %1 Model").arg(category)),
                QStringList { QStringLiteral("Add %1 Model").arg(category) });
        }
        QVERIFY(driver.finished());
        QVERIFY(world.listed(listedUnder).contains(QStringLiteral("Push")));
        const sapla::Expected<sapla::NodeModel::Ptr> push = world.data->findModel("Push");
        QVERIFY(push);
        // Checks the type stored in the library, since the row's place in the palette alone
        // wouldn't prove it. The category titles are the texts that BT::toStr() gives.
        QCOMPARE(QString::fromUtf8(BT::toStr((*push)->type)), listedUnder);
        QVERIFY(world.projectMarked());
    }
};

#include "test_editor_models.moc"

// Returned as a plain QObject, so the caller needs no declaration of the test class, which is
// visible only here. The caller owns the object.
std::unique_ptr<QObject> MakeEditorModelsTest()
{
    return std::make_unique<TestEditorModels>();
}
