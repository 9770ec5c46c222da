/*
 * Marks the idle nodes of one shown tree by their last result and drives the prompt that answers a
 * breakpoint. A reached breakpoint and the addition or move of its node all lead to
 * onHookPromptRequested, which places the prompt and stores the node's uid on it as a property.
 * That property is the shared state: promptShows uses it to ignore events of other nodes, and
 * answer uses it to name the breakpoint to unlock. The hooks manager's unlock signal then hides
 * the prompt or moves it to another waiting node.
 */
#include "tree_monitor_business.h"

#include "monitor/hooks_manager.h"
#include "monitor/monitor_mode.h"
#include "monitor/widgets/graphics_hook_prompt.h"
#include "utils/tree_node_style.h"

#include <QtNodes/internal/node_style.h>

#include <QColor>
#include <QGraphicsProxyWidget>
#include <QVariant>

namespace {

const char* const kUidProperty = "uid";

Qt::Orientation ButtonsOrientation(QtNodes::PortLayout layout)
{
    // Beside a node of a horizontal tree the buttons stack; above one of a vertical tree they
    // form a row.
    return layout == QtNodes::PortLayout::Horizontal ? Qt::Vertical : Qt::Horizontal;
}

// The IDLE_FROM_* values count as idle too; other statuses, SKIPPED included, do not.
bool IsIdle(BT::NodeStatus status)
{
    switch (status) {
    case BT::IDLE:
    case BT::IDLE_FROM_RUNNING:
    case BT::IDLE_FROM_SUCCESS:
    case BT::IDLE_FROM_FAILURE:
        return true;
    default:
        return false;
    }
}

} // namespace

// The monitor is kept as a plain pointer and used without a check, so it must outlive this object.
TreeMonitorBusiness::TreeMonitorBusiness(
    TreeID treeId, MonitorMode& monitor, ViewController& viewController)
    : QObject(nullptr)
    , _tree_id(std::move(treeId))
    , _monitor(&monitor)
    , _view_controller(&viewController)
{
    auto* prompt = new GraphicsHookPrompt(nullptr);
    // The guarded pointer is set first: if no proxy comes back, deleting the prompt clears it, and
    // the check below then skips the connections to a deleted object.
    _hook_prompt = prompt;
    _hook_proxy = viewController.addWidgetToScene(_tree_id, prompt);
    if (!_hook_proxy)
        delete prompt; // no canvas shows the tree: nothing to place a prompt on

    if (_hook_prompt) {
        connect(
            prompt, &GraphicsHookPrompt::continueSelected, this, [this] { answer(BT::SKIPPED); });
        connect(
            prompt, &GraphicsHookPrompt::failureSelected, this, [this] { answer(BT::FAILURE); });
        connect(
            prompt, &GraphicsHookPrompt::successSelected, this, [this] { answer(BT::SUCCESS); });
    }
    connect(&viewController, &ViewController::layoutChanged, this,
        &TreeMonitorBusiness::onLayoutChanged);
    HooksManager* hooks = HooksManager::Instance();
    connect(
        hooks, &HooksManager::breakpointReached, this, &TreeMonitorBusiness::onHookPromptRequested);
    // Queued, so that the geometry is asked for after the code that adds the node has returned.
    connect(&viewController, &ViewController::nodeAdded, this, &TreeMonitorBusiness::onNodeAdded,
        Qt::QueuedConnection);
    connect(&viewController, &ViewController::nodePositionUpdatedInTree, this,
        &TreeMonitorBusiness::onNodePositionUpdated);
    connect(&viewController, &ViewController::nodeDeletedInTree, this,
        &TreeMonitorBusiness::onNodeDeleted);
    connect(
        hooks, &HooksManager::breakpointUnlocked, this, &TreeMonitorBusiness::onBreakpointRemove);

    // A breakpoint reached before this object existed has already sent its signal, so it is looked
    // up here.
    if (const auto locked = hooks->lockedBreakpoint())
        onHookPromptRequested((*locked)->node_uid);
    viewController.setTreeBusinessLogics(_tree_id, this);
}

TreeMonitorBusiness::~TreeMonitorBusiness()
{
    // Unregister first, or the view controller would keep a pointer to a deleted object.
    if (_view_controller)
        _view_controller->setTreeBusinessLogics(_tree_id, nullptr);
    // The proxy owns the prompt; a scene that went first took both with it.
    if (_hook_proxy)
        delete _hook_proxy.data();
    else if (_hook_prompt)
        delete _hook_prompt.data();
}

GraphicsHookPrompt* TreeMonitorBusiness::hookPrompt() const
{
    return _hook_prompt;
}

// A node that went from RUNNING to SUCCESS and then reported IDLE_FROM_SUCCESS reads as IDLE now
// and SUCCESS last, so it gets the success colour. A node without a current status still goes on
// to the second lookup; if that finds nothing either, the style stays as it came.
void TreeMonitorBusiness::updateNodeStyle(
    QtNodes::NodeId, sapla::UID uid, QtNodes::NodeStyle& style)
{
    if (const auto current = _monitor->currentState(uid); current && !IsIdle(*current))
        return; // running, finished or skipped: the canvas's own status colours
    const auto last = _monitor->lastActualState(uid);
    if (!last)
        return;
    switch (*last) {
    case BT::SUCCESS:
        style.DashedBoundaryColor
            = QColor::fromString(TreeNodeStyle::Global().param(BT::SuccessColor));
        break;
    case BT::FAILURE:
        style.DashedBoundaryColor
            = QColor::fromString(TreeNodeStyle::Global().param(BT::FailureColor));
        break;
    default:
        break; // halted while running: no mark
    }
}

void TreeMonitorBusiness::onHookPromptRequested(sapla::UID uid)
{
    if (!_view_controller || !_hook_prompt || !_hook_proxy)
        return;
    const sapla::Expected<QRectF> rect = _view_controller->nodeGeometry(_tree_id, uid);
    if (!rect)
        return; // the node is on another tree's canvas
    const QtNodes::PortLayout layout = _view_controller->layout();
    // Set before the size is read, since turning the row of buttons can change the width and
    // height.
    _hook_prompt->setButtonsOrientation(ButtonsOrientation(layout));
    const qreal w = _hook_prompt->width();
    const qreal h = _hook_prompt->height();
    // The prompt touches the node's left or top edge and is centred along it. For a node at (100,
    // 50) of 80 by 40, a 30 by 60 prompt goes to (70, 40) in a horizontal layout, and a 60 by 20
    // one to (110, 30) in a vertical one.
    const QPointF at = layout == QtNodes::PortLayout::Horizontal
        ? QPointF(rect->x() - w, rect->y() + (rect->height() - h) * 0.5)
        : QPointF(rect->x() + (rect->width() - w) * 0.5, rect->y() - h);
    _hook_proxy->setPos(at);
    _hook_prompt->setProperty(kUidProperty, uid);
    _hook_prompt->show();
}

// Visibility is part of the test because a hidden prompt keeps the uid of its last node.
bool TreeMonitorBusiness::promptShows(sapla::UID uid) const
{
    return _hook_prompt && _hook_prompt->isVisible()
        && _hook_prompt->property(kUidProperty).toUInt() == uid;
}

// The prompt is not hidden here; onBreakpointRemove does that once the manager reports the unlock.
void TreeMonitorBusiness::answer(BT::NodeStatus status)
{
    if (_hook_prompt)
        HooksManager::Instance()->unlockBreakpoint(
            _hook_prompt->property(kUidProperty).toUInt(), status);
}

// This turns the buttons but does not move the prompt; its place follows when the node's new
// position is reported.
void TreeMonitorBusiness::onLayoutChanged(QtNodes::PortLayout layout)
{
    if (_hook_prompt)
        _hook_prompt->setButtonsOrientation(ButtonsOrientation(layout));
}

void TreeMonitorBusiness::onNodeAdded(
    TreeID treeId, QtNodes::NodeId, sapla::NodeInstance::Ptr instance)
{
    if (treeId != _tree_id || !instance)
        return;
    // If the executor was already waiting when the node was missing from this canvas, the first
    // request found no geometry and showed nothing; it is repeated now.
    const auto locked = HooksManager::Instance()->lockedBreakpoint();
    if (locked && (*locked)->node_uid == instance->uid)
        onHookPromptRequested(instance->uid);
}

void TreeMonitorBusiness::onNodePositionUpdated(
    TreeID treeId, QtNodes::NodeId, sapla::NodeInstance::Ptr instance)
{
    if (treeId == _tree_id && instance && promptShows(instance->uid))
        onHookPromptRequested(instance->uid);
}

// Hiding does not answer the breakpoint: it stays locked, and onNodeAdded shows the prompt again
// if the node comes back.
void TreeMonitorBusiness::onNodeDeleted(TreeID treeId, sapla::UID uid)
{
    if (treeId == _tree_id && promptShows(uid))
        _hook_prompt->hide();
}

void TreeMonitorBusiness::onBreakpointRemove(sapla::UID uid)
{
    if (!promptShows(uid))
        return;
    // Hidden before the next request, which returns without showing anything if the other node is
    // on another tree's canvas.
    _hook_prompt->hide();
    // Two nodes may wait at once: the prompt moves on to the one still waiting, so that it can
    // be answered too.
    if (const auto locked = HooksManager::Instance()->lockedBreakpoint())
        onHookPromptRequested((*locked)->node_uid);
}
