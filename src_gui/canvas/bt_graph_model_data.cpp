// Node and port data of the tree graph model, node styles, statuses, decorations and marks.
#include "canvas/behavior_tree_instance_graph_model.h"

#include "canvas/node_widget.h"
#include "canvas/view_controller.h"
#include "utils/tree_node_style.h"

#include <QtNodes/internal/node_style.h>
#include <QtNodes/internal/style_collection.h>

#include <sapla2/xml_parsing.h>

#include <QJsonObject>

#include <algorithm>

namespace QtNodes {

namespace {

// Resolves a style key to the theme's colour at the moment of the call; text that QColor cannot
// parse gives an invalid colour, not an error.
QColor ThemeColor(const QString& key)
{
    return QColor::fromString(TreeNodeStyle::Global().param(key));
}

// Null results count as no hit. The scan is linear, so a search update costs nodes times hits.
bool IsHit(const SearchResults::Ptr& results, sapla::UID uid)
{
    return results
        && std::find(results->nodes.begin(), results->nodes.end(), uid) != results->nodes.end();
}

} // namespace

// An unknown id gives an invalid QVariant. The style is worked out afresh on each request and not
// stored, so code that changes a node's state only has to emit nodeUpdated.
QVariant BehaviorTreeInstanceGraphModel::nodeData(NodeId nodeId, NodeRole role) const
{
    const NodeInfo* info = getNodeInfo(nodeId);
    if (!info)
        return {};
    const sapla::NodeModel& model = *info->model();
    switch (role) {
    case NodeRole::Type:
        return QString(BT::toStr(model.type));
    case NodeRole::Position:
        return info->geometry_data.pos;
    case NodeRole::Size:
        return info->geometry_data.size;
    case NodeRole::CaptionVisible:
        return false;
    case NodeRole::Caption:
        return QString::fromStdString(model.name);
    case NodeRole::Style: {
        NodeStyle style = StyleCollection::nodeStyle();
        // Giving all four gradient stops one colour makes the background flat. The AllNormalStyle
        // flag suppresses this but leaves the status colours below in force.
        if (info->lockedSubtree() && !flags().testFlag(AllNormalStyle)) {
            const QColor locked = ThemeColor(BT::LockedBackground);
            style.GradientColor0 = style.GradientColor1 = locked;
            style.GradientColor2 = style.GradientColor3 = locked;
        }
        // Stays empty for states other than running, success and failure, and those nodes keep the
        // default border and pen widths.
        QString statusKey;
        switch (info->instance->state) {
        case BT::RUNNING:
            statusKey = BT::RunningColor;
            break;
        case BT::SUCCESS:
            statusKey = BT::SuccessColor;
            break;
        case BT::FAILURE:
            statusKey = BT::FailureColor;
            break;
        default:
            break;
        }
        if (!statusKey.isEmpty()) {
            const QColor colour = ThemeColor(statusKey);
            style.NormalBoundaryColor = colour;
            style.ConnectionPointColor = colour;
            // A factor of 200 halves the HSV value, so a brightness of 240 becomes 120 and a
            // filled port stands out from an open one.
            style.FilledConnectionPointColor = colour.darker(200);
            // The style is a local copy of the shared default, so the tripling starts from the
            // default width each time and does not build up.
            style.PenWidth *= 3;
            style.HoveredPenWidth *= 3;
        }
        // The view controller gets the style last, with the lock and status colours already in it.
        if (_view_controller)
            _view_controller->updateNodeStyle(_loaded_tree, nodeId, style);
        return QVariant::fromValue(style);
    }
    case NodeRole::InternalData:
        return QString::fromStdString(info->instance->instance_name);
    case NodeRole::InPortCount:
        // The root is recognised by its model name, not by id or type.
        return model.name == "Root" ? 0 : 1;
    case NodeRole::OutPortCount:
        // Leaves have no output, and a SubTree has one only while it is expanded. Controls also
        // have a single port: their children share it through the Many policy in portData.
        switch (model.type) {
        case BT::ACTION:
        case BT::CONDITION:
            return 0;
        case BT::SUBTREE:
            return info->is_expanded_subtree ? 1 : 0;
        default:
            return 1;
        }
    case NodeRole::Widget:
        return QVariant::fromValue<QWidget*>(info->widget.get());
    case NodeRole::WidgetSize:
        return widgetSize(*info);
    case NodeRole::WidgetBuilt:
        return info->widget.built() != nullptr;
    }
    return {};
}

// Position and Size are the only writable roles. True means the role was handled, even if the
// value was already set.
bool BehaviorTreeInstanceGraphModel::setNodeData(NodeId nodeId, NodeRole role, QVariant value)
{
    NodeInfo* info = findInfo(nodeId);
    if (!info)
        return false;
    switch (role) {
    case NodeRole::Position: {
        const QPointF pos = value.toPointF();
        // Returning before the signal matters: nodePositionUpdated marks the node as changed for
        // snapshots, so setting the same position again must not emit it.
        if (pos == info->geometry_data.pos) // QPointF's fuzzy equality
            return true;
        info->geometry_data.pos = pos;
        emit nodePositionUpdated(nodeId);
        return true;
    }
    case NodeRole::Size:
        // Stored without a signal, so a new size alone does not mark the node as changed since the
        // last snapshot.
        info->geometry_data.size = value.toSize();
        return true;
    default:
        return false;
    }
}

QVariant BehaviorTreeInstanceGraphModel::portData(
    NodeId nodeId, PortType portType, PortIndex, PortRole role) const
{
    const NodeInfo* info = getNodeInfo(nodeId);
    if (!info)
        return {};
    switch (role) {
    case PortRole::ConnectionPolicyRole:
        // An input takes one parent, and a non-control output takes one child.
        // makeNewNodeIdsInScene applies the same limits to pasted links.
        return QVariant::fromValue(portType == PortType::Out && info->model()->type == BT::CONTROL
                ? ConnectionPolicy::Many
                : ConnectionPolicy::One);
    case PortRole::CaptionVisible:
        return false;
    case PortRole::Caption:
        return QString();
    default:
        return {};
    }
}

bool BehaviorTreeInstanceGraphModel::setPortData(
    NodeId, PortType, PortIndex, const QVariant&, PortRole)
{
    return false;
}

QVariant BehaviorTreeInstanceGraphModel::customNodeData(NodeId nodeId, CustomNodeRole role) const
{
    const NodeInfo* info = getNodeInfo(nodeId);
    if (!info || role != LockStateRole)
        return {};
    return lockedByMode(*info);
}

// loadNode reads these keys back, and SameNode compares some of them to decide whether a node can
// stay during a restore, so renaming a key must be done in all these places.
QJsonObject BehaviorTreeInstanceGraphModel::saveNode(NodeId nodeId) const
{
    const NodeInfo* info = getNodeInfo(nodeId);
    if (!info)
        return {};
    QJsonObject node;
    node["id"] = static_cast<qint64>(nodeId);
    if (info->uid() != 0)
        node["uid"] = static_cast<std::int32_t>(info->uid());
    node["status"] = static_cast<int>(info->instance->state);
    node["fullName"] = info->subtree_fullname;
    node["internal-data"] = NodeWidget::StateOf(*info->instance);
    node["node-model"] = QString::fromStdString(info->model()->name);
    // The whole model goes along as XML so that snapshotModel can rebuild it when the library has
    // no model of that name. It also reveals a model that changed under an unchanged name.
    node["node-model-backup"] = QString::fromStdString(sapla::PrintXML(*info->model(), true));
    const QPointF pos = info->geometry_data.pos;
    node["position"] = QJsonObject { { "x", pos.x() }, { "y", pos.y() } };
    return node;
}

// Statuses arrive keyed by the low 16 bits of the uid. Uids 0x00005 and 0x10005 both have key 5,
// so a key maps to a list of nodes and all of them take the status. The index is built on first
// use and again after _status_keys_valid is cleared, as loadNode does when it assigns a uid.
void BehaviorTreeInstanceGraphModel::setNodeStatus(const BT::NodeStatusMap& statuses)
{
    if (!_status_keys_valid) {
        _status_keys.clear();
        for (const auto& [id, info] : _nodes_info) {
            // Nodes with uid 0 stay out of the index, so no status reaches them here.
            if (info.uid() != 0)
                _status_keys[static_cast<std::uint16_t>(info.uid() & 0xFFFF)].push_back(id);
        }
        _status_keys_valid = true;
    }
    // Only the nodes the map names are looked at; the changed ones are told in id order.
    std::vector<NodeId> changed;
    for (const auto& [key, status] : statuses) {
        const auto keyed = _status_keys.find(key);
        if (keyed == _status_keys.end())
            continue;
        for (NodeId id : keyed->second) {
            NodeInfo* info = findInfo(id);
            if (!info || info->instance->state == status)
                continue;
            info->instance->state = status;
            changed.push_back(id);
        }
    }
    // Signals wait until all states are written, so a slot that reads other nodes sees the new
    // statuses there too.
    std::sort(changed.begin(), changed.end());
    for (NodeId id : changed)
        emit nodeUpdated(id);
}

void BehaviorTreeInstanceGraphModel::setNodeDecorationUID(
    sapla::UID uid, QString iconPath, QString tooltip)
{
    if (const auto id = nodeIdWithUID(uid))
        setNodeDecoration(*id, iconPath, tooltip);
}

void BehaviorTreeInstanceGraphModel::setNodeDecoration(
    NodeId nodeId, QString iconPath, QString tooltip)
{
    NodeInfo* info = findInfo(nodeId);
    if (!info)
        return;
    // Compared before the path is overwritten. Only the icon counts as a change; a new tooltip
    // alone does not ask for a reorder.
    const bool changed = iconPath != info->decoration_path;
    info->decoration_path = iconPath;
    info->decoration_tooltip = tooltip;
    if (NodeWidget* widget = info->widget.built()) {
        // A built widget is updated even with the same icon, since the tooltip may differ.
        widget->setDecoration(iconPath, tooltip);
    } else if (changed) {
        // With no widget built, the size held for the node may not fit the new icon, so it is
        // reset to an invalid QSize.
        info->widget_size = QSize();
        postWidgetChanged(nodeId);
    }
    if (changed)
        emit reorderNeeded();
}

// Built widgets mark and count their matching ports, while the others are only counted from their
// instance, so the total does not depend on which widgets exist. With one match in the whole tree,
// the method calls itself with empty text to clear the mark; the isEmpty check ends the recursion
// there.
void BehaviorTreeInstanceGraphModel::onHighlightPortsRequested(QString text)
{
    _highlighted_ports = text;
    int marked = 0;
    for (const auto& [id, info] : _nodes_info) {
        if (NodeWidget* widget = info.widget.built())
            marked += widget->highlightPorts(text);
        else
            marked += NodeWidget::HighlightCount(*info.instance, text);
    }
    // A value that only one port holds is not worth a highlight.
    if (marked < 2 && !text.isEmpty())
        onHighlightPortsRequested(QString());
}

// Only stores the results and marks them as not yet applied; the nodes change at the next
// updateSearch.
void BehaviorTreeInstanceGraphModel::setSearchResults(SearchResults::Ptr results)
{
    _search_results = std::move(results);
    _search_updated = false;
}

// Applies each result set once, and later calls return at once. Null results clear the earlier
// matches.
void BehaviorTreeInstanceGraphModel::updateSearch()
{
    if (_search_updated)
        return;
    _search_updated = true;
    for (auto& [id, info] : _nodes_info) {
        if (IsHit(_search_results, info.uid())) {
            info.matches_search = true;
            emit nodeUpdated(id);
        } else if (info.matches_search) {
            // Only nodes that matched before are told, so those that neither were nor are hits
            // cause no update.
            info.matches_search = false;
            emit nodeUpdated(id);
        }
    }
}

} // namespace QtNodes
