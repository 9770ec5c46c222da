#pragma once

#include "definitions.h"

#include <QGraphicsScene>
#include <QPointF>

#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QMenu;
class QUndoStack;

namespace QtNodes {

class AbstractGraphModel;
class AbstractNodeGeometry;
class AbstractNodePainter;
class ConnectionGraphicsObject;
class NodeGraphicsObject;

/** The graphics scene that mirrors one graph model with node and connection items. */
class BasicGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    BasicGraphicsScene(AbstractGraphModel& graphModel, QObject* parent = nullptr);
    BasicGraphicsScene(const BasicGraphicsScene&) = delete;
    BasicGraphicsScene& operator=(const BasicGraphicsScene&) = delete;
    ~BasicGraphicsScene() override;

    AbstractGraphModel& graphModel() { return _graphModel; }
    const AbstractGraphModel& graphModel() const { return _graphModel; }
    AbstractNodeGeometry& nodeGeometry() { return *_nodeGeometry; }
    AbstractNodePainter& nodePainter() { return *_nodePainter; }
    /** Takes ownership of `newPainter`; the old painter is deleted. */
    void setNodePainter(std::unique_ptr<AbstractNodePainter> newPainter);
    QUndoStack& undoStack() { return *_undoStack; }
    Qt::Orientation orientation() const { return _orientation; }

    /** Replaces any draft by a new one for the half-defined id; it grabs the mouse. */
    const std::unique_ptr<ConnectionGraphicsObject>& makeDraftConnection(
        ConnectionId incompleteConnectionId);
    /** Ends the draft; unless `connected`, first asks for a node at its loose end. */
    void resetDraftConnection(bool connected);
    /** The connection being drawn, or null. */
    ConnectionGraphicsObject* draftConnection() const { return _draftConnection.get(); }

    /** Deletes every node of the model; items go through the model's signals. */
    void clearScene();

    NodeGraphicsObject* nodeGraphicsObject(NodeId nodeId) const;
    ConnectionGraphicsObject* connectionGraphicsObject(ConnectionId connectionId) const;
    /** Whether any complete connection has an item (the draft not counted). */
    bool hasConnectionItems() const { return !_connectionGraphicsObjects.empty(); }

    /** Selects the node's item, alone unless `keepCurrentSelection`. */
    void selectNode(NodeId nodeId, bool keepCurrentSelection);
    std::vector<NodeId> selectedNodes() const;
    std::set<ConnectionId> selectedConnections() const;

    /** Switches the geometry to the orientation's layout; repaints nothing. */
    void setOrientation(Qt::Orientation orientation);

    /** Builds, before the next frame, the widgets of the nodes that a shown view shows at a
     *  readable scale and whose widgets the model has not built yet. */
    void scheduleWidgetBuild();
    /** Builds those widgets now (not while held). */
    void buildWidgetsInView();
    /** While held, no widget is built for being in view: a bulk load that lets events through
     *  shows its nodes at places they are about to leave. Releasing schedules a build. */
    void holdWidgetBuilds(bool hold);
    /** While held, the scene keeps no index of its items, as it starts: a load or an arrange
     *  places and moves every item several times. Releasing indexes them once, so that a
     *  repaint of a small area looks only at the items there. */
    void holdItemIndex(bool hold);
    /** Builds every widget not built yet when a picture at `scale` shows widgets. */
    void buildWidgetsForScale(double scale);
    /** Nodes whose widgets are still to be built. */
    std::size_t pendingWidgetCount() const { return _pendingWidgets.size(); }
    /** Called by a node item once it embedded its widget. */
    void widgetEmbedded(NodeId nodeId) { _pendingWidgets.erase(nodeId); }

    /** The context menu of the empty canvas; none in the base. */
    virtual QMenu* createSceneMenu(QPointF scenePos);
    /** Called after the scene menu closed, also when there was none. */
    virtual void cleanupSceneMenu(QMenu* menu);

Q_SIGNALS:
    void nodeMoved(QtNodes::NodeId nodeId, const QPointF& newLocation);
    void nodeClicked(QtNodes::NodeId nodeId);
    void nodeSelected(QtNodes::NodeId nodeId);
    void nodeDoubleClicked(QtNodes::NodeId nodeId);
    void nodeHovered(QtNodes::NodeId nodeId, QPoint screenPos);
    void nodeHoverLeft(QtNodes::NodeId nodeId);
    void connectionHovered(QtNodes::ConnectionId connectionId, QPoint screenPos);
    void connectionHoverLeft(QtNodes::ConnectionId connectionId);
    void nodeContextMenu(QtNodes::NodeId nodeId, QPointF pos);
    void connectionContextMenu(QtNodes::ConnectionId connectionId, QPointF pos);
    void selectionRemoved();
    void connectionRemoved();
    void connectionAdded();
    void nodeInsertRequested(QPointF pos, QtNodes::NodeId outNodeId);

public Q_SLOTS:
    void onConnectionDeleted(QtNodes::ConnectionId connectionId);
    void onConnectionCreated(QtNodes::ConnectionId connectionId);
    void onNodeDeleted(QtNodes::NodeId nodeId);
    void onNodeCreated(QtNodes::NodeId nodeId);
    void onNodePositionUpdated(QtNodes::NodeId nodeId);
    void onNodeUpdated(QtNodes::NodeId nodeId);
    void onNodeClicked(QtNodes::NodeId nodeId);
    void onModelReset();
    void onPortLayoutUpdated(QtNodes::PortLayout layout);
    void onStyleUpdated();
    void onFlagsUpdated(QtNodes::NodeId nodeId);
    void onNodeWidgetBuilt(QtNodes::NodeId nodeId);

private:
    void traverseGraphAndPopulateGraphicsObjects();
    void createNodeItem(NodeId nodeId);
    void createConnectionItem(ConnectionId connectionId);
    void updateAttachedNodes(const ConnectionId& connectionId);
    void updateAllNodes();
    /** Takes the draft out of the scene now and frees it once control is back in the loop. */
    void discardDraft();

    AbstractGraphModel& _graphModel;
    std::unordered_map<NodeId, std::unique_ptr<NodeGraphicsObject>> _nodeGraphicsObjects;
    std::unordered_map<ConnectionId, std::unique_ptr<ConnectionGraphicsObject>>
        _connectionGraphicsObjects;
    std::unique_ptr<ConnectionGraphicsObject> _draftConnection;
    std::unique_ptr<AbstractNodeGeometry> _nodeGeometry;
    std::unique_ptr<AbstractNodePainter> _nodePainter;
    QUndoStack* _undoStack = nullptr;
    Qt::Orientation _orientation = Qt::Horizontal;
    std::unordered_set<NodeId> _pendingWidgets;
    bool _widgetBuildScheduled = false;
    bool _widgetBuildsHeld = false;
};

/** The topmost node item under a scene point, or null. */
NodeGraphicsObject* locateNodeAt(
    QPointF scenePoint, QGraphicsScene& scene, const QTransform& viewTransform);

} // namespace QtNodes
