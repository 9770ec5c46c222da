// Every edit a user makes on a node of the canvas or in a dialog of the canvas reaches the stored
// tree and the file the moment it is committed: the marks appear, Save writes it, the file reads
// back with it, and undo brings the old value back into the file as well. Edits of the model
// library from the palette and of a file's includes reach the file the same way, without a
// canvas undo step.
#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/node_widget.h"
#include "canvas/port_edit.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "editor_world.h"
#include "fixtures.h"
#include "include_helpers.h"
#include "modal_driver.h"
#include "panel_helpers.h"
#include "typing.h"
#include "widgets/graphic_node_config.h"
#include "widgets/node_model_compare_dialog.h"
#include "widgets/node_model_editor_dialog.h"
#include "widgets/node_models_widget.h"
#include "widgets/project_widget.h"

#include <QtNodes/internal/graphics_view.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <QUndoStack>

#include <functional>
#include <map>

namespace {

using Model = QtNodes::BehaviorTreeInstanceGraphModel;

const QString kNodeConfig = QStringLiteral("editor/node_config.xml");

/// The editor showing the "Main" tree of a copy of a tree file fixture.
struct EditsWorld : EditorHarness
{
    explicit EditsWorld(const QString& fixture = kNodeConfig)
    {
        file = copyData(fixture, QFileInfo(fixture).fileName());
        mainId = { file, QStringLiteral("Main") };
        if (mode->openFile(file)) {
            view->onTreeShowRequested(mainId);
            const auto canvases = view->splitWidget()->widgetsWithTreeId(mainId);
            canvas = canvases.isEmpty() ? nullptr : canvases.first();
        }
    }
    Model* model() const { return canvas ? canvas->graphModel() : nullptr; }
    QtNodes::NodeWidget* node(const char* modelName) const
    {
        for (QtNodes::NodeId id : model()->thisTreeNodeIds()) {
            if (model()->getNodeInfo(id)->model()->name == modelName)
                return model()->getNodeInfo(id)->widget;
        }
        return nullptr;
    }
    bool marked(QStandardItem* row) const
    {
        return row && row->data(ProjectWidget::CHANGED_STATE).toBool();
    }
    bool fileMarked() const
    {
        return marked(mode->projectWidget()->fileItem(file))
            && mode->projectData().isFileChanged(file);
    }
    bool treeMarked() const
    {
        return marked(mode->projectWidget()->treeItem(mainId))
            && mode->projectData().isTreeChanged(mainId);
    }
    QString written() const { return QString::fromUtf8(mode->saveTreeFileToXML(file)); }

    QString file;
    TreeID mainId;
    GraphicsWidget* canvas = nullptr;
};

/** Opens the node configuration dialog as a user does, by a double click on the node, runs
    `edit` in it and presses its Ok button. */
void EditInDialog(QtNodes::NodeWidget* node, std::function<void(GraphicNodeConfig*)> edit)
{
    ModalDriver driver({ ModalDriver::on<GraphicNodeConfig>([edit](GraphicNodeConfig* d) {
        edit(d);
        QTest::mouseClick(
            d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);
    }) });
    // On the header, away from the conditions and the ports.
    const QPoint pos(node->width() / 2, 4);
    for (int i = 0; i < 2; ++i) {
        QTest::mousePress(node, Qt::LeftButton, Qt::NoModifier, pos);
        QTest::mouseRelease(node, Qt::LeftButton, Qt::NoModifier, pos);
    }
    QTRY_VERIFY(driver.finished());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    typing::ProcessEvents();
}

/** Clicks into a field of a dialog, empties it and types `text` key by key. */
void Retype(QWidget* field, const QString& text)
{
    QVERIFY(field);
    typing::Focus(field);
    typing::ClearField(field);
    typing::TypeText(field, text);
}

/** Opens the editor of a table cell by a double click, empties it, types `text` key by key and
    commits it with Return. */
void RetypeCell(QTableWidget* table, int row, int column, const QString& text)
{
    QVERIFY(table && table->item(row, column));
    QWidget* viewport = table->viewport();
    const QPoint cell = table->visualItemRect(table->item(row, column)).center();
    typing::Click(viewport, cell);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, cell);
    typing::ProcessEvents();
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(qobject_cast<QLineEdit*>(editor));
    typing::ClearField(editor);
    typing::TypeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    typing::ProcessEvents();
}

/** The row of a table whose first column reads `text`, or -1. */
int RowOf(const QTableWidget* table, const QString& text)
{
    for (int row = 0; table && row < table->rowCount(); ++row) {
        if (table->item(row, 0) && table->item(row, 0)->text() == text)
            return row;
    }
    return -1;
}

void PressOk(QDialog* dialog)
{
    auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
    QVERIFY(box);
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

/** Opens the model editor on the palette's row of `model` by its context menu's "Edit...",
    runs `edit` in it and presses Ok, then Ok on the comparison the edit of a used model asks:
    the real dialog, reached through the prompts, without the choice to keep the old model. */
void EditModelFromPalette(
    EditsWorld& w, const QString& type, const QString& model, std::function<void(QDialog*)> edit)
{
    DataPrompts prompts = w.prompts.prompts();
    prompts.compare = DataPrompts::Interactive().compare;
    const ScopedPrompts realComparison(std::move(prompts));
    auto* palette = w.mode->leftPanel()->findChild<NodeModelsWidget*>();
    QVERIFY(palette);
    auto* view = palette->findChild<QTreeView*>("treeView");
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(view->model());
    auto* rows = qobject_cast<QStandardItemModel*>(proxy->sourceModel());
    QModelIndex index;
    for (QStandardItem* category : rows->findItems(type)) {
        for (int i = 0; i < category->rowCount(); ++i) {
            if (category->child(i)->text() == model)
                index = proxy->mapFromSource(category->child(i)->index());
        }
    }
    QVERIFY(index.isValid());
    const ModalDriver::Step editor
        = ModalDriver::on<NodeModelEditorDialog>([edit](NodeModelEditorDialog* d) {
              edit(d);
              PressOk(d);
          });
    const ModalDriver::Step compare
        = ModalDriver::on<NodeModelCompareDialog>([](NodeModelCompareDialog* d) {
              auto* keep = d->findChild<QRadioButton*>("rbCurrent");
              QVERIFY(keep && !keep->isVisible());
              PressOk(d);
          });
    ModalDriver driver({ editor, compare });
    RunViewMenu(view, index, QStringLiteral("Edit..."));
    QTRY_VERIFY(driver.finished());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    typing::ProcessEvents();
}

/// One edit: what it does, the text the file holds before (empty: nothing in particular) and
/// after, whether it marks the tree besides the file, and the file it is made in.
struct Edit
{
    std::function<void(EditsWorld&)> make;
    QString before;
    QString after;
    bool marksTree = true;
    QString fixture = kNodeConfig;
};

std::map<QString, Edit> Edits()
{
    std::map<QString, Edit> edits;
    edits["port value, Return"] = { [](EditsWorld& w) {
                                       auto* edit = w.node("Walk")->findChild<PortEdit*>();
                                       QVERIFY(edit);
                                       typing::CommitField(edit, "7", typing::Leave::Return);
                                   },
        "speed=\"3\"", "speed=\"7\"" };
    edits["port value, click on the canvas"]
        = { [](EditsWorld& w) {
               auto* edit = w.node("Walk")->findChild<PortEdit*>();
               QVERIFY(edit);
               QtNodes::GraphicsView* view = w.canvas->view();
               typing::CommitField(
                   edit, "7", typing::Leave::FocusOut, view->viewport(), typing::EmptySpot(view));
           },
              "speed=\"3\"", "speed=\"7\"" };
    edits["subtree remapping on the canvas"]
        = { [](EditsWorld& w) {
               PortEdit* pace = nullptr;
               for (PortEdit* edit : w.node("Dock")->findChildren<PortEdit*>()) {
                   if (edit->toPlainText() == "2")
                       pace = edit;
               }
               QVERIFY(pace);
               typing::CommitField(pace, "{slow}", typing::Leave::Return);
           },
              "pace=\"2\"", "pace=\"{slow}\"" };
    edits["_autoremap"]
        = { [](EditsWorld& w) {
               auto* box = w.node("Dock")->findChild<QCheckBox*>("embeddedAutoremapCheckbox");
               QVERIFY(box);
               typing::Click(box);
           },
              "station=\"{home}\"", "_autoremap=\"true\"" };
    edits["instance name in the dialog"]
        = { [](EditsWorld& w) {
               EditInDialog(w.node("Walk"), [](GraphicNodeConfig* d) {
                   Retype(d->findChild<QLineEdit*>("lineEditInstanceName"), "go_dock");
               });
           },
              "name=\"first_walk\"", "name=\"go_dock\"" };
    edits["condition script in the dialog"]
        = { [](EditsWorld& w) {
               EditInDialog(w.node("Walk"), [](GraphicNodeConfig* d) {
                   for (QPlainTextEdit* edit : d->findChildren<QPlainTextEdit*>()) {
                       if (edit->toPlainText() == QLatin1String("arrived"))
                           Retype(edit, "at_home");
                   }
               });
           },
              "_successIf=\"arrived\"", "_successIf=\"at_home\"" };
    edits["description in the dialog"]
        = { [](EditsWorld& w) {
               EditInDialog(w.node("Walk"), [](GraphicNodeConfig* d) {
                   Retype(d->findChild<QPlainTextEdit*>("textDescription"), "walks home");
               });
           },
              "name=\"first_walk\"", "_description=\"walks home\"" };
    edits["subtree remapping in the dialog"]
        = { [](EditsWorld& w) {
               EditInDialog(w.node("Dock"), [](GraphicNodeConfig* d) {
                   auto* table = d->findChild<QTableWidget*>("tablePorts");
                   RetypeCell(table, RowOf(table, "pace"), 1, "{fast}");
               });
           },
              "pace=\"2\"", "pace=\"{fast}\"" };
    return edits;
}

/// Edits of what a file holds besides its trees' nodes: they record no canvas undo step.
std::map<QString, Edit> FileEdits()
{
    std::map<QString, Edit> edits;
    edits["port default of a model, from the palette"]
        = { [](EditsWorld& w) {
               EditModelFromPalette(w, "Action", "Grip", [](QDialog* d) {
                   auto* table = d->findChild<QTableWidget*>("tablePorts");
                   RetypeCell(table, RowOf(table, "side"), 2, "down");
               });
           },
              "default=\"right\"", "default=\"down\"", true, "editor/models/arm_main.xml" };
    edits["include path in the include editor"]
        = { [](EditsWorld& w) {
               ProjectWidget* panel = w.mode->projectWidget();
               auto* tree = panel->findChild<QTreeView*>("treeView");
               auto* proxy = qobject_cast<QSortFilterProxyModel*>(tree->model());
               const QModelIndex row = proxy->mapFromSource(panel->fileItem(w.file)->index());
               typing::Click(tree->viewport(), tree->visualRect(row).center());
               IncludeParts parts { ShownIncludeEditor(*panel) };
               QVERIFY(parts.widget);
               typing::Click(parts.add());
               RetypeCell(parts.table(), 0, 0, "lib/tools.xml");
           },
              QString(), "<include path=\"lib/tools.xml\"/>", false };
    return edits;
}

/** Makes the edit and checks that it is in the stored tree at once, with the marks, that Save
    writes it and that the saved file reads back with it. */
void CheckReachesTheFile(EditsWorld& world, const Edit& e)
{
    QVERIFY(world.model());
    QVERIFY2(world.written().contains(e.before), qPrintable(world.written()));
    QVERIFY(!world.written().contains(e.after));
    QVERIFY(!world.fileMarked());

    e.make(world);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(world.written().contains(e.after), qPrintable(world.written()));
    QCOMPARE(world.treeMarked(), e.marksTree);
    QVERIFY(world.fileMarked());

    world.mode->onFileSaveRequested(world.file, false);
    QVERIFY(world.prompts.warnings.empty());
    QVERIFY(!world.fileMarked());
    QVERIFY(!world.treeMarked());
    const QString saved = QString::fromUtf8(ReadWholeFile(world.file));
    QVERIFY2(saved.contains(e.after), qPrintable(saved));
    EditorHarness reopened;
    QVERIFY(reopened.mode->openFile(world.file));
    const QString read = QString::fromUtf8(reopened.mode->saveTreeFileToXML(world.file));
    QVERIFY2(read.contains(e.after), qPrintable(read));
}

} // namespace

class TestEditorEdits : public QObject
{
    Q_OBJECT
private slots:
    void editReachesTheFile_data()
    {
        QTest::addColumn<QString>("edit");
        for (const auto& [name, edit] : Edits())
            QTest::newRow(qPrintable(name)) << name;
    }
    void editReachesTheFile()
    {
        QFETCH(QString, edit);
        const Edit e = Edits().at(edit);
        EditsWorld world;
        QVERIFY(world.model());
        const int steps = world.model()->undoStack().count();
        CheckReachesTheFile(world, e);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(world.model()->undoStack().count(), steps + 1);

        world.model()->undoStack().undo();
        typing::ProcessEvents();
        QVERIFY2(world.written().contains(e.before), qPrintable(world.written()));
        QVERIFY(!world.written().contains(e.after));
        QVERIFY(world.fileMarked());
        world.mode->onFileSaveRequested(world.file, false);
        const QString undone = QString::fromUtf8(ReadWholeFile(world.file));
        QVERIFY2(undone.contains(e.before) && !undone.contains(e.after), qPrintable(undone));
    }

    void fileEditReachesTheFile_data()
    {
        QTest::addColumn<QString>("edit");
        for (const auto& [name, edit] : FileEdits())
            QTest::newRow(qPrintable(name)) << name;
    }
    void fileEditReachesTheFile()
    {
        QFETCH(QString, edit);
        const Edit e = FileEdits().at(edit);
        EditsWorld world(e.fixture);
        QVERIFY(world.model());
        const int steps = world.model()->undoStack().count();
        CheckReachesTheFile(world, e);
        if (QTest::currentTestFailed())
            return;
        // Neither the model editor nor the include editor records a canvas undo step.
        QCOMPARE(world.model()->undoStack().count(), steps);
    }
};

std::unique_ptr<QObject> MakeEditorEditsTest()
{
    return std::make_unique<TestEditorEdits>();
}

#include "test_editor_edits.moc"
