#pragma once

#include <QtNodes/internal/basic_graphics_scene.h>

namespace QtNodes {

class BehaviorTreeInstanceGraphModel;

/// The scene of a tree canvas: accepts node models dragged from the palette ("ModelNameID"),
/// offers the view's actions as the menu of the empty canvas, and turns the framework's own
/// edits (moves, deletes, connections drawn or removed) into tree-level undo steps.
class DropGraphicsScene : public BasicGraphicsScene
{
    Q_OBJECT

public:
    DropGraphicsScene(BehaviorTreeInstanceGraphModel& graphModel, QObject* parent = nullptr);

    QMenu* createSceneMenu(QPointF scenePos) override;
    void cleanupSceneMenu(QMenu* menu) override;

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    BehaviorTreeInstanceGraphModel& _behaviorGraphModel;
};

} // namespace QtNodes
