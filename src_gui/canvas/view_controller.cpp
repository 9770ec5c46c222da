/*
 * Builds a canvas for a tree when it is first shown, wires that canvas to the rest of the editor
 * and passes tree-level events on to the tab area. Many signals of a single canvas are sent out
 * again with the id of its tree added, while signals of this object are connected to the canvases
 * directly. Methods that need a canvas ask the split widget, and either visit all canvases or take
 * the first one of a tree. Wiring happens in two stages around the loading of the tree, and that
 * order decides which signals raised during loading are heard.
 */
#include "view_controller.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/split_widget.h"
#include "data_controller.h"
#include "data_prompts.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSizeF>
#include <QWidget>

ViewController::ViewController(DataController* dataController, QWidget* parent)
    : QObject(parent)
    , _parent_widget(parent)
    , _data_controller(dataController)
{
    _graphic_views = new SplitWidget(_parent_widget);
    connect(_graphic_views, &SplitWidget::treeShowRequested, this,
        &ViewController::onTreeShowRequested);
    connect(_graphic_views, &SplitWidget::treeClosed, this, &ViewController::treeClosed);
    connect(_graphic_views, &SplitWidget::resetZoomRequested, this,
        &ViewController::zoomHomeCurrentView);
    // The signal's second argument is ignored, because onModelUpdated() reads the model from the
    // library again by its name.
    connect(_data_controller, &DataController::modelUpdated, this,
        [this](const QString& name, const QString&) { onModelUpdated(name); });
}

void ViewController::onModelUpdated(const QString& name)
{
    // The canvases get the model the library holds at this moment. If the name is not found there,
    // no canvas is touched.
    const auto model = _data_controller->findModel(name);
    if (!model)
        return;
    _graphic_views->forEachGraphicWidget(
        [&](GraphicsWidget* canvas) { canvas->graphModel()->editNodesWithModel(name, *model); });
}

// ---- Port layout ----

void ViewController::init()
{
    // Only the two layouts exist; anything else stored is read as horizontal.
    const int stored = Keys::PortLayout.read();
    // A stored 1 gives vertical, while 0, 7 or -1 give horizontal. changeLayout() writes the
    // result back, so an unknown number does not stay in the settings.
    changeLayout(stored == 1 ? QtNodes::PortLayout::Vertical : QtNodes::PortLayout::Horizontal);
}

// Only a real change is announced, but the setting and the canvases are updated on every call.
// This lets init() pass in the layout that is already the default and still have it applied.
void ViewController::changeLayout(QtNodes::PortLayout new_layout)
{
    if (new_layout != layout_) {
        // The member is set before the signal goes out, so a directly connected slot reads the new
        // value from layout(). The canvases themselves are switched only after that.
        layout_ = new_layout;
        emit layoutChanged(new_layout);
    }
    Keys::PortLayout.write(static_cast<int>(layout_));
    _graphic_views->forEachGraphicWidget(
        [this](GraphicsWidget* canvas) { canvas->setPortsLayout(layout_); });
}

void ViewController::switchLayout()
{
    changeLayout(layout_ == QtNodes::PortLayout::Horizontal ? QtNodes::PortLayout::Vertical
                                                            : QtNodes::PortLayout::Horizontal);
}

// ---- Views ----

QWidget* ViewController::graphicViews() const
{
    return _graphic_views;
}

void ViewController::clear()
{
    _graphic_views->clear();
}

void ViewController::reorderViews()
{
    _graphic_views->forEachGraphicWidget([](GraphicsWidget* canvas) { canvas->reorder(true); });
}

void ViewController::reorderCurrentView()
{
    // Without a current canvas the request is dropped.
    if (GraphicsWidget* canvas = _graphic_views->currentView())
        canvas->reorder(true);
}

void ViewController::zoomHomeCurrentView()
{
    if (GraphicsWidget* canvas = _graphic_views->currentView())
        canvas->zoomHome();
}

void ViewController::addButtonToOverlay(QToolButton* button)
{
    _graphic_views->addButtonToOverlay(button);
}

// ---- Showing a tree ----

void ViewController::onTreeShowRequested(TreeID treeId)
{
    // When the tab area can show the tree itself, nothing is built and treeIsShown is not emitted;
    // that signal announces newly built canvases only.
    if (_graphic_views->showTree(treeId))
        return;
    // The key may come from a drop out of another program: build nothing for a tree the store
    // does not hold.
    if (!_data_controller->instance().findTree(treeId, true)) {
        qWarning() << "No tree to show under" << treeId;
        return;
    }

    auto* canvas = new GraphicsWidget(&_data_controller->instance(), this, _parent_widget);
    // This has to come before the tree is loaded: nodes created during loading are reported
    // through the connection made here, and the canvas needs its port layout by then.
    wireBeforeLoad(canvas);
    _graphic_views->addTreeToMain(canvas, treeId);
    if (GraphicsWidget* current = _graphic_views->currentView())
        current->zoomHome();
    // This goes out before wireAfterLoad(), so changes that a directly connected slot makes to the
    // new canvas are not yet relayed as treeUpdated.
    emit treeIsShown(treeId);
    wireAfterLoad(canvas);
}

// Prepares what a canvas needs while its tree is being loaded: the relay for created nodes, the
// current port layout and the last search result.
void ViewController::wireBeforeLoad(GraphicsWidget* canvas)
{
    auto* model = canvas->graphModel();
    connect(canvas, &GraphicsWidget::insertNodePopupRequested, this,
        &ViewController::insertNodePopupRequested);
    connect(
        this, &ViewController::insertNodeRequested, canvas, &GraphicsWidget::insertNodeRequested);
    model->setPortLayout(layout_);
    // The tree id is read when the signal fires, since no tree is loaded yet at wiring time. The
    // captured model pointer is valid inside the lambda because the model is the sender, and its
    // destruction ends the connection.
    connect(model, &QtNodes::AbstractGraphModel::nodeCreated, this,
        [this, model](QtNodes::NodeId nodeId) {
            // A node without info is still announced, with a null instance, so receivers must
            // check the pointer.
            const auto* info = model->getNodeInfo(nodeId);
            emit nodeAdded(model->loadedTree(), nodeId, info ? info->instance : nullptr);
        });
    connect(this, &ViewController::nodeDecorationUpdated, model,
        &QtNodes::BehaviorTreeInstanceGraphModel::setNodeDecorationUID);
    // Null until the first search has run. Passing it here gives a canvas opened after a search
    // the same result as the others.
    model->setSearchResults(_search_results);
}

// Makes the connections that should act only once the tree is in place. Made earlier, they would
// pass on any update or position signal raised by loading as if the user had edited the tree.
void ViewController::wireAfterLoad(GraphicsWidget* canvas)
{
    using Model = QtNodes::BehaviorTreeInstanceGraphModel;
    auto* model = canvas->graphModel();
    connect(this, &ViewController::statusReady, canvas, &GraphicsWidget::onStatusChange);
    // The node list arrives by value, so the lambda can move it into the signal instead of copying
    // it again.
    connect(canvas, &GraphicsWidget::createSubtreeRequested, this,
        [this, canvas](QtNodes::NodeId rootNode, std::vector<sapla::NodeInstance::Ptr> nodes) {
            emit createSubtreeRequested(canvas->loadedTree(), rootNode, std::move(nodes));
        });
    connect(
        canvas, &GraphicsWidget::openSubtreeRequested, this, &ViewController::onTreeShowRequested);
    connect(this, &ViewController::styleUpdated, canvas, &GraphicsWidget::onStyleUpdated);
    // The tab area is told first and the listeners of validityChanged second, both with the id the
    // model has at that moment.
    connect(model, &Model::treeValidityChanged, this, [this, model](bool valid) {
        const TreeID treeId = model->loadedTree();
        _graphic_views->setTreeValidation(treeId, valid);
        emit validityChanged(treeId, valid);
    });
    connect(model, &Model::treeUpdated, this, &ViewController::treeUpdated);
    connect(model, &Model::nodeModelNeeded, _data_controller, &DataController::onNodeModelNeeded);
    connect(model, &Model::nodeConfigRequested, this, &ViewController::nodeConfigRequested);
    // The signal reaches each canvas wired here. Comparing the tree id keeps a node id from being
    // applied to the canvas of a different tree, where it could mean another node.
    connect(this, &ViewController::nodeInstanceUpdated, model,
        [model](TreeID treeId, QtNodes::NodeId nodeId) {
            if (treeId == model->loadedTree())
                model->onNodeInstanceUpdated(nodeId);
        });
    connect(model, &QtNodes::AbstractGraphModel::nodePositionUpdated, this,
        [this, model](QtNodes::NodeId nodeId) {
            const auto* info = model->getNodeInfo(nodeId);
            emit nodePositionUpdatedInTree(
                model->loadedTree(), nodeId, info ? info->instance : nullptr);
        });
    // The uid comes with the signal, so nothing has to be looked up for a node that is being
    // deleted.
    connect(model, &Model::nodeDeletedWithUID, this,
        [this, model](sapla::UID uid) { emit nodeDeletedInTree(model->loadedTree(), uid); });
}

// ---- Forwarded tree changes ----

void ViewController::onTreeRemoved(TreeID treeId)
{
    _graphic_views->onTreeRemoved(treeId);
}

void ViewController::onProjectLoaded(const QStringList& loadedFiles)
{
    _graphic_views->onProjectLoaded(loadedFiles);
}

void ViewController::onTabsChanged()
{
    _graphic_views->onTabsChanged();
}

void ViewController::onTreeLoaded(TreeID treeId)
{
    _graphic_views->onTreeLoaded(treeId);
}

void ViewController::onFileLoaded(const QString& filepath, const QStringList& treeNames)
{
    _graphic_views->onFileLoaded(filepath, treeNames);
}

void ViewController::onTreeMoved(const TreeID& oldId, const TreeID& newId)
{
    _graphic_views->onTreeMoved(oldId, newId);
}

void ViewController::onTreeRenamed(
    const QString& oldName, const QString& newName, std::set<QString> filesHavingTree)
{
    _graphic_views->onTreeRenamed(oldName, newName, std::move(filesHavingTree));
}

void ViewController::onTreeUpdated(TreeID treeId)
{
    _graphic_views->forEachGraphicWidget([&](GraphicsWidget* canvas) {
        // Skips the tree's own canvases and those that do not have it expanded. If tree B changes,
        // a canvas of A with B expanded queues B, while a canvas of B does nothing here.
        if (canvas->loadedTree() == treeId || !canvas->graphModel()->hasSubTreeExpanded(treeId))
            return;
        canvas->addSubtreeToUpdate(treeId);
        // A hidden canvas applies the queue when its tab becomes current.
        if (canvas->isVisible())
            canvas->updateSubtrees();
    });
}

void ViewController::onSubtreeCreated(TreeID treeId, QtNodes::NodeId rootNode, TreeID subtreeId)
{
    // The node is replaced in the first canvas of the requesting tree only. If that tree has no
    // canvas, the replacement is skipped and both show requests below still run.
    const auto canvases = _graphic_views->widgetsWithTreeId(treeId);
    if (!canvases.isEmpty())
        canvases.first()->graphModel()->replaceNodeWithSubtree(rootNode, subtreeId.treeName);
    // The order matters: the subtree is requested first, and the requesting tree last so that it
    // ends up in front.
    onTreeShowRequested(subtreeId);
    onTreeShowRequested(treeId);
}

// ---- Questions about the canvases of a tree ----

QList<TreeID> ViewController::widgetsWithModel(
    const QString& modelName, QStringList* invalidWidgets)
{
    return _graphic_views->widgetsWithModel(modelName, invalidWidgets);
}

void ViewController::editNodesWithModel(
    TreeID treeId, QString editedModelName, sapla::NodeModel::Ptr model)
{
    // Visits all canvases instead of taking the first match, because the same tree can be open in
    // more than one pane.
    _graphic_views->forEachGraphicWidget([&](GraphicsWidget* canvas) {
        if (canvas->loadedTree() == treeId)
            canvas->graphModel()->editNodesWithModel(editedModelName, model);
    });
}

// Only decides; the library is not changed here, so the caller has to make the replacement after a
// success.
sapla::Valid ViewController::overrideNodeModel(
    const QString& editedModelName, sapla::NodeModel& model, const QString& warningMessage)
{
    const auto current = _data_controller->findModel(editedModelName);
    if (!current)
        return std::unexpected(editedModelName.toStdString() + " not found.");
    // An unchanged model is returned as an error too, so success means that there is something to
    // replace.
    if ((*current)->isSame(model))
        return std::unexpected(std::string("models are the same."));
    if (warningMessage.isEmpty())
        return {};
    const auto answer = DataPrompts::current().compare(
        _parent_widget, **current, model, warningMessage, DataPrompts::CompareChoice::None);
    // Any answer other than TakeNew counts as a refusal.
    if (answer != DataPrompts::CompareAnswer::TakeNew)
        return std::unexpected(std::string("Rejected by the user."));
    return {};
}

// The pointer is stored without taking ownership. Whoever owns the hook must pass null for the
// tree before destroying it, because updateNodeStyle() calls through the stored pointer.
void ViewController::setTreeBusinessLogics(TreeID treeId, TreeModelBusiness* logics)
{
    if (logics)
        _tree_business_logics[treeId] = logics;
    else
        _tree_business_logics.erase(treeId);
}

void ViewController::updateNodeStyle(
    TreeID treeId, QtNodes::NodeId nodeId, QtNodes::NodeStyle& style)
{
    // Looked up first, so that for a tree without a hook no canvas is searched. On each early
    // return the style is left as the caller passed it.
    const auto hook = _tree_business_logics.find(treeId);
    if (hook == _tree_business_logics.end())
        return;
    const auto canvases = _graphic_views->widgetsWithTreeId(treeId);
    if (canvases.isEmpty())
        return;
    // The first canvas of the tree may lack the node (a subtree expanded only in the other
    // pane): then the hook is not asked.
    const auto* info = canvases.first()->graphModel()->getNodeInfo(nodeId);
    if (!info || !info->instance)
        return;
    hook->second->updateNodeStyle(nodeId, info->instance->uid, style);
}

QString ViewController::browseFile(const QString& title, const QString& settingsName,
    const QString& filters, QString* selected_filter)
{
    const QString path
        = DataPrompts::current().openFile(_parent_widget, title, filters, settingsName);
    // If the dialog returns no path or no filter matches, the caller's string keeps its old value.
    // A null pointer means the caller does not want the filter.
    if (!path.isEmpty() && selected_filter) {
        // The filter the chosen file belongs to: the first whose patterns match its name.
        const QString name = QFileInfo(path).fileName();
        for (const QString& filter : filters.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
            // Searching from the end picks the last pair of brackets. For "Trees (old) (*.xml)"
            // open is 12 and close is 18, so mid(13, 5) gives "*.xml". A filter without brackets
            // is used whole as the pattern.
            const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
            const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
            const QString patterns
                = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
            if (QDir::match(patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts), name)) {
                *selected_filter = filter;
                break;
            }
        }
    }
    return path;
}

QGraphicsProxyWidget* ViewController::addWidgetToScene(TreeID treeId, QWidget* widget)
{
    // When the result is null the widget was not passed on, so it stays with the caller.
    const auto canvases = _graphic_views->widgetsWithTreeId(treeId);
    return canvases.isEmpty() ? nullptr : canvases.first()->addWidgetToScene(widget);
}

sapla::Expected<QRectF> ViewController::nodeGeometry(TreeID treeId, sapla::UID uid)
{
    // Tries the canvases in turn, because a node inside an expanded subtree may exist in only one
    // of them. The first canvas that knows the uid gives the answer.
    for (GraphicsWidget* canvas : _graphic_views->widgetsWithTreeId(treeId)) {
        auto* model = canvas->graphModel();
        const auto nodeId = model->nodeIdWithUID(uid);
        if (!nodeId)
            continue;
        const QPointF pos = model->nodeData(*nodeId, QtNodes::NodeRole::Position).toPointF();
        const QVariant size = model->nodeData(*nodeId, QtNodes::NodeRole::Size);
        // The size may be stored as whole numbers or as floating point. A QSize is read as such
        // and then widened, so both kinds give a usable rectangle.
        return QRectF(
            pos, size.typeId() == QMetaType::QSize ? QSizeF(size.toSize()) : size.toSizeF());
    }
    return std::unexpected(std::string("not found."));
}
