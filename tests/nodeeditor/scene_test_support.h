/*
 * Creates the model and scene together, so nodes added by a test reach the scene through the
 * model's signals. The view stays null until showView() succeeds, and the mouse helpers need it;
 * item and port lookups do not. Press, move and release all go through mouse(), which maps a scene
 * position to a viewport pixel and delivers the event before it returns.
 */
#pragma once

// Shared set-up of the scene tests: a test model, its scene and a shown view, with
// mouse helpers that work in scene coordinates.
#include "test_graph_model.h"

#include <QtNodes/internal/abstract_node_geometry.h>
#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/connection_graphics_object.h>
#include <QtNodes/internal/graphics_view.h>
#include <QtNodes/internal/node_graphics_object.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QUndoStack>

#include <memory>

struct SceneFixture
{
    // Members are destroyed in reverse order: view, scene, then model. The scene refers to the
    // model, so keep this order.
    TestGraphModel model;
    std::unique_ptr<QtNodes::BasicGraphicsScene> scene
        = std::make_unique<QtNodes::BasicGraphicsScene>(model);
    std::unique_ptr<QtNodes::GraphicsView> view;

    /** Shows the scene in a view with an identity transform and a fixed visible area. */
    [[nodiscard]] bool showView()
    {
        view = std::make_unique<QtNodes::GraphicsView>(scene.get());
        view->resize(1000, 800);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) {
            return false;
        }
        view->resetTransform();
        // The rectangle ends at (800, 600) and its centre is (350, 250), the point centred on
        // below.
        view->setSceneRect(-100, -100, 900, 700);
        view->centerOn(350, 250);
        return true;
    }

    QtNodes::NodeGraphicsObject* item(QtNodes::NodeId nodeId) const
    {
        return scene->nodeGraphicsObject(nodeId);
    }

    QPointF portScenePos(
        QtNodes::NodeId nodeId, QtNodes::PortType side, QtNodes::PortIndex index) const
    {
        // The node must have an item, as it is dereferenced unchecked.
        return scene->nodeGeometry().portScenePosition(
            nodeId, side, index, item(nodeId)->sceneTransform());
    }

    QPointF centre(QtNodes::NodeId nodeId) const
    {
        // Rounded to whole units because mapFromScene() yields whole pixels.
        return item(nodeId)->sceneBoundingRect().center().toPoint();
    }

    void mouse(QEvent::Type type, const QPointF& scenePos, Qt::MouseButton button,
        Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* viewport = view->viewport();
        const QPointF local = view->mapFromScene(scenePos);
        QMouseEvent event(type, local, viewport->mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(viewport, &event);
    }

    void press(const QPointF& scenePos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, scenePos, Qt::LeftButton, Qt::LeftButton, modifiers);
    }

    void moveTo(const QPointF& scenePos)
    {
        // A move has no causing button, only the one held down.
        mouse(QEvent::MouseMove, scenePos, Qt::NoButton, Qt::LeftButton);
    }

    void release(const QPointF& scenePos)
    {
        mouse(QEvent::MouseButtonRelease, scenePos, Qt::LeftButton, Qt::NoButton);
    }

    /** Press, a few moves along the way, release. */
    void drag(const QPointF& from, const QPointF& to, int steps = 4)
    {
        press(from);
        for (int i = 1; i <= steps; ++i) {
            // Dragging from x 0 to 100 in four steps visits 25, 50, 75 and 100.
            moveTo(from + (to - from) * (double(i) / steps));
        }
        release(to);
    }
};
