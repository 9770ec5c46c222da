#pragma once

#include <QtNodes/internal/definitions.h>

#include <QPointF>
#include <QSizeF>

#include <unordered_map>
#include <vector>

namespace sapla {

/// One node as the automatic layout sees it.
struct ShapedNode
{
    QtNodes::NodeId nodeId = 0;
    QSizeF size; // width and height of the node item
    QPointF pos; // top-left corner in scene coordinates; input and output
    std::vector<unsigned> childrenId; // in tree order
};

/// Least gap between neighbouring nodes of one depth.
inline constexpr double NODE_SPACING = 20;
/// Gap between the column of one depth and the next.
inline constexpr double LEVEL_SPACING = 60;

/** Lays out every node reachable from `root_id` as a layered tidy tree, keeping the order of
    siblings. `nodes` must hold each of them. With `keepRootPosition` the root keeps its
    cross-axis coordinate unless it must move to centre on its children. In the vertical layout
    the sizes in the map come back with width and height exchanged. */
void AutomaticNodeReorder(std::unordered_map<unsigned, ShapedNode>& nodes, QtNodes::NodeId root_id,
    QtNodes::PortLayout layout, bool keepRootPosition);

} // namespace sapla
