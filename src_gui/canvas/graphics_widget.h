#pragma once

#include "canvas/drop_graphics_scene.h"
#include "plugin_host/settings_key.h"
#include "sapla_types.h"

#include <sapla2/base.h>
#include <sapla2/bt_types.h>
#include <sapla2/tree.h>

#include <QtNodes/internal/definitions.h>

#include <QPoint>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ProjectData;
class QAction;
class QCompleter;
class QGraphicsProxyWidget;
class QJsonObject;
class QMimeData;
class ViewController;

namespace QtNodes {
class BasicGraphicsScene;
class BehaviorTreeInstanceGraphModel;
class GraphicsView;
} // namespace QtNodes

namespace Keys {
/// The last exported image file; the export dialog starts there.
inline const sapla::SettingsKey<QString> SaveImagePath { "GraphicsWidget::saveDir", QString() };
} // namespace Keys

/// The canvas of one tree tab: the tree's graph model, its scene and the view on it, with the
/// canvas actions the mode allows, fitting and zooming, and live statuses and styles.
class GraphicsWidget : public QWidget
{
    Q_OBJECT

public:
    struct GraphicsViewState
    {
        QTransform transform;
        QRectF sceneRect;
    };

    GraphicsWidget(ProjectData* instances, ViewController* viewController, QWidget* parent);
    ~GraphicsWidget() override;

    /** Builds the canvas for the stored tree, with write-back and undo off while it loads. */
    void loadFromTree(const TreeID& treeId);
    /** The tree got a new name or moved to another file; the model follows the new key. */
    void onTreeIdModified(TreeID newId);
    /** Zooms onto the node carrying the core uid; nothing when no node has it. */
    void focusOnUID(sapla::UID uid);
    TreeID loadedTree() const;
    QtNodes::BehaviorTreeInstanceGraphModel* graphModel() { return _graphModel; }
    QtNodes::BasicGraphicsScene* scene() { return _scene; }
    QtNodes::GraphicsView* view() { return _view; }
    /** Fits the whole tree into the view. */
    void zoomHome();
    /** Switches between the horizontal and the vertical layout, keeping the tree's order. */
    void setPortsLayout(QtNodes::PortLayout layout);
    QAction* undoAction() const { return _undoAction; }
    QAction* redoAction() const { return _redoAction; }
    /** Arranges the whole tree automatically and fits the view. */
    void reorder(bool saveUndo);
    /** Embeds a foreign widget as a hidden scene item at z 50; the caller places and shows it. */
    QGraphicsProxyWidget* addWidgetToScene(QWidget* widget);
    /** Queues a refresh of the copies of `treeId` shown in place on this canvas. */
    void addSubtreeToUpdate(const TreeID& treeId);
    /** Refreshes every queued tree's copies once and empties the queue. */
    void updateSubtrees();
    /** Puts the nodes, and those of the connections between them, on the clipboard. */
    void copyItems(const std::vector<QtNodes::NodeId>& nodes,
        const std::set<QtNodes::ConnectionId>& connections);
    /** The clipboard data of a copied fragment; the caller owns it. */
    QMimeData* getMimeData(QJsonObject object, QString text);

public slots:
    void onStatusChange(const BT::NodeStatusMap& statusMap);
    void onStyleUpdated();
    void onNodeContextMenu(QtNodes::NodeId nodeId, QPointF pos);
    void onConnectionContextMenu(QtNodes::ConnectionId connectionId, QPointF pos);
    void saveImage();
    void onCopy();
    void onPaste();

signals:
    void createSubtreeRequested(
        QtNodes::NodeId rootNode, std::vector<sapla::NodeInstance::Ptr> subtreeNodes);
    void openSubtreeRequested(TreeID treeId);
    void focusRequested();
    void insertNodePopupRequested(TreeID treeId, QPoint pos, QtNodes::NodeId outNodeId);
    void insertNodeRequested(
        TreeID treeId, QString modelName, QPoint pos, QtNodes::NodeId outNodeId);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createActions(const ModeFlags& flags);
    void createClipboardActions();
    /** Draws the scene into an SVG, PNG or JPG file; the error text, empty on success. */
    QString writeImage(const QString& path);
    void wireScene();
    void fitRect(const QRectF& rect, double scale);
    void pushViewportState();
    void popViewportState();
    void updateZoomRange();
    void onShowCompleter(QCompleter* completer, QRect rect);
    void onInsertNodeRequested(
        TreeID treeId, QString modelName, QPoint pos, QtNodes::NodeId outNodeId);

    QtNodes::BehaviorTreeInstanceGraphModel* _graphModel = nullptr;
    QtNodes::DropGraphicsScene* _scene = nullptr;
    QtNodes::GraphicsView* _view = nullptr;
    QSet<TreeID> _updateSubTrees;
    QAction* _undoAction = nullptr;
    QAction* _redoAction = nullptr;
    QAction* _copyAction = nullptr;
    QAction* _pasteAction = nullptr;
    QAction* _reorderAction = nullptr;
    QAction* _saveImageAction = nullptr;
    std::unordered_map<std::string, std::pair<QUuid, QSizeF>> _pasteOffset;
    std::optional<GraphicsViewState> _savedGraphicsViewState;
};
