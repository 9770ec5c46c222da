#pragma once

#include <QString>
#include <QWidget>

#include <set>

class FilterModel;
class NodesTreeModel;
class QFrame;
class QLineEdit;
class QModelIndex;
class QPoint;
class QTreeView;

namespace Ui {
class NodeModelsWidget;
}

/// The node-model palette: the shared model list with a filter line, drags of model rows onto
/// canvases and, once `setupEditConnections` ran, the buttons, context menus and double-clicks
/// that ask the editor for library changes. It never changes the library itself.
class NodeModelsWidget : public QWidget
{
    Q_OBJECT

public:
    NodeModelsWidget(NodesTreeModel* model, QWidget* parent = nullptr);
    ~NodeModelsWidget() override;

    /** Turns the read-only list into the editor's palette. Call once. */
    void setupEditConnections();
    /** Names listed under "SubTree", sorted, whatever the filter shows. */
    std::set<QString> getExistingSubtrees() const;

signals:
    void createCustomModelRequested(QString type = QString());
    void editModelRequested(QString modelName);
    void viewModelRequested(QString modelName);
    void cloneModelRequested(QString modelName);
    void removeModelRequested(QString modelName);
    void removeSubtreeOrphansRequested();
    void importModelRequested();

private slots:
    void on_leFilter_textChanged(const QString& text);
    void onTreeViewEditRequest(const QModelIndex& index);
    void onCustomMenu(QPoint pos);

protected:
    // The form's parts, for subclasses built outside this library (its form header is private).
    QFrame* editorFrame() const;
    QLineEdit* filterEdit() const;
    QTreeView* treeView() const;

    Ui::NodeModelsWidget* ui = nullptr;
    NodesTreeModel* _model = nullptr;
    FilterModel* _proxy = nullptr;
};
