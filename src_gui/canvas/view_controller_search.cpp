// The node search of the view hub, stepping through its hits and bringing a node into view.

#include "canvas/view_controller.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/split_widget.h"
#include "data_controller.h"
#include "data_prompts.h"

#include <algorithm>

// Builds a new result object and then swaps it in, leaving the earlier one unchanged for whoever
// still holds it. An empty text skips the lookup and gives a result without hits, which replaces
// the old one on the canvases.
SearchResults::Ptr ViewController::searchNodes(const SearchData& data)
{
    auto results = std::make_shared<SearchResults>();
    results->data = data;

    if (!data.text.empty()) {
        // The text "arm" becomes the wildcard pattern "*arm*".
        const QString pattern = QStringLiteral("*%0*").arg(QString::fromStdString(data.text));
        ProjectData::NodesVector found;
        switch (data.type) {
        case SearchData::InstanceName:
            found = _data_controller->findInstanceByName(pattern);
            break;
        case SearchData::NodeType:
            found = _data_controller->findInstanceByModel(pattern);
            break;
        case SearchData::PortName:
            found = _data_controller->findInstanceByPortName(pattern);
            break;
        }
        for (const auto& node : found)
            if (node)
                results->nodes.push_back(node->uid);
    }
    // The binary search below needs this order, and nextResults() steps through the hits in it.
    std::sort(results->nodes.begin(), results->nodes.end());

    // The focus stays on the hit of the previous search, or moves to the next larger uid.
    const auto& previous = _search_results;
    if (previous && previous->currentIndex >= 0
        && previous->currentIndex < static_cast<std::int64_t>(previous->nodes.size())) {
        const auto uid = previous->nodes[static_cast<std::size_t>(previous->currentIndex)];
        // If the focus was on uid 12 and the new hits are 5, 9 and 15, this finds 15 and the index
        // becomes 2. If all new hits are smaller than 12, the index stays unset and the next step
        // chooses.
        const auto next = std::lower_bound(results->nodes.begin(), results->nodes.end(), uid);
        if (next != results->nodes.end())
            results->currentIndex = next - results->nodes.begin();
    }
    // Otherwise the first hit in the tree of the current canvas, if any.
    if (results->currentIndex == -1) {
        if (GraphicsWidget* view = _graphic_views->currentView()) {
            const TreeID shown = view->loadedTree();
            // Goes through the hits by rising uid and stops at the first one owned by the shown
            // tree. If there is none, the index stays -1.
            for (std::size_t i = 0; i < results->nodes.size(); ++i) {
                const auto owner = _data_controller->getNodeWithUID(results->nodes[i]);
                if (owner && owner->first == shown) {
                    results->currentIndex = static_cast<std::int64_t>(i);
                    break;
                }
            }
        }
    }

    // Stored before the canvases are visited, since the lambda reads the member; wireBeforeLoad()
    // also hands it to canvases opened later.
    _search_results = results;
    _graphic_views->forEachGraphicWidget([this](GraphicsWidget* canvas) {
        canvas->graphModel()->setSearchResults(_search_results);
        // A hidden canvas applies the result when its tab becomes current.
        if (canvas->isVisible())
            canvas->graphModel()->updateSearch();
    });
    return _search_results;
}

std::int64_t ViewController::nextResults(bool inverse)
{
    // This copy keeps the result alive, and with it the index reference below, even if a new
    // search replaces the member while the hit is being focused.
    const SearchResults::Ptr results = _search_results;
    if (!results || results->nodes.empty())
        return -1;
    const auto count = static_cast<std::int64_t>(results->nodes.size());
    auto& index = results->currentIndex;
    // Wraps at both ends. With three hits, 2 steps forward to 0 and 0 steps back to 2; from -1,
    // forward gives 0 and backward gives 2.
    if (!inverse)
        index = (index + 1) % count;
    else
        index = index - 1 < 0 ? count - 1 : index - 1;
    onFocusOnNodeRequested(results->nodes[static_cast<std::size_t>(index)]);
    return results->currentIndex;
}

sapla::Expected<TreeID> ViewController::findTreeContainingNode(sapla::UID uid)
{
    // A tree whose open canvas holds the node is preferred. Only without one is the store asked,
    // and its error is passed on to the caller.
    const auto canvases = _graphic_views->widgetsWithUID(uid);
    if (!canvases.isEmpty())
        return canvases.first()->loadedTree();
    const auto owner = _data_controller->getNodeWithUID(uid);
    if (!owner)
        return std::unexpected(owner.error());
    return owner->first;
}

void ViewController::onFocusOnNodeRequested(sapla::UID uid)
{
    const auto treeId = findTreeContainingNode(uid);
    if (!treeId) {
        DataPrompts::current().warning(_parent_widget, QStringLiteral("Unexpected behavior"),
            QStringLiteral("A breakpoint with uid: %0 reached!\nNo node with this specific uid "
                           "found.")
                .arg(uid),
            QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Opens a canvas first if the tree has none, so the node can then be focused in the current
    // view.
    onTreeShowRequested(*treeId);
    if (GraphicsWidget* view = _graphic_views->currentView())
        view->focusOnUID(uid);
}
