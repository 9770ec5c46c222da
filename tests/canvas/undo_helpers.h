#pragma once

#include "canvas_fixture.h"

#include <QJsonDocument>
#include <QPointF>
#include <QString>
#include <QStringList>

/** The node's scene position. */
inline QPointF Pos(BehaviorTreeInstanceGraphModel* model, NodeId id)
{
    return model->nodeData(id, NodeRole::Position).toPointF();
}

/** Lets the move write-back and the widgets' queued refreshes run. */
void Settle();

/** The stored tree, node by node in stored order: uid, name, model, port values, attributes and
    children, so that two dumps are equal exactly when the stored trees are. */
QString StoredDump(const sapla::TreeInstance::Ptr& tree);

/** The whole canvas as its snapshot text. */
QString CanvasState(BehaviorTreeInstanceGraphModel* model);

/** The texts of the model's undo steps, oldest first. */
QStringList StepTexts(BehaviorTreeInstanceGraphModel* model);

/** Drags a node with the mouse by `delta` (scene units), grabbing it by its frame edge. */
void DragNode(GraphicsWidget* canvas, NodeId id, QPointF delta);

/** The library's SubTree model of that name, added as the editor adds one for each tree. */
sapla::NodeModel::Ptr SubtreeModel(BehaviorTreeInstanceGraphModel* model, const std::string& name);
