/*
 * Runs an area of one or two tab panes and keeps titles, icons and the shared strips in step with
 * the trees on show. Panes report clicks, drags and drops by signals wired in createTabWidget; the
 * handlers here move, close, split or merge, and adding or closing a tab runs onTabsChanged, which
 * rewrites the titles. _tab_widgets holds the live panes and _tab_widget_current the one that
 * carries the strips. Tabs are found by comparing loadedTree(), so a canvas has to be loaded
 * before it is added.
 */
#include "split_widget.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/split_tab_widget.h"
#include "data_prompts.h"
#include "ui_tool_widget.h"
#include "ui_view_overlay_widget.h"

#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString kInvalidTreeIcon = QStringLiteral(":/resources/icons_svg/red_circle.svg");
const QString kSplitIcon = QStringLiteral(":/resources/icons_svg/splitV.svg");
const QString kMergeIcon = QStringLiteral(":/resources/icons_svg/merge.svg");

} // namespace

QString TreeTabToolTip(const TreeID& treeId)
{
    // A path starting with ":" belongs to a file never saved: its name says more than the path.
    if (treeId.filePath.startsWith(QLatin1Char(':')))
        return QFileInfo(treeId.filePath).completeBaseName();
    return treeId.filePath;
}

SplitWidget::SplitWidget(QWidget* parent)
    : QWidget(parent)
{
    _main_layout = new QVBoxLayout(this);
    _main_layout->setObjectName(QStringLiteral("mainLayout"));
    setStyleSheet(QStringLiteral(":focus { border: none; outline: none;}"));

    // Both strips must exist before the first pane does: createTabWidget ends in setMainTabWidget,
    // which places them and, through onCurrentChanged, hides them while no canvas is open.
    _tools_widget = new QWidget();
    _tools_widget_ui = new Ui::toolWidget();
    _tools_widget_ui->setupUi(_tools_widget);
    _tools_widget_ui->buttonSplit->setToolTip(QStringLiteral("Split"));

    _view_overlay_widget = new QWidget();
    _view_overlay_widget_ui = new Ui::viewOverlayWidget();
    _view_overlay_widget_ui->setupUi(_view_overlay_widget);

    // The button emits the current pane's own signals, so a click takes the same route as a
    // request from the pane itself. Mode 0 opens an empty second pane and moves no tab.
    connect(_tools_widget_ui->buttonSplit, &QToolButton::clicked, this, [this] {
        SplitTabWidget* pane = _tab_widget_current;
        if (!pane)
            return;
        if (pane->acceptSplit())
            emit pane->splitRequested(0, pane->currentIndex());
        else
            emit pane->mergeRequested();
    });
    connect(_view_overlay_widget_ui->buttonZoom, &QToolButton::clicked, this,
        &SplitWidget::resetZoomRequested);

    _main_layout->addWidget(createTabWidget());
}

SplitWidget::~SplitWidget()
{
    // Comes first because closing tabs still reaches the strips: when a tab goes, currentChanged
    // can run onCurrentChanged, which hides or shows both widgets.
    clear();
    if (_tab_widget_current)
        _tab_widget_current->setCornerWidget(nullptr, Qt::TopRightCorner);
    // The Ui objects have no parent that would delete them. The strips may be children of a pane
    // by now; deleting a child takes it out of its parent, so the pane does not delete it a second
    // time.
    delete _tools_widget_ui;
    delete _view_overlay_widget_ui;
    delete _tools_widget;
    delete _view_overlay_widget;
}

void SplitWidget::setDuplicatesAllowed(bool allow)
{
    if (_duplicates_allowed == allow)
        return;
    _duplicates_allowed = allow;
    emit duplicatesAllowedChanged();
}

QToolButton* SplitWidget::undoButton() const
{
    return _tools_widget_ui->buttonUndo;
}
QToolButton* SplitWidget::redoButton() const
{
    return _tools_widget_ui->buttonRedo;
}
QToolButton* SplitWidget::splitButton() const
{
    return _tools_widget_ui->buttonSplit;
}
QToolButton* SplitWidget::zoomButton() const
{
    return _view_overlay_widget_ui->buttonZoom;
}

// ---- Panes ----

SplitTabWidget* SplitWidget::createTabWidget()
{
    // The new pane is a child of this widget but not yet in a layout; the caller places it. It is
    // already the current pane when this method returns.
    auto* pane = new SplitTabWidget(this);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 40, 10, 0); // the overlay strip sits below the tab row

    connect(pane->tabBar(), &QTabBar::customContextMenuRequested, this,
        [this, pane](const QPoint& pos) { onCustomMenu(pane, pos); });
    connect(pane, &QTabWidget::tabCloseRequested, this,
        [this, pane](int index) { onTabClosed(pane, index, false); });
    // Any pane's change ends here, but the handler looks only at the current pane, so a change in
    // the other one merely refreshes the strips.
    connect(pane, &QTabWidget::currentChanged, this, &SplitWidget::onCurrentChanged);
    connect(pane, &SplitTabWidget::mergeRequested, this, [this, pane] { onMergeRequested(pane); });
    connect(pane, &SplitTabWidget::splitRequested, this,
        [this, pane](int mode, int tab) { onSplitRequested(pane, mode, tab); });
    connect(pane, &SplitTabWidget::moveTabRequested, this,
        [this, pane](SplitTabWidget* source, int sourceIndex, int index) {
            // The index was taken when the drag began, so it is checked against the tabs the
            // source has now.
            if (!source || sourceIndex < 0 || sourceIndex >= source->count())
                return;
            // Inserting the widget here takes its tab out of the source pane.
            addTab(pane, index, source->widget(sourceIndex), source->tabText(sourceIndex), true);
        });
    connect(pane, &SplitTabWidget::treeShowRequested, this,
        [this](SplitTabWidget* self, TreeID treeId) {
            // The pane that took the drop becomes current before the signal goes out, because
            // addTreeToMain puts a tree into whichever pane is current.
            setMainTabWidget(self);
            emit treeShowRequested(treeId);
        });

    // Listed before it is made current: eventFilter and the focus handler of a canvas ignore panes
    // that are not in this list.
    _tab_widgets.append(pane);
    pane->installEventFilter(this);
    setMainTabWidget(pane);
    return pane;
}

// Moves both strips from the old current pane to the given one. Calling it again for the same pane
// is allowed and simply takes the strips off and puts them back. With null the strips are only
// taken off.
void SplitWidget::setMainTabWidget(SplitTabWidget* tabWidget)
{
    if (_tab_widget_current) {
        _tab_widget_current->setCornerWidget(nullptr, Qt::TopRightCorner);
        if (QLayout* layout = _tab_widget_current->layout()) {
            // Empties the pane's layout so that spacers do not pile up with each switch. Deleting
            // a layout item leaves its widget alive, which is why the overlay strip survives to be
            // placed again.
            while (QLayoutItem* item = layout->takeAt(0)) {
                if (item->widget() && item->widget() != _view_overlay_widget)
                    delete item->widget();
                delete item;
            }
        }
    }
    _tab_widget_current = tabWidget;
    if (tabWidget) {
        if (auto* layout = qobject_cast<QVBoxLayout*>(tabWidget->layout())) {
            layout->addWidget(_view_overlay_widget, 0, Qt::AlignRight);
            // The stretching spacer below takes the remaining height and keeps the strip at the
            // top.
            layout->addItem(
                new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
        }
        tabWidget->setCornerWidget(_tools_widget, Qt::TopRightCorner);
    }
    // Needed even if the tab is the same: removing a corner widget hides it, and this call shows
    // the strips again and binds undo and redo to the canvas now in view.
    onCurrentChanged();
}

QList<SplitTabWidget*> SplitWidget::panesCurrentFirst() const
{
    QList<SplitTabWidget*> panes;
    if (_tab_widget_current)
        panes.append(_tab_widget_current);
    for (SplitTabWidget* pane : _tab_widgets)
        if (pane != _tab_widget_current)
            panes.append(pane);
    return panes;
}

// Tabs that hold some other widget are skipped but still count, so the indices can have gaps:
// canvas, other, canvas gives 0 and 2.
QList<std::pair<int, GraphicsWidget*>> SplitWidget::canvases(SplitTabWidget* tab) const
{
    QList<std::pair<int, GraphicsWidget*>> found;
    for (int i = 0; i < tab->count(); ++i)
        if (auto* canvas = qobject_cast<GraphicsWidget*>(tab->widget(i)))
            found.append({ i, canvas });
    return found;
}

// Points the strips at the canvas in view, or hides them when the current pane is empty or shows
// something else. The canvas's subtrees and search are refreshed here too, since it may have been
// out of sight for a while.
void SplitWidget::onCurrentChanged()
{
    GraphicsWidget* canvas = currentView();
    if (!canvas) {
        _tools_widget->hide();
        _view_overlay_widget->hide();
        return;
    }
    canvas->updateSubtrees();
    canvas->graphModel()->updateSearch();

    // The previous default action is removed first; otherwise the button would keep the actions of
    // canvases shown earlier. A canvas without such an action gets no button.
    const auto bind = [](QToolButton* button, QAction* action) {
        if (QAction* previous = button->defaultAction()) {
            button->removeAction(previous);
            button->setDefaultAction(nullptr);
        }
        if (action)
            button->setDefaultAction(action);
        button->setVisible(action != nullptr);
    };
    bind(_tools_widget_ui->buttonUndo, canvas->undoAction());
    bind(_tools_widget_ui->buttonRedo, canvas->redoAction());
    _tools_widget->show();
    _view_overlay_widget->show();
}

// A left press on a pane makes it current. The event is not consumed, so the pane still handles
// the press itself.
bool SplitWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* pane = qobject_cast<SplitTabWidget*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (pane && _tab_widgets.contains(pane) && mouse->button() == Qt::LeftButton) {
            setMainTabWidget(pane);
            pane->setFocus(Qt::MouseFocusReason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Lookups ----

GraphicsWidget* SplitWidget::currentView() const
{
    return _tab_widget_current ? qobject_cast<GraphicsWidget*>(_tab_widget_current->currentWidget())
                               : nullptr;
}

QList<QWidget*> SplitWidget::allWidgets() const
{
    QList<QWidget*> widgets;
    for (SplitTabWidget* pane : _tab_widgets)
        for (int i = 0; i < pane->count(); ++i)
            widgets.append(pane->widget(i));
    return widgets;
}

// Returns the first matching canvas in tab order, or -1. A later tab of the same tree in this pane
// is not reported.
int SplitWidget::findTabIndex(SplitTabWidget* tab, TreeID treeId)
{
    for (const auto& [index, canvas] : canvases(tab))
        if (canvas->loadedTree() == treeId)
            return index;
    return -1;
}

// Panes without the tree are left out. The map is ordered by pane address, so callers cannot rely
// on creation order or on the current pane coming first.
std::map<SplitTabWidget*, int> SplitWidget::findTabIndex(TreeID treeId)
{
    std::map<SplitTabWidget*, int> found;
    for (SplitTabWidget* pane : _tab_widgets)
        if (const int index = findTabIndex(pane, treeId); index >= 0)
            found[pane] = index;
    return found;
}

GraphicsWidget* SplitWidget::widgetWithTreeId(SplitTabWidget* tab, TreeID treeId)
{
    const int index = findTabIndex(tab, treeId);
    return index >= 0 ? qobject_cast<GraphicsWidget*>(tab->widget(index)) : nullptr;
}

QList<GraphicsWidget*> SplitWidget::widgetsWithTreeId(TreeID treeId)
{
    QList<GraphicsWidget*> found;
    for (SplitTabWidget* pane : panesCurrentFirst())
        if (GraphicsWidget* canvas = widgetWithTreeId(pane, treeId))
            found.append(canvas);
    return found;
}

// Puts the canvas in view at the head and the rest in tab order. With three canvases and tab 1
// current, they are tried as 1, 0, 2.
QList<GraphicsWidget*> SplitWidget::widgetsWithUID(SplitTabWidget* tab, unsigned uid)
{
    QList<GraphicsWidget*> ordered;
    if (auto* current = qobject_cast<GraphicsWidget*>(tab->currentWidget()))
        ordered.append(current);
    for (const auto& [index, canvas] : canvases(tab))
        if (index != tab->currentIndex())
            ordered.append(canvas);

    QList<GraphicsWidget*> found;
    for (GraphicsWidget* canvas : ordered)
        if (canvas->graphModel()->nodeIdWithUID(uid).has_value())
            found.append(canvas);
    return found;
}

QList<GraphicsWidget*> SplitWidget::widgetsWithUID(unsigned uid)
{
    QList<GraphicsWidget*> found;
    for (SplitTabWidget* pane : panesCurrentFirst())
        found.append(widgetsWithUID(pane, uid));
    return found;
}

// Appends to invalidWidgets without clearing it, which lets the overload below collect over all
// panes. The list may be null when the caller does not need the names. A tree open in both panes
// is returned twice.
QList<TreeID> SplitWidget::widgetsWithModel(
    SplitTabWidget* tab, const QString& editedModelName, QStringList* invalidWidgets)
{
    QList<TreeID> found;
    for (const auto& [index, canvas] : canvases(tab)) {
        auto* model = canvas->graphModel();
        if (!model->hasNodesWithModel(editedModelName))
            continue;
        found.append(canvas->loadedTree());
        if (invalidWidgets && !model->isTreeStateValid())
            invalidWidgets->append(canvas->loadedTree().toShortName());
    }
    return found;
}

QList<TreeID> SplitWidget::widgetsWithModel(
    const QString& editedModelName, QStringList* invalidWidgets)
{
    QList<TreeID> found;
    for (SplitTabWidget* pane : _tab_widgets)
        found.append(widgetsWithModel(pane, editedModelName, invalidWidgets));
    return found;
}

// A canvas destroyed by an earlier call of the functor turns its QPointer null and is skipped.
// Canvases added meanwhile are not visited.
void SplitWidget::forEachGraphicWidget(const std::function<void(GraphicsWidget*)>& functor)
{
    // Collected first: the functor may close or reload tabs.
    QList<QPointer<GraphicsWidget>> all;
    for (SplitTabWidget* pane : _tab_widgets)
        for (const auto& entry : canvases(pane))
            all.append(entry.second);
    for (const auto& canvas : all)
        if (canvas)
            functor(canvas);
}

// ---- Tabs ----

int SplitWidget::addTab(
    SplitTabWidget* tab, int index, QWidget* widget, const QString& text, bool overwriteDupliate)
{
    int duplicate = -1;
    if (_duplicates_allowed) {
        for (int i = 0; i < tab->count() && duplicate < 0; ++i)
            if (tab->tabText(i) == text)
                duplicate = i;
    }
    if (duplicate >= 0) {
        const int countBefore = tab->count();
        tab->insertTab(index, widget, text);
        // The insertion may have shifted the old tab. With the duplicate at 1, inserting at 0
        // moves it to 2, so 2 is removed; appending with -1 leaves it at 1. When the newcomer has
        // to go, it sits at index, or at the old count if it was appended.
        const int removeAt = overwriteDupliate
            ? ((index != -1 && index <= duplicate) ? duplicate + 1 : duplicate)
            : (index == -1 ? countBefore : index);
        QWidget* removed = tab->widget(removeAt);
        tab->removeTab(removeAt);
        // removeTab only takes the page out of the pane, so the widget must be deleted as well.
        // Doing it later lets code still running inside that widget finish.
        if (removed)
            removed->deleteLater();
    } else {
        tab->insertTab(index, widget, text);
    }
    // Runs before the index is worked out, and may replace the title just given with one that
    // names the file too.
    onTabsChanged();

    int result = index == -1 ? tab->count() - 1 : index;
    if (auto* canvas = qobject_cast<GraphicsWidget*>(widget)) {
        const TreeID treeId = canvas->loadedTree();
        result = findTabIndex(tab, treeId);
        if (result >= 0)
            tab->setTabToolTip(result, TreeTabToolTip(treeId));
        setTreeValidation(treeId, canvas->graphModel()->isTreeStateValid());
    }
    return result;
}

// The tree is loaded first because addTab reads loadedTree() for the tool tip, the validity icon
// and the index it returns.
void SplitWidget::addTreeToMain(GraphicsWidget* graphicsWidget, TreeID treeId)
{
    graphicsWidget->loadFromTree(treeId);
    SplitTabWidget* pane = _tab_widget_current;
    const int index = addTab(pane, -1, graphicsWidget, treeId.treeName, true);
    pane->setCurrentIndex(index);

    // The pane is searched for when the signal arrives, not remembered here, since the tab may
    // have moved to another pane by then. The walk is needed because a page's direct parent is the
    // tab widget's inner stack.
    connect(graphicsWidget, &GraphicsWidget::focusRequested, this, [this, graphicsWidget] {
        for (QWidget* w = graphicsWidget->parentWidget(); w; w = w->parentWidget()) {
            auto* pane = qobject_cast<SplitTabWidget*>(w);
            if (pane && _tab_widgets.contains(pane)) {
                setMainTabWidget(pane);
                return;
            }
        }
    });
}

// Closes one tab and deletes its widget. Unless forced, an invalid tree is brought to the front
// and the user is asked; any answer but Yes keeps the tab. An index without a widget does nothing.
void SplitWidget::onTabClosed(SplitTabWidget* tab, int tabIndex, bool forceCloseTabs)
{
    QWidget* widget = tab->widget(tabIndex);
    if (!widget)
        return;
    if (auto* canvas = qobject_cast<GraphicsWidget*>(widget)) {
        if (!forceCloseTabs && !canvas->graphModel()->isTreeStateValid()) {
            const int previous = tab->currentIndex();
            tab->setCurrentIndex(tabIndex);
            const auto answer = DataPrompts::current().warning(this,
                QStringLiteral("Closing invalid tree?"),
                QStringLiteral("The tree is in an invalid state.\nIf you close the tab, all the "
                               "changes will be lost. Continue?"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            tab->setCurrentIndex(previous);
            if (answer != QMessageBox::Yes)
                return;
        }
        // Sent while the canvas still exists, because its tree ID is read from it.
        emit treeClosed(canvas->loadedTree());
    }
    // The index is looked up again, since the prompt and the listeners of treeClosed ran in
    // between and may have shifted the tabs.
    tab->removeTab(tab->indexOf(widget));
    delete widget;
    onTabsChanged();
}

// Gives each canvas tab the plain tree name, or adds the file's base name when several open
// canvases share that name. Trees "Main" from x.xml and y.xml become "x/Main" and "y/Main"; once
// one is closed, the other is "Main" again. The same tree open in two panes also counts as two.
void SplitWidget::onTabsChanged()
{
    std::map<QString, int> perName;
    for (SplitTabWidget* pane : _tab_widgets)
        for (const auto& entry : canvases(pane))
            ++perName[entry.second->loadedTree().treeName];

    for (SplitTabWidget* pane : _tab_widgets) {
        for (const auto& [index, canvas] : canvases(pane)) {
            const TreeID treeId = canvas->loadedTree();
            const QString text = perName[treeId.treeName] > 1
                ? QFileInfo(treeId.filePath).completeBaseName() + "/" + treeId.treeName
                : treeId.treeName;
            pane->setTabText(index, text);
        }
    }
}

// Goes from the last tab to the first, so closing one does not shift those still to come or the
// one to keep. A keepIndex of -1 matches no tab and closes them all. The loop stops if the pane
// itself is destroyed on the way.
void SplitWidget::closeTabs(SplitTabWidget* tab, int keepIndex, bool force)
{
    QPointer<SplitTabWidget> pane(tab);
    for (int i = tab->count() - 1; i >= 0 && pane; --i)
        if (i != keepIndex)
            onTabClosed(pane, i, force);
}

void SplitWidget::onCustomMenu(SplitTabWidget* tabWidget, const QPoint& pos)
{
    int underPos = -1;
    for (int i = 0; i < tabWidget->count() && underPos < 0; ++i)
        if (tabWidget->tabBar()->tabRect(i).contains(pos))
            underPos = i;

    auto* menu = new QMenu(this);
    // exec() runs its own event loop, during which the pane can be merged away and deleted, so the
    // actions check a guarded pointer.
    QPointer<SplitTabWidget> pane(tabWidget);
    menu->addAction(QStringLiteral("&Close other tabs"), this, [this, pane, underPos] {
        if (pane)
            closeTabs(pane, underPos, false);
    });
    menu->addAction(QStringLiteral("&Close all tabs"), this, [this, pane] {
        if (pane)
            closeTabs(pane, -1, true);
    });
    menu->exec(tabWidget->tabBar()->mapToGlobal(pos));
    menu->deleteLater();
}

void SplitWidget::clear()
{
    const auto panes = _tab_widgets;
    for (SplitTabWidget* pane : panes)
        closeTabs(pane, -1, true);
}

// ---- Tree relays ----

void SplitWidget::onTreeRemoved(TreeID treeId)
{
    const auto panes = _tab_widgets;
    for (SplitTabWidget* pane : panes)
        if (const int index = findTabIndex(pane, treeId); index >= 0)
            onTabClosed(pane, index, true);
    onTabsChanged();
}

// Gives open canvases the new ID without reloading them. No tab is added or removed here, so the
// indices found for the old ID stay valid through the loop.
void SplitWidget::onTreeMoved(const TreeID& oldId, const TreeID& newId)
{
    for (const auto& [pane, index] : findTabIndex(oldId)) {
        if (auto* canvas = qobject_cast<GraphicsWidget*>(pane->widget(index)))
            canvas->onTreeIdModified(newId);
        pane->setTabToolTip(index, TreeTabToolTip(newId));
        onTabsChanged();
    }
}

// Changes the subtree nodes that refer to the renamed tree inside the open canvases. Canvases
// whose file is in exceptionFiles are left alone.
void SplitWidget::onTreeRenamed(
    const QString& oldName, const QString& newName, std::set<QString> exceptionFiles)
{
    forEachGraphicWidget([&](GraphicsWidget* canvas) {
        if (!exceptionFiles.contains(canvas->loadedTree().filePath))
            canvas->graphModel()->renameSubtreeNodes(oldName.toStdString(), newName.toStdString());
    });
}

void SplitWidget::onTreeLoaded(TreeID treeId)
{
    forEachGraphicWidget([&](GraphicsWidget* canvas) {
        if (canvas->loadedTree() == treeId)
            canvas->loadFromTree(treeId);
    });
}

// Reloads the open trees the file still contains and closes those it lost. With A and B open and
// only A in treeNames, A is loaded again and B is closed. Names are compared with case.
void SplitWidget::onFileLoaded(const QString& filepath, QStringList treeNames)
{
    QList<TreeID> gone;
    forEachGraphicWidget([&](GraphicsWidget* canvas) {
        const TreeID treeId = canvas->loadedTree();
        if (treeId.filePath != filepath)
            return;
        if (treeNames.contains(treeId.treeName, Qt::CaseSensitive))
            canvas->loadFromTree(treeId);
        else
            gone.append(treeId);
    });
    // Closing waits until the walk over the canvases is done. A tree open in both panes is listed
    // twice; the first call closes both tabs and the second finds none.
    for (const TreeID& treeId : gone)
        onTreeRemoved(treeId);
}

// Closes trees whose file is not part of the project. Those that remain are not reloaded here.
void SplitWidget::onProjectLoaded(QStringList fileNames)
{
    QList<TreeID> gone;
    forEachGraphicWidget([&](GraphicsWidget* canvas) {
        if (!fileNames.contains(canvas->loadedTree().filePath, Qt::CaseSensitive))
            gone.append(canvas->loadedTree());
    });
    for (const TreeID& treeId : gone)
        onTreeRemoved(treeId);
}

// A null icon removes the mark, so the same call serves both states.
void SplitWidget::setTreeValidation(TreeID treeId, bool valid)
{
    for (SplitTabWidget* pane : _tab_widgets)
        if (const int index = findTabIndex(pane, treeId); index >= 0)
            pane->setTabIcon(index, valid ? QIcon() : QIcon(kInvalidTreeIcon));
}

// With duplicates allowed, only a tab in the current pane counts: a tree open solely in the other
// pane gives false, and the caller can open it here as well. Otherwise the pane holding the tree
// becomes current.
bool SplitWidget::showTree(TreeID treeId)
{
    for (const auto& [pane, index] : findTabIndex(treeId)) {
        if (_duplicates_allowed && pane != _tab_widget_current)
            continue;
        pane->setCurrentIndex(index);
        if (!_duplicates_allowed)
            setMainTabWidget(pane);
        return true;
    }
    return false;
}

// Takes the look of the zoom button so the strip stays uniform. The layout makes the strip the
// button's parent.
void SplitWidget::addButtonToOverlay(QToolButton* button)
{
    button->setStyleSheet(_view_overlay_widget_ui->buttonZoom->styleSheet());
    button->setFixedSize(32, 32);
    button->setIconSize(QSize(24, 24));
    _view_overlay_widget_ui->horizontalLayout->insertWidget(0, button);
}

// ---- Split and merge ----

void SplitWidget::setSplitButton(bool split)
{
    _tools_widget_ui->buttonSplit->setIcon(QIcon(split ? kSplitIcon : kMergeIcon));
    _tools_widget_ui->buttonSplit->setToolTip(
        split ? QStringLiteral("Split") : QStringLiteral("Merge"));
}

// Puts a second pane beside the given one: left for mode -1, right otherwise. Any mode but 0 also
// moves the given tab over. A request is ignored when there are already two panes.
void SplitWidget::onSplitRequested(SplitTabWidget* tabWidget, int mode, int tabIndex)
{
    if (_tab_widgets.size() >= 2 || !_tab_widgets.contains(tabWidget))
        return;
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    _main_layout->addWidget(splitter);
    // Adding the pane to the splitter takes it out of the main layout, so the splitter fills its
    // place.
    splitter->addWidget(tabWidget);

    SplitTabWidget* pane = createTabWidget();
    if (mode == -1)
        splitter->insertWidget(0, pane);
    else
        splitter->addWidget(pane);
    if (mode != 0 && tabIndex >= 0 && tabIndex < tabWidget->count())
        addTab(pane, -1, tabWidget->widget(tabIndex), tabWidget->tabText(tabIndex), true);

    tabWidget->setAcceptSplit(false);
    pane->setAcceptSplit(false);
    setSplitButton(false);
    setMainTabWidget(pane);
    // The splitter shares out its real width in proportion to these numbers, so equal values give
    // two halves.
    splitter->setSizes({ 100, 100 });
}

// Moves all tabs of the given pane to the other one, which then fills the area alone. With
// duplicates allowed, a tab whose title the other pane already has is dropped in favour of the one
// there.
void SplitWidget::onMergeRequested(SplitTabWidget* tabWidget)
{
    if (_tab_widgets.size() < 2 || !_tab_widgets.contains(tabWidget))
        return;
    SplitTabWidget* other
        = _tab_widgets.first() == tabWidget ? _tab_widgets.last() : _tab_widgets.first();
    // Keeps the emptying pane from reporting a new current tab after each move.
    tabWidget->blockSignals(true);
    // Tab 0 is taken each time because insertion into the other pane removes it here and the rest
    // move up.
    while (tabWidget->count() > 0)
        addTab(other, -1, tabWidget->widget(0), tabWidget->tabText(0), false);

    QWidget* splitter = tabWidget->parentWidget();
    // The remaining pane must leave the splitter before the splitter is deleted, or it would be
    // deleted along with it.
    _main_layout->addWidget(other);
    other->setAcceptSplit(true);
    setSplitButton(true);
    setMainTabWidget(other);

    if (splitter && splitter != this)
        splitter->deleteLater();
    // Taken out of the splitter for the same reason: its own deletion may have to wait until a
    // running tab drag has ended.
    tabWidget->setParent(nullptr);
    _tab_widgets.removeOne(tabWidget);
    tabWidget->deleteLaterWhenIdle();
}
