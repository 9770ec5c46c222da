#pragma once

#include "canvas/view_controller.h"
#include "sapla_types.h"

#include <sapla2/base.h>
#include <sapla2/tree.h>

#include <QtNodes/internal/definitions.h>

#include <QObject>
#include <QPointer>

class GraphicsHookPrompt;
class MonitorMode;
class QGraphicsProxyWidget;

/// The monitor's styling of one shown tree: a node that is idle again keeps a dashed boundary
/// in the colour of its last result. It also owns the breakpoint prompt of the tree's canvas and
/// keeps it beside the node at which the executor waits.
class TreeMonitorBusiness : public QObject, public TreeModelBusiness
{
    Q_OBJECT

public:
    TreeMonitorBusiness(TreeID treeId, MonitorMode& monitor, ViewController& viewController);
    ~TreeMonitorBusiness() override;

    void updateNodeStyle(
        QtNodes::NodeId nodeId, sapla::UID uid, QtNodes::NodeStyle& style) override;

    const TreeID& treeId() const { return _tree_id; }
    /** The breakpoint prompt in the canvas scene; null once the canvas has gone. */
    GraphicsHookPrompt* hookPrompt() const;

public slots:
    void onNodeAdded(TreeID treeId, QtNodes::NodeId nodeId, sapla::NodeInstance::Ptr instance);
    void onNodePositionUpdated(
        TreeID treeId, QtNodes::NodeId nodeId, sapla::NodeInstance::Ptr instance);
    void onNodeDeleted(TreeID treeId, sapla::UID uid);
    void onBreakpointRemove(sapla::UID uid);
    void onHookPromptRequested(sapla::UID uid);

private:
    bool promptShows(sapla::UID uid) const;
    void answer(BT::NodeStatus status);
    void onLayoutChanged(QtNodes::PortLayout layout);

    TreeID _tree_id;
    MonitorMode* _monitor = nullptr;
    // The view hub and the scene may go first when the main window is torn down.
    QPointer<ViewController> _view_controller;
    QPointer<GraphicsHookPrompt> _hook_prompt;
    QPointer<QGraphicsProxyWidget> _hook_proxy;
};
