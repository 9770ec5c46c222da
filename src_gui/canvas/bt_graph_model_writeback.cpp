// Write-back of the graph into the stored tree, the validity of the graph and the drawing rule.
#include "canvas/behavior_tree_instance_graph_model.h"

#include "canvas/view_controller.h"

#include <sapla2/tree_hash.h>

#include <algorithm>
#include <functional>

namespace QtNodes {

namespace {

// Leaves may stand without an outgoing connection. A SUBTREE node counts as one even while it
// shows its tree below it, because the nodes shown there are not part of the tree being written.
bool IsLeafType(BT::NodeType type)
{
    return type == BT::ACTION || type == BT::CONDITION || type == BT::SUBTREE;
}

} // namespace

// Connects and disconnects only when the state really changes. A repeated call with true would
// otherwise connect the same slots twice, and updateTree would run twice for one signal.
void BehaviorTreeInstanceGraphModel::setTreeSyncEnabled(bool enable)
{
    if (enable != _tree_sync_enabled) {
        using Self = BehaviorTreeInstanceGraphModel;
        if (enable) {
            connect(this, &AbstractGraphModel::nodeDeleted, this, &Self::updateTree);
            connect(this, &AbstractGraphModel::connectionCreated, this, &Self::updateTree);
            // Moves take the detour through the delayed proxy, as a drag can report many
            // positions, while deletions and new connections reach updateTree directly.
            connect(this, &AbstractGraphModel::nodePositionUpdated, &_delayed_treemove_proxy,
                &sapla::DelayedSignalProxy::triggerSignal);
            connect(&_delayed_treemove_proxy, &sapla::DelayedSignalProxy::delayedSignal, this,
                &Self::updateTree);
        } else {
            disconnect(this, &AbstractGraphModel::nodeDeleted, this, &Self::updateTree);
            disconnect(this, &AbstractGraphModel::connectionCreated, this, &Self::updateTree);
            disconnect(this, &AbstractGraphModel::nodePositionUpdated, &_delayed_treemove_proxy,
                &sapla::DelayedSignalProxy::triggerSignal);
            disconnect(&_delayed_treemove_proxy, &sapla::DelayedSignalProxy::delayedSignal, this,
                &Self::updateTree);
        }
    }
    _tree_sync_enabled = enable;
}

// Writes the graph into the stored tree and announces it. With the UndoRedo flag off, sync
// disabled or the graph invalid it does nothing, so a half-built graph leaves the stored tree in
// its last written form.
void BehaviorTreeInstanceGraphModel::updateTree()
{
    if (!flags().testFlag(UndoRedo) || !_tree_sync_enabled || !_valid_tree_state)
        return;
    // The root node of the canvas is not stored itself: the tree begins at the node linked to its
    // output. With no such link there is nothing to write.
    const auto rootLinks = connections(_rootID, PortType::Out, 0);
    if (rootLinks.empty())
        return;
    if (updateTreeFromNode(_loaded_tree, rootLinks.begin()->inNodeId))
        emit treeUpdated(_loaded_tree);
}

// Returns true only when the stored content has really changed. A missing tree, a graph that could
// not be written and a write that altered nothing all give false, and then updateTree emits no
// treeUpdated.
bool BehaviorTreeInstanceGraphModel::updateTreeFromNode(TreeID treeId, NodeId nodeId)
{
    const sapla::TreeInstance::Ptr tree = _instances->findTree(treeId, false);
    if (!tree)
        return false;
    // Taken before the write, because writeTree works in place on the stored tree and overwrites
    // its hash.
    const std::size_t oldHash = tree->hash;
    if (!writeTree(*tree, nodeId))
        return false;
    return tree->hash != oldHash;
}

// Tries the cheap path first, which replaces only changed nodes, and falls back to walking the
// whole graph. The first call has no recorded items, so it takes the whole walk.
bool BehaviorTreeInstanceGraphModel::writeTree(sapla::TreeInstance& tree, NodeId nodeId)
{
    // The listeners are connected once, at the first write, and from then on collect the ids
    // touched between two writes. Connecting them again would only repeat the same inserts.
    if (!_written.listening) {
        _written.listening = true;
        const auto changed = [this](NodeId id) { _written.changed.insert(id); };
        // A link affects both its ends: the parent's list of children may differ, and the child
        // may have gained or lost its parent.
        const auto link = [this](ConnectionId id) {
            _written.reordered.insert(id.outNodeId);
            _written.changed.insert(id.inNodeId);
        };
        connect(this, &AbstractGraphModel::nodeCreated, this, changed);
        connect(this, &AbstractGraphModel::nodeDeleted, this, changed);
        // commitNodeEdit relies on this: it emits nodeUpdated before it calls updateTree, so the
        // edited node is already marked when the write looks for changes.
        connect(this, &AbstractGraphModel::nodeUpdated, this, changed);
        connect(this, &AbstractGraphModel::nodePositionUpdated, this,
            [this](NodeId id) { _written.moved.insert(id); });
        connect(this, &AbstractGraphModel::connectionCreated, this, link);
        connect(this, &AbstractGraphModel::connectionDeleted, this, link);
    }
    if (!writeChangedNodes(tree, nodeId) && !writeWholeTree(tree, nodeId))
        return false;
    // The marks are dropped only after a successful write. After a failed one they stay, so the
    // next attempt still knows about these nodes.
    _written.changed.clear();
    _written.reordered.clear();
    _written.moved.clear();
    return true;
}

// Makes the next write build the tree from fresh copies. Clearing this one pointer is enough,
// since both the cheap path and the reuse of objects in writeWholeTree require it to match the
// tree.
void BehaviorTreeInstanceGraphModel::forgetWrittenTree()
{
    _written.tree = nullptr;
}

namespace {

// Compares what a node holds, not its links, which the writers check separately. Models are
// compared as pointers, so a model edited in place still counts as equal here; its changed hash is
// what reveals it.
bool SameContent(const sapla::NodeInstance& a, const sapla::NodeInstance& b)
{
    return a.uid == b.uid && a.instance_name == b.instance_name && a.model == b.model
        && a.state == b.state && a.port_values == b.port_values && a.attributes == b.attributes;
}

// The links are dropped because they belong to the surroundings of the source. The caller must set
// parent and children to objects of the written tree.
sapla::NodeInstance::Ptr FreshCopy(const sapla::NodeInstance& source)
{
    auto copy = std::make_shared<sapla::NodeInstance>(source);
    copy->children.clear();
    copy->parent = {};
    return copy;
}

} // namespace

// Hashes a model once and answers from the cache afterwards: fifty nodes sharing one model cost
// one hash. The model pointer is kept beside the hash, so that writeChangedNodes can hash the
// model again and compare. A node without a model counts as 0.
std::uint64_t BehaviorTreeInstanceGraphModel::writtenModelHash(const sapla::NodeModel::Ptr& model)
{
    if (!model)
        return 0;
    const auto [it, fresh] = _written.models.try_emplace(model.get(), model, 0);
    if (fresh)
        it->second.second = sapla::GetHash(*model);
    return it->second.second;
}

// Works in passes: walk the graph, choose or copy the objects, link them, hash them, then store
// and record the result. Only the walk can fail, and it runs before the tree or the record is
// touched, so a false return leaves both as they were.
bool BehaviorTreeInstanceGraphModel::writeWholeTree(sapla::TreeInstance& tree, NodeId nodeId)
{
    // The graph in tree order, each node with the places of its children.
    std::vector<WrittenNode> items;
    items.reserve(_nodes_info.size());
    std::vector<const NodeInfo*> infos;
    infos.reserve(_nodes_info.size());
    std::unordered_map<NodeId, int> places;
    places.reserve(_nodes_info.size());
    std::vector<std::pair<NodeId, int>> pending { { nodeId, -1 } };
    while (!pending.empty()) {
        const auto [id, parent] = pending.back();
        pending.pop_back();
        const NodeInfo* info = getNodeInfo(id);
        // The place is the node's index in items, and the same index is later used in nodes and
        // tree.nodes. A parent always gets a lower place than its children.
        const int place = static_cast<int>(items.size());
        // A node met twice means a cycle or a second parent: no tree.
        if (!info || !places.emplace(id, place).second || !isConnectionsValid(id, *info, nodeId))
            return false;
        items.push_back({ id, parent, {}, 0, 0 });
        infos.push_back(info);
        if (parent >= 0)
            items[static_cast<std::size_t>(parent)].children.push_back(place);
        const auto children = getOrderedChildrenNodes(id, true);
        // Pushed in reverse because the stack gives back the last entry first. If the start node
        // has children A and B, and A has child C, the places become start 0, A 1, C 2, B 3.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.emplace_back(it->first, place);
    }

    // The objects written last are reused while the tree still holds exactly them and they
    // equal their canvas copies: a tree that someone else refilled or hashed anew gets fresh
    // copies throughout.
    const bool reuse
        = _written.tree == &tree && _written.hash == tree.hash && _written.nodes == tree.nodes;
    std::vector<sapla::NodeInstance::Ptr> nodes;
    nodes.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const sapla::NodeInstance& source = *infos[i]->instance;
        const auto old = reuse ? _written.places.find(items[i].id) : _written.places.end();
        if (old != _written.places.end()) {
            const sapla::NodeInstance::Ptr& object
                = _written.nodes[static_cast<std::size_t>(old->second)];
            if (object && SameContent(*object, source)) {
                nodes.push_back(object);
                continue;
            }
        }
        nodes.push_back(FreshCopy(source));
    }

    // The links: a reused object keeps those that are still right.
    const auto sameRef
        = [](const sapla::NodeInstance::Ref& ref, const sapla::NodeInstance::Ptr& to) {
              // Compares ownership rather than addresses. This needs no locking, and a reference
              // to a destroyed object cannot match a new one that happens to lie at the same
              // address.
              return ref.uid == to->uid && !ref.ptr.owner_before(to) && !to.owner_before(ref.ptr);
          };
    for (std::size_t i = 0; i < items.size(); ++i) {
        sapla::NodeInstance& copy = *nodes[i];
        if (items[i].parent < 0) {
            // The top node has no parent inside the tree, so a reused object that still refers to
            // one is detached here.
            if (copy.parent.uid != sapla::InvalidUID || !copy.parent.ptr.expired())
                copy.parent = {};
        } else if (const auto& up = nodes[static_cast<std::size_t>(items[i].parent)];
                   !sameRef(copy.parent, up)) {
            copy.parent = { up->uid, up };
        }
        const std::vector<int>& children = items[i].children;
        // One wrong reference, or a different count, rebuilds the entire list, since the order of
        // the children is part of the tree.
        bool linked = children.size() == copy.children.size();
        for (std::size_t k = 0; linked && k < children.size(); ++k)
            linked = sameRef(copy.children[k], nodes[static_cast<std::size_t>(children[k])]);
        if (!linked) {
            copy.children.clear();
            for (int c : children) {
                const auto& child = nodes[static_cast<std::size_t>(c)];
                copy.children.push_back({ child->uid, child });
            }
        }
    }

    // The hash: each node's own, folded with its children's from the leaves up. Models are
    // hashed anew, once each: one edited in place changes the hash of its nodes.
    _written.models.clear();
    // Running backwards guarantees that the hashes of all children are final before their parent
    // folds them in, because children have higher places.
    for (std::size_t i = items.size(); i-- > 0;) {
        WrittenNode& item = items[i];
        // The node's own hash is kept apart from the folded one. writeChangedNodes can then fold
        // an ancestor again without hashing that ancestor's content.
        item.own = sapla::GetNodeHash(*nodes[i], writtenModelHash(nodes[i]->model));
        item.hash = item.own;
        for (int c : item.children)
            sapla::CombineChildHash(item.hash, items[static_cast<std::size_t>(c)].hash);
    }

    if (tree.nodes != nodes)
        tree.nodes = nodes;
    if (nodes.empty())
        tree.updateHash();
    else
        tree.hash = sapla::TreeHash(tree.tree_name, items.front().hash);
    // Records everything writeChangedNodes compares before it trusts the earlier result. The
    // object list is moved only after the tree has received its own copy of the pointers.
    _written.tree = &tree;
    _written.top = nodeId;
    _written.layout = portLayout();
    _written.hash = tree.hash;
    _written.nodes = std::move(nodes);
    _written.items = std::move(items);
    _written.places = std::move(places);
    return true;
}

// A false return means that this path does not apply, not that the graph is bad. All checks come
// before the first change to the tree, so writeWholeTree can take over from an unaltered state.
bool BehaviorTreeInstanceGraphModel::writeChangedNodes(sapla::TreeInstance& tree, NodeId nodeId)
{
    // Only from what this model wrote last and nobody changed since, in the same layout (the
    // layout orders siblings), and with every model as it was.
    if (_written.tree != &tree || _written.top != nodeId || _written.hash != tree.hash
        || _written.layout != portLayout() || _written.nodes != tree.nodes
        || _written.items.empty())
        return false;
    // Models are shared and can be edited in place, which marks no node as changed. Hashing each
    // recorded model again finds such an edit and sends the write to the whole walk, which renews
    // the cache.
    for (const auto& [raw, entry] : _written.models) {
        if (sapla::GetHash(*entry.first) != entry.second)
            return false;
    }
    // Gives -1 for a node that was not in the tree last written, such as an unconnected one or one
    // shown below an expanded subtree node.
    const auto placeOf = [this](NodeId id) {
        const auto it = _written.places.find(id);
        return it == _written.places.end() ? -1 : it->second;
    };
    // A moved node may now stand elsewhere among its siblings.
    std::unordered_set<NodeId> reordered = _written.reordered;
    // Sibling order follows position, so the order below the parent must be checked again. Both
    // the parent recorded at the last write and the present ones are taken, as they may differ.
    for (NodeId id : _written.moved) {
        if (const int place = placeOf(id);
            place >= 0 && _written.items[static_cast<std::size_t>(place)].parent >= 0)
            reordered.insert(_written
                                 .items[static_cast<std::size_t>(
                                     _written.items[static_cast<std::size_t>(place)].parent)]
                                 .id);
        if (const auto* parents = connected(id, PortType::In))
            reordered.insert(parents->begin(), parents->end());
    }
    // Any other shape than the one written, and the whole tree is walked again.
    for (NodeId id : reordered) {
        const int place = placeOf(id);
        // A parent outside the written tree cannot alter it. If it has since been hung into the
        // tree, the children of its new parent no longer match, and that comparison fails instead.
        if (place < 0)
            continue;
        const NodeInfo* info = getNodeInfo(id);
        if (!info || !isConnectionsValid(id, *info, nodeId))
            return false;
        const auto children = getOrderedChildrenNodes(id, true);
        const std::vector<int>& written = _written.items[static_cast<std::size_t>(place)].children;
        if (children.size() != written.size())
            return false;
        // The ids must match place by place. If 5 and 7 were written in this order and 7 was
        // dragged in front of 5, the first comparison meets 7 against 5 and the whole tree is
        // walked.
        for (std::size_t k = 0; k < children.size(); ++k) {
            if (children[k].first != _written.items[static_cast<std::size_t>(written[k])].id)
                return false;
        }
    }
    // Copies are only gathered here with their places. A later check may still return false, and
    // by then nothing in the tree may have been replaced.
    std::vector<std::pair<int, sapla::NodeInstance::Ptr>> fresh;
    const auto compare = [&](NodeId id) {
        const int place = placeOf(id);
        if (place < 0)
            return true;
        const NodeInfo* info = getNodeInfo(id);
        // A node that was written but has since been deleted still has a place and no info, so it
        // ends the cheap path here.
        if (!info || !isConnectionsValid(id, *info, nodeId))
            return false;
        const sapla::NodeInstance::Ptr& object = _written.nodes[static_cast<std::size_t>(place)];
        if (!object || !SameContent(*object, *info->instance))
            fresh.emplace_back(place, FreshCopy(*info->instance));
        return true;
    };
    for (NodeId id : _written.changed) {
        if (!compare(id))
            return false;
    }
    for (NodeId id : reordered) {
        // Nodes in both sets were compared in the loop before. Comparing them again would put a
        // second copy for the same place into fresh.
        if (!_written.changed.contains(id) && !compare(id))
            return false;
    }
    // Success without a change: the hash stays as it was, so updateTreeFromNode reports no update.
    if (fresh.empty())
        return true;

    // The new objects take the places of the old ones, then the links around them.
    std::vector<sapla::NodeInstance::Ptr>& nodes = _written.nodes;
    // Both lists must hold the same pointers, or the next call would take the tree for one changed
    // by someone else. Lookups by place further down then find the new objects.
    for (auto& [place, copy] : fresh) {
        nodes[static_cast<std::size_t>(place)] = copy;
        tree.nodes[static_cast<std::size_t>(place)] = copy;
    }
    std::vector<int> rehash;
    for (const auto& [place, copy] : fresh) {
        const WrittenNode& item = _written.items[static_cast<std::size_t>(place)];
        copy->children.clear();
        for (int c : item.children) {
            const auto& child = nodes[static_cast<std::size_t>(c)];
            copy->children.push_back({ child->uid, child });
            child->parent = { copy->uid, copy };
        }
        if (item.parent >= 0) {
            const auto& up = nodes[static_cast<std::size_t>(item.parent)];
            copy->parent = { up->uid, up };
            const std::vector<int>& siblings
                = _written.items[static_cast<std::size_t>(item.parent)].children;
            for (std::size_t k = 0; k < siblings.size(); ++k) {
                if (siblings[k] == place)
                    up->children[k] = { copy->uid, copy };
            }
        }
        _written.items[static_cast<std::size_t>(place)].own
            = sapla::GetNodeHash(*copy, writtenModelHash(copy->model));
        // The folded hash of a node contains those of its descendants, so each ancestor up to the
        // top is affected. A change at place 3 below 1 below 0 adds 3, 1 and 0.
        for (int p = place; p >= 0; p = _written.items[static_cast<std::size_t>(p)].parent)
            rehash.push_back(p);
    }
    // Children come after their parent in tree order: from the last place back, each node folds
    // its children's final hashes.
    std::sort(rehash.begin(), rehash.end(), std::greater<>());
    // Changes at 3 and 4, both below 1, would list 1 and 0 twice. After sorting and removing
    // repeats the order is 4, 3, 1, 0.
    rehash.erase(std::unique(rehash.begin(), rehash.end()), rehash.end());
    for (int p : rehash) {
        WrittenNode& item = _written.items[static_cast<std::size_t>(p)];
        // Starts again from the node's own hash, otherwise the children's new hashes would be
        // folded on top of the old ones.
        item.hash = item.own;
        for (int c : item.children)
            sapla::CombineChildHash(item.hash, _written.items[static_cast<std::size_t>(c)].hash);
    }
    tree.hash = sapla::TreeHash(tree.tree_name, _written.items.front().hash);
    _written.hash = tree.hash;
    return true;
}

// Copies the node and everything below it into new objects, appended in tree order with the node
// itself first. On false, nodes may already hold the part copied before the failure, so the caller
// must not use it as a tree.
bool BehaviorTreeInstanceGraphModel::getNodeChildren(
    NodeId nodeId, std::vector<sapla::NodeInstance::Ptr>& nodes)
{
    std::set<NodeId> visited;
    sapla::NodeInstance::Ptr copy;
    return copySubtree(nodeId, nodeId, visited, nodes, copy);
}

// Copies one node, then calls itself for each child in sibling order. The set of visited nodes and
// the start node are passed through unchanged, so that a repeat is found anywhere in the walk and
// only the start may lack a parent.
bool BehaviorTreeInstanceGraphModel::copySubtree(NodeId nodeId, NodeId startId,
    std::set<NodeId>& visited, std::vector<sapla::NodeInstance::Ptr>& nodes,
    sapla::NodeInstance::Ptr& copy)
{
    const NodeInfo* info = getNodeInfo(nodeId);
    // A node met twice means a cycle: never copy endlessly.
    if (!info || !visited.insert(nodeId).second || !isConnectionsValid(nodeId, *info, startId))
        return false;
    copy = std::make_shared<sapla::NodeInstance>(*info->instance);
    copy->children.clear();
    nodes.push_back(copy);
    for (const auto& [childId, pos] : getOrderedChildrenNodes(nodeId, true)) {
        sapla::NodeInstance::Ptr child;
        if (!copySubtree(childId, startId, visited, nodes, child))
            return false;
        // Linked only once the child's branch is complete. The references are weak, so the objects
        // live through the nodes vector and not through each other.
        child->parent = { copy->uid, copy };
        copy->children.push_back({ child->uid, child });
    }
    return true;
}

// The order of children is not stored but read from the canvas: by x in the vertical layout,
// otherwise by y. In the vertical layout a child at x 80 comes before one at x 200, whichever was
// connected first.
std::vector<std::pair<NodeId, QPointF>> BehaviorTreeInstanceGraphModel::getOrderedChildrenNodes(
    NodeId nodeId, bool ignoreSubTreeChildren) const
{
    std::vector<std::pair<NodeId, QPointF>> children;
    const NodeInfo* info = getNodeInfo(nodeId);
    // For writing, a subtree node ends the branch, as its shown copy belongs to another tree.
    // onNodeCollapsed passes false, because it needs exactly those children in order to delete
    // them.
    if (ignoreSubTreeChildren && info && info->model()->type == BT::SUBTREE)
        return children;
    if (const auto* out = connected(nodeId, PortType::Out)) {
        for (NodeId child : *out) {
            const NodeInfo* childInfo = getNodeInfo(child);
            children.emplace_back(child, childInfo ? childInfo->geometry_data.pos : QPointF());
        }
    }
    const bool vertical = portLayout() == PortLayout::Vertical;
    // Ties are broken by id, so that equal coordinates still give one stable order.
    std::sort(children.begin(), children.end(), [vertical](const auto& a, const auto& b) {
        const double ka = vertical ? a.second.x() : a.second.y();
        const double kb = vertical ? b.second.x() : b.second.y();
        return ka != kb ? ka < kb : a.first < b.first;
    });
    return children;
}

// Checks one node: it needs a parent unless it is where the walk starts, and a child unless it is
// a leaf type. This relies on connected returning null, not an empty set, when there is no link.
bool BehaviorTreeInstanceGraphModel::isConnectionsValid(
    NodeId nodeId, const NodeInfo& info, NodeId rootID)
{
    if (nodeId != rootID && !hasParent(nodeId))
        return false;
    return IsLeafType(info.model()->type) || connected(nodeId, PortType::Out) != nullptr;
}

// Collects everything that can be reached from the root and compares the count with all nodes of
// the canvas, including those shown below expanded subtree nodes.
bool BehaviorTreeInstanceGraphModel::allReachableFromRoot() const
{
    std::set<NodeId> reached { _rootID };
    std::vector<NodeId> pending { _rootID };
    while (!pending.empty()) {
        const NodeId id = pending.back();
        pending.pop_back();
        if (const auto* out = connected(id, PortType::Out)) {
            for (NodeId child : *out) {
                // Only a node seen for the first time is followed, which ends the walk on a cycle
                // and handles a shared child once.
                if (reached.insert(child).second)
                    pending.push_back(child);
            }
        }
    }
    return reached.size() == _nodes_info.size();
}

// Must run before the connection is entered, since afterwards the node would have a parent through
// this very link. A second parent or a closed cycle breaks the tree shape. The flag is only raised
// here; checkIfStateIsValid sets it anew.
void BehaviorTreeInstanceGraphModel::noteConnectionAdding(const ConnectionId& connectionId)
{
    if (!_shape_unsure
        && (hasParent(connectionId.inNodeId)
            || isAncestorOrSelf(connectionId.inNodeId, connectionId.outNodeId)))
        _shape_unsure = true;
}

// Looks at each node's own links first and walks from the root only if they are all in order. An
// empty graph counts as valid.
bool BehaviorTreeInstanceGraphModel::checkIfStateIsValid()
{
    bool valid = true;
    std::size_t links = 0;
    for (const auto& [id, info] : _nodes_info) {
        const auto* parents = connected(id, PortType::In);
        if ((id != _rootID && !parents)
            || (!IsLeafType(info.model()->type) && !connected(id, PortType::Out))) {
            valid = false;
            break;
        }
        links += parents ? parents->size() : 0;
    }
    // A detached cycle has a parent everywhere; it still is not part of the tree.
    if (valid && !_nodes_info.empty())
        valid = allReachableFromRoot();
    // One tree: every node below the root, one parent each. Until a connection changes that,
    // the checks after an edit need not walk.
    _shape_unsure = !valid || links + 1 != _nodes_info.size();
    if (valid != _valid_tree_state)
        emit treeValidityChanged(valid);
    _valid_tree_state = valid;
    return valid;
}

// Climbs from nodeId towards the root and follows the first parent of each node. The set of seen
// ids ends the climb if the graph already contains a cycle.
bool BehaviorTreeInstanceGraphModel::isAncestorOrSelf(NodeId candidate, NodeId nodeId) const
{
    std::set<NodeId> seen;
    for (NodeId id = nodeId; seen.insert(id).second;) {
        if (id == candidate)
            return true;
        const auto* parents = connected(id, PortType::In);
        if (!parents)
            return false;
        id = *parents->begin();
    }
    return false;
}

// A free port accepts the link without a look at its policy; an occupied one accepts another only
// with the policy Many. With A above B above C, a link from C to A is refused because A is an
// ancestor of C.
bool BehaviorTreeInstanceGraphModel::connectionPossible(ConnectionId connectionId) const
{
    const auto policy = [this](NodeId id, PortType side) {
        return portData(id, side, 0, PortRole::ConnectionPolicyRole).value<ConnectionPolicy>();
    };
    if (connected(connectionId.outNodeId, PortType::Out)
        && policy(connectionId.outNodeId, PortType::Out) != ConnectionPolicy::Many)
        return false;
    if (connected(connectionId.inNodeId, PortType::In)
        && policy(connectionId.inNodeId, PortType::In) != ConnectionPolicy::Many)
        return false;
    // A node may not be hung below itself or one of its descendants.
    return !isAncestorOrSelf(connectionId.inNodeId, connectionId.outNodeId);
}

} // namespace QtNodes
