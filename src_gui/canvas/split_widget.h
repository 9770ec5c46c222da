#pragma once

#include "sapla_types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <set>

class GraphicsWidget;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class SplitTabWidget;

namespace Ui {
class toolWidget;
class viewOverlayWidget;
} // namespace Ui

/// The central area that shows the opened trees, one canvas per tab, in one pane or in two
/// panes side by side. It decides where a tab goes, how it is titled and marked, when it
/// closes, and how the panes split and merge. The tools strip (undo, redo, split or merge) and
/// the overlay strip (reset zoom and the buttons of modes) exist once and sit on the current
/// pane.
class SplitWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool duplicatesAllowed READ duplicatesAllowed WRITE setDuplicatesAllowed NOTIFY
            duplicatesAllowedChanged)

public:
    explicit SplitWidget(QWidget* parent = nullptr);
    ~SplitWidget() override;

    bool duplicatesAllowed() const { return _duplicates_allowed; }
    void setDuplicatesAllowed(bool allow);

    /** Closes every tab of every pane without asking. */
    void clear();
    /** The current pane. */
    SplitTabWidget* mainTabWidget() const { return _tab_widget_current; }
    /** Every pane, in creation order. */
    const QList<SplitTabWidget*>& tabWidgets() const { return _tab_widgets; }
    /** The current pane's current tab when it is a canvas, else null. */
    GraphicsWidget* currentView() const;
    void setMainTabWidget(SplitTabWidget* tabWidget);
    QList<QWidget*> allWidgets() const;
    QList<TreeID> widgetsWithModel(const QString& editedModelName, QStringList* invalidWidgets);
    /** The canvases holding a node with that uid: current pane first, its current tab first. */
    QList<GraphicsWidget*> widgetsWithUID(unsigned uid);
    /** Per pane, the first canvas of the tree: the current pane's first. */
    QList<GraphicsWidget*> widgetsWithTreeId(TreeID treeId);
    void onTabsChanged();
    void onTreeRemoved(TreeID treeId);
    void onTreeMoved(const TreeID& oldId, const TreeID& newId);
    void onTreeRenamed(
        const QString& oldName, const QString& newName, std::set<QString> exceptionFiles);
    void onTreeLoaded(TreeID treeId);
    void onFileLoaded(const QString& filepath, QStringList treeNames);
    void onProjectLoaded(QStringList fileNames);
    /** Marks the first tab of the tree in each pane: a red circle while it is invalid. */
    void setTreeValidation(TreeID treeId, bool valid);
    /** Makes an existing tab of the tree current; false when there is none to focus. */
    bool showTree(TreeID treeId);
    /** Loads a new canvas and adds it to the current pane as its current tab. */
    void addTreeToMain(GraphicsWidget* graphicsWidget, TreeID treeId);
    /** Calls `functor` for every canvas: panes in order, tabs in order. */
    void forEachGraphicWidget(const std::function<void(GraphicsWidget*)>& functor);
    /** Puts a mode's button on the overlay strip, left of the buttons already there. */
    void addButtonToOverlay(QToolButton* button);

    /** The strips, for the main window's styling and for inspection. */
    QWidget* toolsWidget() const { return _tools_widget; }
    QWidget* viewOverlayWidget() const { return _view_overlay_widget; }
    QToolButton* undoButton() const;
    QToolButton* redoButton() const;
    QToolButton* splitButton() const;
    QToolButton* zoomButton() const;

signals:
    void treeShowRequested(TreeID treeID);
    void treeClosed(TreeID treeID);
    void resetZoomRequested();
    void duplicatesAllowedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    SplitTabWidget* createTabWidget();
    std::map<SplitTabWidget*, int> findTabIndex(TreeID treeId);
    int findTabIndex(SplitTabWidget* tab, TreeID treeId);
    int addTab(SplitTabWidget* tab, int index, QWidget* widget, const QString& text,
        bool overwriteDupliate);
    void onTabClosed(SplitTabWidget* tab, int tabIndex, bool forceCloseTabs);
    QList<TreeID> widgetsWithModel(
        SplitTabWidget* tab, const QString& editedModelName, QStringList* invalidWidgets);
    QList<GraphicsWidget*> widgetsWithUID(SplitTabWidget* tab, unsigned uid);
    GraphicsWidget* widgetWithTreeId(SplitTabWidget* tab, TreeID treeId);

private slots:
    void onCurrentChanged();
    void onCustomMenu(SplitTabWidget* tabWidget, const QPoint& pos);
    void onMergeRequested(SplitTabWidget* tabWidget);
    void onSplitRequested(SplitTabWidget* tabWidget, int mode, int tabIndex);

private:
    /** Every canvas of one pane with its tab index, in tab order. */
    QList<std::pair<int, GraphicsWidget*>> canvases(SplitTabWidget* tab) const;
    /** The panes: the current one first, then the others in order. */
    QList<SplitTabWidget*> panesCurrentFirst() const;
    void closeTabs(SplitTabWidget* tab, int keepIndex, bool force);
    void setSplitButton(bool split);

    Ui::toolWidget* _tools_widget_ui = nullptr;
    Ui::viewOverlayWidget* _view_overlay_widget_ui = nullptr;
    QWidget* _tools_widget = nullptr;
    QWidget* _view_overlay_widget = nullptr;
    SplitTabWidget* _tab_widget_current = nullptr;
    QList<SplitTabWidget*> _tab_widgets;
    bool _duplicates_allowed = false;
    QVBoxLayout* _main_layout = nullptr;
};

/** The tool tip of a tree's tab: its file path, or the file's base name for an unsaved file. */
QString TreeTabToolTip(const TreeID& treeId);
