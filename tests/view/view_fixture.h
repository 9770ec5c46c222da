#pragma once

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/split_tab_widget.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "prompt_recorder.h"
#include "test_paths.h"

#include <sapla2/xml_parsing.h>

#include <QMap>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

/** The path of a fixture file of these tests. */
inline QString ViewFixture(const QString& name)
{
    return QString::fromUtf8(sapla::test::DataDir()) + "/view/" + name;
}

/// A shown window holding the view hub's tab area, over a data hub that answers every question
/// through a prompt recorder.
struct ViewWorld
{
    explicit ViewWorld(ModeFlags flags
        = ModeFlags(CopyPaste | UndoRedo | DropNode | ContextMenuNode | ModifyTreeId))
    {
        sapla::BTFormat = BT::KSTRN_4;
        window = std::make_unique<QWidget>();
        data = std::make_unique<DataController>(window.get());
        data->init();
        view = new ViewController(data.get(), window.get());
        view->setModeFlags(flags);
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(view->graphicViews());
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~ViewWorld()
    {
        // Canvases go before the hubs they point to.
        if (view)
            view->clear();
        delete view;
        data.reset();
        window.reset();
    }

    /** Loads a fixture file and stores each of its trees under (path, name). */
    bool load(const QString& name)
    {
        const QString path = ViewFixture(name);
        const auto document = data->loadTreeFile(path, ModelMerge::Force);
        if (!document || !document->treesRead)
            return false;
        data->insertTrees(*document, [&path](const QString& tree) {
            return TreeID { path, tree };
        });
        return true;
    }

    static TreeID id(const QString& file, const QString& tree)
    {
        return { ViewFixture(file), tree };
    }

    SplitWidget* area() const { return view->splitWidget(); }
    SplitTabWidget* mainPane() const { return area()->mainTabWidget(); }
    GraphicsWidget* current() const { return area()->currentView(); }
    QStringList titles(SplitTabWidget* pane) const
    {
        QStringList texts;
        for (int i = 0; i < pane->count(); ++i)
            texts.append(pane->tabText(i));
        return texts;
    }
    /** The canvas of the tree in the given pane (or the current one), or null. */
    GraphicsWidget* canvasOf(const TreeID& treeId) const
    {
        const auto canvases = area()->widgetsWithTreeId(treeId);
        return canvases.isEmpty() ? nullptr : canvases.first();
    }

    PromptRecorder prompts;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<DataController> data;
    ViewController* view = nullptr; // child of the window, deleted first by the fixture
};
