#pragma once

// The canvas operations that the tab area and the view hub call while the canvas and its graph
// model gain them piece by piece (subtree refreshes, re-keying, model edits). Each call forwards
// to the canvas when it offers the operation and does nothing otherwise, so that the hub builds
// against every stage of the canvas. A call whose operation is missing logs that once.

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

template <typename Canvas> void OnTreeIdModified(Canvas* canvas, const TreeID& newId)
{
    if constexpr (requires { canvas->onTreeIdModified(newId); })
        canvas->onTreeIdModified(newId);
    else
        Missing("onTreeIdModified");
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

template <typename Model> bool HasSubTreeExpanded(Model* model, const TreeID& treeId)
{
    if constexpr (requires { model->hasSubTreeExpanded(treeId); })
        return model->hasSubTreeExpanded(treeId);
    else
        return false;
}

template <typename Model>
void RenameSubtreeNodes(Model* model, const std::string& oldName, const std::string& newName)
{
    if constexpr (requires { model->renameSubtreeNodes(oldName, newName); })
        model->renameSubtreeNodes(oldName, newName);
    else
        Missing("renameSubtreeNodes");
}

template <typename Model>
void EditNodesWithModel(Model* model, const QString& modelName, const sapla::NodeModel::Ptr& node)
{
    if constexpr (requires { model->editNodesWithModel(modelName, node); })
        model->editNodesWithModel(modelName, node);
    else
        Missing("editNodesWithModel");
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
