#pragma once
// The editor mode with its panel beside the tab area, in a shown window, over hubs that ask the
// prompt recorder: the common part of the editor-mode fixtures.
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"
#include "fixtures.h"
#include "prompt_recorder.h"

#include <sapla2/tree.h>
#include <sapla2/xml_parsing.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

struct EditorHarness
{
    explicit EditorHarness(QSize size = QSize(1200, 700))
    {
        sapla::BTFormat = BT::KSTRN_4;
        window = std::make_unique<QWidget>();
        data = new DataController(window.get());
        data->init();
        view = new ViewController(data, window.get());
        mode = new EditorMode(data, view, window.get());
        view->setModeFlags(mode->flags());
        auto* layout = new QHBoxLayout(window.get());
        layout->addWidget(mode->leftPanel());
        layout->addWidget(view->graphicViews(), 1);
        mode->init();
        mode->prepareToShow();
        window->resize(size);
        window->show();
    }
    ~EditorHarness()
    {
        view->clear();
        delete mode;
        window.reset();
    }
    EditorHarness(const EditorHarness&) = delete;
    EditorHarness& operator=(const EditorHarness&) = delete;

    /** A writable copy of a test data file (`source` is relative to the data folder) in the
        temporary folder, under the relative path `as`, so that saving may change it. */
    QString copyData(const QString& source, const QString& as)
    {
        const QString target = dir.filePath(as);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        QFile::copy(TestData(source), target);
        QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return target;
    }
    /** Sets the first port value of every node of a stored tree, as a canvas edit would, and
        announces the change when `announce`. */
    void editPorts(const TreeID& id, const std::string& value, bool announce = true)
    {
        sapla::TreeInstance::Ptr tree = data->findTree(id, true);
        QVERIFY(tree);
        for (auto& node : tree->nodes) {
            if (!node->port_values.empty())
                node->port_values[0] = value;
        }
        tree->updateHash();
        if (announce)
            emit view->treeUpdated(id);
    }

    PromptRecorder prompts;
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    DataController* data = nullptr;
    ViewController* view = nullptr;
    EditorMode* mode = nullptr;
};
