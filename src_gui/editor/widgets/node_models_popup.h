#pragma once

#include "sapla_types.h"
#include "widgets/node_models_widget.h"

#include <QtNodes/internal/definitions.h>

#include <QMenu>
#include <QPoint>
#include <QString>

class NodesTreeModel;
class QKeyEvent;
class QModelIndex;
class QWidgetAction;

/// The searchable list of node models that opens at the pointer when a canvas asks for a new
/// node (a double-click on empty canvas, a connection released on nothing). It is the palette
/// list without its header, menus and drags, hosted in a menu so that it behaves as a pop-up:
/// type to filter, arrows to move, Return or a double-click to pick, Escape to leave.
class NodeModelsPopup : public NodeModelsWidget
{
    Q_OBJECT

public:
    explicit NodeModelsPopup(NodesTreeModel* model, QWidget* parent = nullptr);
    ~NodeModelsPopup() override;

public slots:
    /** Opens at the global `pos` for the canvas of `treeId`; returns when the menu closes. */
    void popup(TreeID treeId, QPoint pos, QtNodes::NodeId outNodeId);

signals:
    void nodeRequested(TreeID treeId, QString modelName, QPoint pos, QtNodes::NodeId outNodeId);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectFirstItem();
    void selectLastItem();
    /** Selects `index` (a model row of the proxy) and moves the keyboard to the list. */
    void selectItem(const QModelIndex& index);
    void focus(const QModelIndex& index);
    void resetView();
    void requestNode(const QString& modelName);
    void onDoubleClicked(const QModelIndex& index);

    QMenu _scene_model_menu;
    QWidgetAction* _scene_model_action = nullptr; // child of the menu
    TreeID _requester_tree;
    QtNodes::NodeId _out_nodeId = QtNodes::InvalidNodeId;
    QPoint _global_pos;
};
