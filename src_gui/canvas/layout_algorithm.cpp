/*
 * Computes positions for a tree of node boxes. A depth-first walk stacks siblings along y, with
 * one cursor per depth for the next free coordinate, and moves a parent to the centre of its
 * children; a second pass then gives each depth its column along x. The vertical layout is the
 * same computation between two exchanges of x and y.
 */
#include "canvas/layout_algorithm.h"

#include <algorithm>

namespace sapla {

namespace {

// Works in a frame where depth runs along x and siblings stack along y.
class TidyTree
{
public:
    TidyTree(std::unordered_map<unsigned, ShapedNode>& nodes, bool keepRootPosition)
        : _nodes(nodes)
        , _keepRootPosition(keepRootPosition)
    {
    }

    void run(QtNodes::NodeId rootId)
    {
        ShapedNode& root = _nodes.at(rootId);
        recursiveStep(0, root);
        placeColumns(root);
    }

private:
    void recursiveStep(std::size_t level, ShapedNode& node)
    {
        // A kept root holds on to its y; otherwise it starts at the first cursor, which is 0.
        if (level != 0 || !_keepRootPosition) {
            node.pos.setY(_cursor[level]);
            _nodesByLevel[level].push_back(&node);
        }
        if (node.childrenId.empty())
            return;

        // Start of the first child if the children are to be centred on this node. A node 40 high
        // at y 0 with two children 40 high gives 20 + 10 - 30 - 30 = -30: they lie at -30 and 30,
        // around the centre 20.
        double recommended = node.pos.y() + node.size.height() / 2 + NODE_SPACING / 2;
        for (unsigned childId : node.childrenId)
            recommended -= (NODE_SPACING + _nodes.at(childId).size.height()) / 2;

        const std::size_t next = level + 1;
        if (next < _cursor.size()) {
            // Not before the cursor, or the children would overlap nodes already placed at their
            // depth.
            recommended = std::max(recommended, _cursor[next]);
            _cursor[next] = recommended;
        } else {
            _cursor.push_back(recommended);
            _nodesByLevel.emplace_back();
        }

        for (unsigned childId : node.childrenId) {
            ShapedNode& child = _nodes.at(childId);
            recursiveStep(next, child);
            // A shift of the child itself is already in the cursor, so its height and the gap lead
            // just past it.
            _cursor[next] += NODE_SPACING + child.size.height();
        }

        const ShapedNode& first = _nodes.at(node.childrenId.front());
        const ShapedNode& last = _nodes.at(node.childrenId.back());
        const double firstCentre = first.pos.y() + first.size.height() / 2;
        const double lastCentre = last.pos.y() + last.size.height() / 2;
        const double newY = (firstCentre + lastCentre) / 2 - node.size.height() / 2;
        // A node only moves forward, since moving back could cover an earlier neighbour. The
        // cursor takes the same shift, so later nodes of this level follow.
        if (node.pos.y() < newY) {
            _cursor[level] += newY - node.pos.y();
            node.pos.setY(newY);
        }
    }

    void placeColumns(const ShapedNode& root)
    {
        double x = root.pos.x() + root.size.width() + LEVEL_SPACING;
        for (std::size_t depth = 1; depth < _nodesByLevel.size(); ++depth) {
            const std::vector<ShapedNode*>& column = _nodesByLevel[depth];
            // From the first node's width, not 0: nodes whose size is not known yet are -1 wide.
            double widest = column.empty() ? 0.0 : column.front()->size.width();
            for (ShapedNode* node : column) {
                node->pos.setX(x);
                widest = std::max(widest, node->size.width());
            }
            x += widest + LEVEL_SPACING;
        }
    }

    std::unordered_map<unsigned, ShapedNode>& _nodes;
    const bool _keepRootPosition;
    std::vector<double> _cursor { 0.0 };
    std::vector<std::vector<ShapedNode*>> _nodesByLevel { {} };
};

// Exchanging x and y is its own inverse, so one helper serves the way in and the way out.
void Transpose(std::unordered_map<unsigned, ShapedNode>& nodes, bool sizesToo)
{
    for (auto& [id, node] : nodes) {
        node.pos = QPointF(node.pos.y(), node.pos.x());
        if (sizesToo)
            node.size.transpose();
    }
}

} // namespace

void AutomaticNodeReorder(std::unordered_map<unsigned, ShapedNode>& nodes, QtNodes::NodeId root_id,
    QtNodes::PortLayout layout, bool keepRootPosition)
{
    const bool vertical = layout == QtNodes::PortLayout::Vertical;
    if (vertical)
        Transpose(nodes, true);
    TidyTree(nodes, keepRootPosition).run(root_id);
    if (vertical)
        Transpose(nodes, false);
}

} // namespace sapla
