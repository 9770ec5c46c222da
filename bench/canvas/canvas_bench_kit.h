#pragma once

#include "canvas/graphics_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QGraphicsScene;
class QGraphicsView;

namespace canvasbench {

/** A generation-4 file of one tree of about `nodeCount` nodes: controls of four children, a
 *  decorator now and then, leaves with and without ports. Deterministic. */
QString GeneratedTreeXml(int nodeCount);

/** Wall time of `work` in milliseconds. */
double TimeMs(const std::function<void()>& work);

/** Heap in use by this process, in bytes. */
std::size_t HeapInUse();

/** Paints a shown widget now, as the first frame a user would see. */
void PaintNow(QWidget* widget);

/// The two hubs and a window holding a store with one generated tree.
class CanvasHost
{
public:
    explicit CanvasHost(int nodeCount, ModeFlags flags);
    ~CanvasHost();

    /** Builds the canvas of the tree, fits it into a 1600 x 1000 view and paints it once. */
    GraphicsWidget* open();
    /** Deletes the canvas. */
    void close();

    GraphicsWidget* canvas() const { return _canvas.get(); }
    ViewController& views() { return _views; }
    int nodeCount() const { return _nodeCount; }

private:
    QWidget _window;
    DataController _data { &_window };
    ViewController _views { &_data, &_window };
    TreeID _tree;
    int _nodeCount = 0;
    std::unique_ptr<GraphicsWidget> _canvas;
};

/// The floor: the same number of proxy widgets, each holding a plain widget with the child
/// widgets of a node widget of the same tree, laid out on a grid and painted once.
class ProxyFloor
{
public:
    explicit ProxyFloor(int nodeCount);
    ~ProxyFloor();
    void open();
    void close();

private:
    int _nodeCount;
    std::unique_ptr<QGraphicsScene> _scene;
    std::unique_ptr<QGraphicsView> _view;
};

/** Applies the built-in dark theme as the program does at start. */
void ApplyDarkTheme();

} // namespace canvasbench
