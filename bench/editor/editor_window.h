#pragma once
// The editor mode with its panel beside the tab area, in a shown window: what a user of the
// editor has in front of them, for the benches that time the editor's own work.
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"

#include <sapla2/xml_parsing.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QWidget>

#include <memory>

struct EditorWindow
{
    EditorWindow()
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
        window->resize(1200, 700);
        window->show();
        QCoreApplication::processEvents();
    }
    ~EditorWindow()
    {
        view->clear();
        delete mode;
        window.reset();
    }
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    std::unique_ptr<QWidget> window;
    DataController* data = nullptr;
    ViewController* view = nullptr;
    EditorMode* mode = nullptr;
};
