#pragma once

// Canvas operations that the tab area and the view hub call but that the canvas does not offer
// in every build of it (the subtree refresh queue, node-menu edits). Each call forwards to the
// canvas when it has the operation and otherwise does nothing but log that once.

#include "sapla_types.h"

#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QtNodes/internal/definitions.h>

#include <QDebug>
#include <QObject>
#include <QString>

#include <string>
#include <vector>

namespace sapla::canvas_calls {

inline void Missing(const char* operation)
{
    static QStringList reported;
    if (reported.contains(QLatin1String(operation)))
        return;
    reported.append(QLatin1String(operation));
    qWarning() << "The canvas does not offer" << operation << "yet";
}

template <typename Canvas> void AddSubtreeToUpdate(Canvas* canvas, const TreeID& treeId)
{
    if constexpr (requires { canvas->addSubtreeToUpdate(treeId); })
        canvas->addSubtreeToUpdate(treeId);
    else
        Missing("addSubtreeToUpdate");
}

template <typename Canvas> void UpdateSubtrees(Canvas* canvas)
{
    if constexpr (requires { canvas->updateSubtrees(); })
        canvas->updateSubtrees();
}

template <typename Model>
void ReplaceNodeWithSubtree(Model* model, QtNodes::NodeId rootNode, const QString& subtreeName)
{
    if constexpr (requires { model->replaceNodeWithSubtree(rootNode, subtreeName); })
        model->replaceNodeWithSubtree(rootNode, subtreeName);
    else
        Missing("replaceNodeWithSubtree");
}

template <typename Model> void OnNodeInstanceUpdated(Model* model, QtNodes::NodeId nodeId)
{
    if constexpr (requires { model->onNodeInstanceUpdated(nodeId); })
        model->onNodeInstanceUpdated(nodeId);
    else
        Missing("onNodeInstanceUpdated");
}

/** Relays the canvas's createSubtreeRequested, once the canvas has it. */
template <typename Canvas, typename Receiver, typename Handler>
void ConnectCreateSubtree(Canvas* canvas, Receiver* receiver, Handler handler)
{
    if constexpr (requires { &Canvas::createSubtreeRequested; })
        QObject::connect(canvas, &Canvas::createSubtreeRequested, receiver, handler);
}

} // namespace sapla::canvas_calls
