// The editor answers a double-click on a canvas node with the node configuration dialog and
// writes the answer back into the stored tree, as one undo step.
#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/node_widget.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "editor_world.h"
#include "fixtures.h"
#include "modal_driver.h"
#include "prompt_recorder.h"
#include "widgets/graphic_node_config.h"

#include <sapla2/xml_parsing.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

using QtNodes::ClickedArea;

namespace {

/// The editor with its panel and the tab area, showing the "Main" tree of the fixture.
struct ConfigWorld : EditorHarness
{
    // Both members are set in this order because mainId is built from file: the path of the copied
    // fixture and the tree name together identify the tree.
    ConfigWorld()
    {
        file
            = copyData(QStringLiteral("editor/node_config.xml"), QStringLiteral("node_config.xml"));
        mainId = { file, QStringLiteral("Main") };
    }
    /** Opens the file and shows "Main"; the canvas's graph model. */
    QtNodes::BehaviorTreeInstanceGraphModel* open()
    {
        // Null stands for a file that did not open as well as for a tree without a canvas, so a
        // test has to check the pointer before it uses the model.
        if (!mode->openFile(file))
            return nullptr;
        view->onTreeShowRequested(mainId);
        const auto canvases = view->splitWidget()->widgetsWithTreeId(mainId);
        return canvases.isEmpty() ? nullptr : canvases.first()->graphModel();
    }
    // Looks the tree up in the data hub on every call, so that a test sees the stored state and
    // not the canvas's. The first node with that model name wins; a missing tree counts as a tree
    // without nodes, and null comes back in both cases.
    sapla::NodeInstance::Ptr stored(const std::string& modelName) const
    {
        const sapla::TreeInstance::Ptr tree = data->findTree(mainId, true);
        for (const auto& node : tree ? tree->nodes : std::vector<sapla::NodeInstance::Ptr> {}) {
            if (node->model && node->model->name == modelName)
                return node;
        }
        return nullptr;
    }
    // The text comes from the mode's serialiser and not from the disk, so an edit shows up here
    // without the file being saved.
    QString savedXml() const { return QString::fromUtf8(mode->saveTreeFileToXML(file)); }
    bool fileMarked() const { return mode->projectData().isFileChanged(file); }

    QString file;
    TreeID mainId;
};

// Gives the first match in the order of thisTreeNodeIds(), so the name should occur once in the
// fixture's tree. Without a match it gives InvalidNodeId.
QtNodes::NodeId NodeWithModel(QtNodes::BehaviorTreeInstanceGraphModel* model, const char* name)
{
    for (QtNodes::NodeId id : model->thisTreeNodeIds()) {
        if (model->getNodeInfo(id)->model()->name == name)
            return id;
    }
    return QtNodes::InvalidNodeId;
}

} // namespace

// Every test builds its own ConfigWorld, so edits of one do not reach the next. The exception is
// sapla::BTFormat, a global that a test has to set back itself.
class TestEditorNodeConfig : public QObject
{
    Q_OBJECT
private slots:
    // "Walk" starts with the name "first_walk", the skip condition "blocked" and the success
    // condition "arrived". The test changes the first, clears the second and leaves the third,
    // then follows all of them to the stored tree, the XML and back through undo.
    void acceptedEditReachesTheStoredTreeAndUndoes()
    {
        ConfigWorld world;
        auto* model = world.open();
        QVERIFY(model);
        const QtNodes::NodeId walk = NodeWithModel(model, "Walk");
        QVERIFY(walk != QtNodes::InvalidNodeId);
        // Taken before the dialog opens, so that the single new undo step can be counted against
        // it.
        const int steps = model->undoStack().count();
        QSignalSpy updated(world.view, &ViewController::treeUpdated);

        QString tab;
        QString focused;
        // The driver has to exist before the click that opens the dialog. Its step runs while the
        // dialog is open, and a failed check inside the lambda would leave only the lambda, so tab
        // and focus are copied out and compared later.
        ModalDriver driver({ ModalDriver::on<GraphicNodeConfig>([&](GraphicNodeConfig* d) {
            tab = d->findChild<QTabWidget*>("tabWidget")->currentWidget()->objectName();
            if (auto* edit = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()))
                focused = edit->toPlainText();
            d->findChild<QLineEdit*>("lineEditInstanceName")->setText(QStringLiteral("go_dock"));
            // The condition editors are told apart by their text: the one that holds "blocked"
            // belongs to "_skipIf". Clearing it must remove the attribute altogether, not store an
            // empty one.
            for (QPlainTextEdit* edit : d->findChildren<QPlainTextEdit*>()) {
                if (edit->toPlainText() == QLatin1String("blocked"))
                    edit->clear();
            }
            QTest::mouseClick(
                d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                Qt::LeftButton);
        }) });
        // A double click on the node's "_successIf" row, below its "_skipIf" row.
        QWidget* node = model->getNodeInfo(walk)->widget;
        QLabel* successIf = nullptr;
        // The condition rows share one object name, so the text decides which label is meant.
        for (QLabel* field : node->findChildren<QLabel*>("embeddedConditionsField")) {
            if (field->text() == QLatin1String("arrived"))
                successIf = field;
        }
        QVERIFY(successIf);
        // The mouse events go to the node widget and not to the label, so the label's centre is
        // converted to the node's coordinates.
        const QPoint pos = successIf->mapTo(node, successIf->rect().center());
        for (int i = 0; i < 2; ++i) {
            QTest::mousePress(node, Qt::LeftButton, Qt::NoModifier, pos);
            QTest::mouseRelease(node, Qt::LeftButton, Qt::NoModifier, pos);
        }
        QTRY_VERIFY(driver.finished());
        // The clicked row decides both the tab and the field: "_successIf" must open the
        // pre-condition tab with the cursor in the editor that holds "arrived".
        QCOMPARE(tab, QStringLiteral("tabPre"));
        QCOMPARE(focused, QStringLiteral("arrived"));

        // The write-back may come after the dialog has closed, so the stored tree is read only
        // once the view has announced the update.
        QTRY_VERIFY(updated.count() > 0);
        const sapla::NodeInstance::Ptr stored = world.stored("Walk");
        QVERIFY(stored);
        QCOMPARE(stored->instance_name, std::string("go_dock"));
        QVERIFY(!stored->attributes.contains(sapla::pre_skipIf));
        QCOMPARE(stored->attributes.at(sapla::pre_successIf), std::string("arrived"));
        QVERIFY(world.fileMarked());
        const QString xml = world.savedXml();
        QVERIFY2(xml.contains(QStringLiteral("name=\"go_dock\"")), qPrintable(xml));
        QVERIFY2(!xml.contains(QStringLiteral("_skipIf")), qPrintable(xml));
        // The new name and the cleared condition came from one accepted dialog and must count as
        // one step.
        QCOMPARE(model->undoStack().count(), steps + 1);
        QCOMPARE(model->undoStack().undoText(), QStringLiteral("Edit node"));

        model->undoStack().undo();
        // Undo reaches the stored tree by the same way as the edit, so the first check waits. The
        // node is fetched anew each time instead of using the pointer taken before the undo.
        QTRY_COMPARE(world.stored("Walk")->instance_name, std::string("first_walk"));
        QCOMPARE(world.stored("Walk")->attributes.at(sapla::pre_skipIf), std::string("blocked"));
        QVERIFY(world.savedXml().contains(QStringLiteral("_skipIf=\"blocked\"")));
    }

    void remappingEditReachesTheSavedFile()
    {
        ConfigWorld world;
        auto* model = world.open();
        QVERIFY(model);
        const QtNodes::NodeId dock = NodeWithModel(model, "Dock");
        QVERIFY(dock != QtNodes::InvalidNodeId);
        // The pointer leads to the library's own model, while the ports are copied by value.
        // Comparing the two at the end shows whether the edit has changed the shared model.
        const sapla::NodeModel::Ptr libraryDock = world.data->modelLibrary()->at("Dock");
        const auto libraryPorts = libraryDock->ports;

        QString tab;
        ModalDriver driver({ ModalDriver::on<GraphicNodeConfig>([&](GraphicNodeConfig* d) {
            tab = d->findChild<QTabWidget*>("tabWidget")->currentWidget()->objectName();
            QTableWidget* table = d->findChild<QTableWidget*>("tablePorts");
            for (int row = 0; row < table->rowCount(); ++row) {
                // Port name and value change in the same row, so the saved pace="2" must become
                // speed="{fast}". The "station" row is left alone and must survive as it is.
                if (table->item(row, 0)->text() == QLatin1String("pace")) {
                    table->item(row, 0)->setText(QStringLiteral("speed"));
                    table->item(row, 1)->setText(QStringLiteral("{fast}"));
                }
            }
            QTest::mouseClick(
                d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                Qt::LeftButton);
        }) });
        // Emitting the widget's signal skips the mouse handling; the clicked area alone has to
        // select the remapping tab.
        emit model->getNodeInfo(dock)->widget->configRequested(ClickedArea::kPortRemaps, -1);
        QTRY_VERIFY(driver.finished());
        QCOMPARE(tab, QStringLiteral("tabRemap"));

        // Waits for the text itself; the other ports are then checked in a single snapshot of the
        // XML.
        QTRY_VERIFY(world.savedXml().contains(QStringLiteral("speed=\"{fast}\"")));
        const QString xml = world.savedXml();
        QVERIFY2(xml.contains(QStringLiteral("station=\"{home}\"")), qPrintable(xml));
        QVERIFY2(!xml.contains(QStringLiteral("pace=\"2\"")), qPrintable(xml));
        // The library's model of the subtree is not the node's.
        QCOMPARE(libraryDock->ports, libraryPorts);

        model->undoStack().undo();
        QTRY_VERIFY(world.savedXml().contains(QStringLiteral("pace=\"2\"")));
        QVERIFY(!world.savedXml().contains(QStringLiteral("{fast}")));
    }

    void cancelLeavesTreeAndHistory()
    {
        ConfigWorld world;
        auto* model = world.open();
        QVERIFY(model);
        const QtNodes::NodeId walk = NodeWithModel(model, "Walk");
        const int steps = model->undoStack().count();
        // Counts write-backs of single nodes, which must stay at zero after a cancel.
        QSignalSpy instanceUpdated(world.view, &ViewController::nodeInstanceUpdated);
        ModalDriver driver({ ModalDriver::on<GraphicNodeConfig>([](GraphicNodeConfig* d) {
            // The name is changed before the reject, so that a cancelled dialog that still wrote
            // back would be noticed.
            d->findChild<QLineEdit*>("lineEditInstanceName")->setText(QStringLiteral("other"));
            d->reject();
        }) });
        emit model->getNodeInfo(walk)->widget->configRequested(ClickedArea::kNone, -1);
        QTRY_VERIFY(driver.finished());
        QTest::qWait(150); // longer than a write-back would take
        QCOMPARE(instanceUpdated.count(), 0);
        // The canvas's instance and the stored tree are checked separately, since either could
        // have taken the typed name.
        QCOMPARE(model->getNodeInfo(walk)->instance->instance_name, std::string("first_walk"));
        QCOMPARE(world.stored("Walk")->instance_name, std::string("first_walk"));
        QCOMPARE(model->undoStack().count(), steps);
        QVERIFY(!world.fileMarked());
    }

    void generation3HidesTheConditionTabs_data()
    {
        // The enum travels as an int, and the plain string literals in the rows are stored as
        // QString, which matches the types that QFETCH asks for.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("conditions");
        QTest::newRow("generation 4") << int(BT::KSTRN_4) << "tabPost" << true;
        QTest::newRow("generation 3") << int(BT::KSTRN_3) << "tabDescription" << false;
    }
    void generation3HidesTheConditionTabs()
    {
        QFETCH(int, format);
        QFETCH(QString, tab);
        QFETCH(bool, conditions);
        ConfigWorld world;
        auto* model = world.open();
        QVERIFY(model);
        // The generation the data hub reports when the dialog is built decides.
        sapla::BTFormat = BT::BTFormat(format);
        QString current;
        bool preShown = false;
        ModalDriver driver({ ModalDriver::on<GraphicNodeConfig>([&](GraphicNodeConfig* d) {
            auto* tabs = d->findChild<QTabWidget*>("tabWidget");
            current = tabs->currentWidget()->objectName();
            // Visibility is read for the pre-condition tab although the request names the
            // post-conditions: both tabs depend on the generation, and the opened tab is checked
            // by its name.
            preShown = tabs->isTabVisible(tabs->indexOf(d->findChild<QWidget*>("tabPre")));
            d->reject();
        }) });
        emit model->getNodeInfo(NodeWithModel(model, "Walk"))
            ->widget->configRequested(ClickedArea::kPostConditions, 0);
        QTRY_VERIFY(driver.finished());
        // Set back before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the global changed for the tests that follow.
        sapla::BTFormat = BT::KSTRN_4;
        QCOMPARE(current, tab);
        QCOMPARE(preShown, conditions);
    }

    void hiddenEditorOpensNoDialog()
    {
        ConfigWorld world;
        auto* model = world.open();
        QVERIFY(model);
        world.mode->prepareToHide();
        bool opened = false;
        // If a dialog did open, the step would note it and close it, so the test would fail
        // instead of hanging in a modal loop.
        ModalDriver driver({ ModalDriver::on<GraphicNodeConfig>([&opened](GraphicNodeConfig* d) {
            opened = true;
            d->reject();
        }) });
        emit model->getNodeInfo(NodeWithModel(model, "Walk"))
            ->widget->configRequested(ClickedArea::kNone, -1);
        // The dialog may open later than the signal, so its absence is checked only after the
        // event loop has run for a while.
        QTest::qWait(100);
        QVERIFY(!opened);
    }
};

#include "test_editor_node_config.moc"

// The test class is known only in this source file, so it is handed out as a QObject that the
// caller owns.
std::unique_ptr<QObject> MakeEditorNodeConfigTest()
{
    return std::make_unique<TestEditorNodeConfig>();
}
