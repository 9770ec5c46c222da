// Every edit a user makes on a node of the canvas or in a dialog of the canvas reaches the stored
// tree and the file the moment it is committed: the marks appear, Save writes it, the file reads
// back with it, and undo brings the old value back into the file as well.
#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "editor_world.h"
#include "fixtures.h"
#include "modal_driver.h"
#include "typing.h"
#include "view_controller.h"
#include "widgets/graphic_node_config.h"
#include "widgets/node_widget.h"
#include "widgets/port_edit.h"
#include "widgets/project_widget.h"
#include "widgets/split_widget.h"

#include <QtNodes/internal/graphics_view.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItem>
#include <QTableWidget>
#include <QTest>
#include <QUndoStack>

#include <functional>
#include <map>

namespace {

using Model = QtNodes::BehaviorTreeInstanceGraphModel;

/// The editor showing the "Main" tree of a copy of the node-configuration fixture.
struct EditsWorld : EditorHarness
{
    EditsWorld()
    {
        file
            = copyData(QStringLiteral("editor/node_config.xml"), QStringLiteral("node_config.xml"));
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

/// One edit: what it does, the text the file holds before and after, whether it has a canvas
/// undo step.
struct Edit
{
    std::function<void(EditsWorld&)> make;
    QString before;
    QString after;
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
                   QVERIFY(table);
                   for (int row = 0; row < table->rowCount(); ++row) {
                       if (table->item(row, 0)->text() != QLatin1String("pace"))
                           continue;
                       QWidget* viewport = table->viewport();
                       const QPoint cell = table->visualItemRect(table->item(row, 1)).center();
                       typing::Click(viewport, cell);
                       QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, cell);
                       typing::ProcessEvents();
                       QWidget* editor = QApplication::focusWidget();
                       QVERIFY(qobject_cast<QLineEdit*>(editor));
                       typing::ClearField(editor);
                       typing::TypeText(editor, "{fast}");
                       QTest::keyClick(editor, Qt::Key_Return);
                       typing::ProcessEvents();
                   }
               });
           },
              "pace=\"2\"", "pace=\"{fast}\"" };
    return edits;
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
        QVERIFY2(world.written().contains(e.before), qPrintable(world.written()));
        QVERIFY(!world.written().contains(e.after));
        QVERIFY(!world.fileMarked());
        const int steps = world.model()->undoStack().count();

        e.make(world);
        if (QTest::currentTestFailed())
            return;
        // In the stored tree and marked the moment it is committed, with one undo step.
        QVERIFY2(world.written().contains(e.after), qPrintable(world.written()));
        QVERIFY(world.treeMarked());
        QVERIFY(world.fileMarked());
        QCOMPARE(world.model()->undoStack().count(), steps + 1);

        world.mode->onFileSaveRequested(world.file, false);
        QVERIFY(world.prompts.warnings.empty());
        QVERIFY(!world.fileMarked());
        const QString saved = QString::fromUtf8(ReadWholeFile(world.file));
        QVERIFY2(saved.contains(e.after), qPrintable(saved));
        {
            EditorHarness reopened;
            QVERIFY(reopened.mode->openFile(world.file));
            const QString read = QString::fromUtf8(reopened.mode->saveTreeFileToXML(world.file));
            QVERIFY2(read.contains(e.after), qPrintable(read));
        }

        world.model()->undoStack().undo();
        typing::ProcessEvents();
        QVERIFY2(world.written().contains(e.before), qPrintable(world.written()));
        QVERIFY(!world.written().contains(e.after));
        QVERIFY(world.fileMarked());
        world.mode->onFileSaveRequested(world.file, false);
        const QString undone = QString::fromUtf8(ReadWholeFile(world.file));
        QVERIFY2(undone.contains(e.before) && !undone.contains(e.after), qPrintable(undone));
    }
};

std::unique_ptr<QObject> MakeEditorEditsTest()
{
    return std::make_unique<TestEditorEdits>();
}

#include "test_editor_edits.moc"
