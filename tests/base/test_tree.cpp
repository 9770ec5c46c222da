/*
 * Pins how a node takes over another model, how a tree finds its nodes and what enters the tree
 * hash. A node shares its model and keeps its port values in a vector parallel to the model's
 * ports, so updateModel has to carry the values over by port name. Links between nodes hold a uid
 * and a pointer; find tries the pointer first, and the recursive hash follows the pointers from
 * the root. Most tests start from the same small tree, whose contents are equal on every call
 * while its uids are new.
 */
#include "sapla2/tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using sapla::NodeAttribute;
using sapla::NodeInstance;
using sapla::NodeModel;
using sapla::PortModel;
using sapla::TreeInstance;

// The order of the ports matters, because a node's values are matched to them by place.
NodeModel::Ptr Model(const std::string& name, BT::NodeType type, std::vector<PortModel> ports)
{
    auto model = std::make_shared<NodeModel>();
    model->name = name;
    model->type = type;
    model->ports = std::move(ports);
    return model;
}

// The direction is fixed to INPUT, so a port that comes back as REMAP never equals one made here.
PortModel Port(const std::string& name, const std::string& default_value = "")
{
    return PortModel { name, BT::INPUT, default_value, "", "" };
}

// A node with value "<port>=v" for each port, so that moved values are easy to follow.
NodeInstance::Ptr NodeWithValues(const NodeModel::Ptr& model)
{
    auto node = std::make_shared<NodeInstance>(model);
    // The constructor has already created one value for each port, so this only overwrites the
    // defaults and stays in range.
    for (std::size_t i = 0; i < model->ports.size(); ++i)
        node->port_values[i] = model->ports[i].name + "=v";
    return node;
}

// Sets both directions of the link. It does not put the child into a tree's nodes; a caller that
// adds a node later must do that too.
void Link(const NodeInstance::Ptr& parent, const NodeInstance::Ptr& child)
{
    parent->children.push_back({ child->uid, child });
    child->parent = { parent->uid, parent };
}

// root(Sequence) -> a(Wait), b(Wait)
TreeInstance MakeTree()
{
    auto seq = Model("Sequence", BT::CONTROL, {});
    // Both Wait nodes share this one model, so editing it through one node changes the other as
    // well.
    auto wait = Model("Wait", BT::ACTION, { Port("msec", "100") });
    TreeInstance tree;
    tree.tree_name = "Main";
    tree.models_library = std::make_shared<sapla::NodeModelLibrary>();
    (*tree.models_library)["Sequence"] = seq;
    (*tree.models_library)["Wait"] = wait;
    // The root has to come first, since root() returns the first node.
    tree.nodes = { std::make_shared<NodeInstance>(seq), std::make_shared<NodeInstance>(wait),
        std::make_shared<NodeInstance>(wait) };
    Link(tree.nodes[0], tree.nodes[1]);
    Link(tree.nodes[0], tree.nodes[2]);
    return tree;
}

// Node attributes are told apart from ports by their reserved, distinct XML keys.
TEST(NodeAttributes, KeysAreReservedAndDistinct)
{
    std::set<std::string> seen;
    for (const NodeAttribute attribute : sapla::AllNodeAttributes()) {
        const char* key = sapla::toStr(attribute);
        // An ASSERT, because the next line reads through the pointer.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key[0], '_') << key;
        EXPECT_TRUE(seen.insert(key).second) << key;
    }
    // Ties the list to the enum: an attribute counted by COUNT but absent from AllNodeAttributes
    // would make the set too small.
    EXPECT_EQ(seen.size(), std::size_t(sapla::COUNT));
    for (const auto outside : { sapla::COUNT, static_cast<NodeAttribute>(-1),
             static_cast<NodeAttribute>(sapla::COUNT + 1) })
        EXPECT_EQ(sapla::toStr(outside), nullptr);
}

TEST(NodeInstance, Construction)
{
    const NodeInstance empty;
    EXPECT_EQ(empty.uid, sapla::InvalidUID);
    EXPECT_EQ(empty.parent.uid, sapla::InvalidUID);
    EXPECT_TRUE(empty.parent.ptr.expired());
    EXPECT_EQ(empty.state, BT::IDLE);
    EXPECT_FALSE(empty.model);

    auto model = Model("Wait", BT::ACTION, { Port("msec", "100"), Port("label") });
    const NodeInstance first(model);
    const NodeInstance second(model);
    // Each construction from a model draws exactly one uid.
    EXPECT_EQ(second.uid, first.uid + 1);
    EXPECT_EQ(first.instance_name, "Wait");
    EXPECT_EQ(first.model, model);
    // The values start as the port defaults, in port order.
    EXPECT_EQ(first.port_values, (std::vector<std::string> { "100", "" }));
    EXPECT_TRUE(first.children.empty());
    EXPECT_TRUE(first.attributes.empty());
    EXPECT_EQ(first.parent.uid, sapla::InvalidUID);

    // A copy shares the model.
    const NodeInstance copy = first;
    EXPECT_EQ(copy.model, model);
    // Copying draws no new uid, so the copy and the original can't be told apart by uid.
    EXPECT_EQ(copy.uid, first.uid);
}

TEST(NodeInstance, FirstUidsOfAProcess)
{
    // The threadsafe style re-runs this test alone in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A child that is merely forked would inherit a counter already moved by earlier tests. The &&
    // fixes the order of the two draws, 1000 before 1001, and the exit code carries the result
    // back to the parent process.
    EXPECT_EXIT(
        {
            const bool fresh = sapla::GetUID() == 1000 && sapla::GetUID() == 1001;
            std::exit(fresh ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A name equal to the old model's name counts as not chosen by the user and is replaced; any other
// name is kept.
TEST(UpdateModel, NameFollowsTheModelUnlessOwn)
{
    auto old_model = Model("Wait", BT::ACTION, {});
    auto new_model = Model("Sleep", BT::ACTION, {});
    NodeInstance same(old_model);
    NodeInstance own(old_model);
    own.instance_name = "pause";
    same.updateModel(new_model);
    own.updateModel(new_model);
    EXPECT_EQ(same.instance_name, "Sleep");
    EXPECT_EQ(own.instance_name, "pause");
    EXPECT_EQ(same.model, new_model);

    // Its name matches that of its nameless model, so it too follows the new one.
    NodeInstance unnamed(Model("", BT::ACTION, {}));
    unnamed.updateModel(new_model);
    EXPECT_EQ(unnamed.instance_name, "Sleep");
}

TEST(UpdateModel, ValuesFollowTheirPorts)
{
    auto old_model = Model("Move", BT::ACTION, { Port("a"), Port("b"), Port("c") });
    // Reordered, "b" dropped, "d" new with a default.
    auto new_model = Model("Move", BT::ACTION, { Port("c"), Port("d", "dd"), Port("a") });
    auto node = NodeWithValues(old_model);
    node->state = BT::RUNNING;
    node->attributes[sapla::comment] = "note";
    // A child known only by uid, with no pointer behind it; updateModel must keep such entries.
    node->children.push_back({ 77, {} });
    const sapla::UID uid = node->uid;
    node->updateModel(new_model);
    EXPECT_EQ(node->model, new_model);
    // Old values a=v, b=v, c=v meet the new ports c, d, a: c and a take their own values along, d
    // gets its default, and the value of b is lost with its port.
    EXPECT_EQ(node->port_values, (std::vector<std::string> { "c=v", "dd", "a=v" }));
    EXPECT_EQ(node->uid, uid);
    EXPECT_EQ(node->state, BT::RUNNING);
    EXPECT_EQ(node->attributes.at(sapla::comment), "note");
    ASSERT_EQ(node->children.size(), 1u);
    EXPECT_EQ(node->children[0].uid, 77u);
}

// A subtree node gets a model of its own instead of sharing the library's. Name and ports come
// from the library model, while icon, child range and options stay those of the old one. Old ports
// that the library doesn't know are appended with their values, where another node type would drop
// them.
TEST(UpdateModel, SubtreeKeepsValuesWithoutPortAsRemaps)
{
    auto old_model = Model("Nav", BT::SUBTREE, { Port("goal"), Port("speed"), Port("mode") });
    old_model->icon_name = "nav";
    old_model->num_children = { 0, 1 };
    old_model->options = NodeModel::SubtreePlus;
    auto library_model = Model("Navigate", BT::SUBTREE, { Port("goal"), Port("timeout", "5") });
    // A copy taken before the update, so that a change written into the shared library model would
    // be noticed.
    const auto library_ports = library_model->ports;
    auto node = NodeWithValues(old_model);
    node->updateModel(library_model);

    ASSERT_TRUE(node->model);
    EXPECT_NE(node->model, library_model);
    EXPECT_NE(node->model, old_model);
    EXPECT_EQ(library_model->ports, library_ports);
    EXPECT_EQ(node->instance_name, "Navigate");
    const NodeModel& own = *node->model;
    EXPECT_EQ(own.name, "Navigate");
    EXPECT_EQ(own.icon_name, "nav");
    EXPECT_EQ(own.num_children, (sapla::Range { 0, 1 }));
    EXPECT_EQ(own.options, NodeModel::SubtreePlus);
    // Two library ports plus the leftovers "speed" and "mode".
    ASSERT_EQ(own.ports.size(), 4u);
    EXPECT_EQ(own.ports[0], Port("goal"));
    EXPECT_EQ(own.ports[1], Port("timeout", "5"));
    ASSERT_EQ(node->port_values.size(), 4u);
    EXPECT_EQ(node->port_values[0], "goal=v");
    EXPECT_EQ(node->port_values[1], "5");
    // The two leftovers come as REMAP ports, each with its own value.
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(own.ports[i].direction, BT::REMAP);
        EXPECT_EQ(node->port_values[i], own.ports[i].name + "=v");
        // Either order of the leftovers is accepted; the check after the loop rules out the same
        // one twice.
        EXPECT_TRUE(own.ports[i].name == "speed" || own.ports[i].name == "mode");
    }
    EXPECT_NE(own.ports[2].name, own.ports[3].name);
}

TEST(UpdateModel, ShortPortValuesDoNotOverrun)
{
    auto old_model = Model("A", BT::ACTION, { Port("x"), Port("y") });
    NodeInstance node(old_model);
    // One value for two ports, so the place of "y" lies beyond the end of the vector.
    node.port_values = { "only" };
    node.updateModel(Model("A", BT::ACTION, { Port("y", "dy"), Port("x") }));
    // "y" has no old value and takes its default, while "x" carries "only" from place 0 to place
    // 1.
    EXPECT_EQ(node.port_values, (std::vector<std::string> { "dy", "only" }));
}

TEST(UpdateModel, NodeWithoutModelBecomesARealSubtree)
{
    auto library_model = Model("Navigate", BT::SUBTREE, { Port("goal", "home") });
    // Differs from the default so that its origin shows: with no old model to keep the range from,
    // it is taken from the library model.
    library_model->num_children = { 0, 1 };
    NodeInstance node;
    node.updateModel(library_model);
    ASSERT_TRUE(node.model);
    // Even with nothing to merge, the node gets a copy, so later edits to its ports don't reach
    // the library.
    EXPECT_NE(node.model, library_model);
    EXPECT_EQ(node.model->type, BT::SUBTREE);
    EXPECT_EQ(node.model->name, "Navigate");
    EXPECT_EQ(node.model->num_children, (sapla::Range { 0, 1 }));
    EXPECT_EQ(node.model->ports, library_model->ports);
    EXPECT_EQ(node.port_values, (std::vector<std::string> { "home" }));
    EXPECT_EQ(node.instance_name, "Navigate");
}

TEST(TreeInstance, RootAndFind)
{
    TreeInstance tree = MakeTree();
    EXPECT_EQ(tree.root(), tree.nodes[0]);
    EXPECT_EQ(TreeInstance().root(), nullptr);

    // A live pointer wins, even to a node of another tree.
    auto stranger = std::make_shared<NodeInstance>(tree.nodes[1]->model);
    // The uid names one node and the pointer another; the pointer decides.
    EXPECT_EQ(tree.find({ tree.nodes[2]->uid, stranger }), stranger);
    EXPECT_EQ(tree.find(tree.nodes[0]->children[1]), tree.nodes[2]);

    // An expired pointer falls back to the uid.
    NodeInstance::Ref expired { tree.nodes[1]->uid, {} };
    {
        // The only owner ends with this block, which leaves a reference whose pointer has expired
        // while its uid still names a node of the tree.
        auto gone = std::make_shared<NodeInstance>();
        expired.ptr = gone;
    }
    ASSERT_TRUE(expired.ptr.expired());
    EXPECT_EQ(tree.find(expired), tree.nodes[1]);
    // Neither an unknown uid nor a default reference is an error; both give null.
    EXPECT_EQ(tree.find({ 12345678, {} }), nullptr);
    EXPECT_EQ(tree.find({}), nullptr);
}

TEST(TreeInstance, HashFollowsContent)
{
    struct Change
    {
        const char* what;
        std::function<void(TreeInstance&)> change;
        bool changes_hash;
    };
    // Full path and node uids stay out of the hash, so the same tree built twice hashes alike.
    // Statuses and the shared models' port descriptions are part of it.
    const std::vector<Change> changes = {
        { "nothing", [](TreeInstance&) {}, false },
        { "full path", [](TreeInstance& t) { t.tree_fullpath = "a/b"; }, false },
        { "node uid", [](TreeInstance& t) { t.nodes[2]->uid = 5; }, false },
        { "tree name", [](TreeInstance& t) { t.tree_name = "Other"; }, true },
        { "description", [](TreeInstance& t) { t.nodes[2]->attributes[sapla::comment] = "x"; },
            true },
        { "status", [](TreeInstance& t) { t.nodes[1]->state = BT::SUCCESS; }, true },
        { "port value", [](TreeInstance& t) { t.nodes[2]->port_values[0] = "7"; }, true },
        { "instance name", [](TreeInstance& t) { t.nodes[0]->instance_name = "s"; }, true },
        { "model port description",
            [](TreeInstance& t) { t.nodes[1]->model->ports[0].description = "d"; }, true },
        { "child order",
            [](TreeInstance& t) {
                t.nodes[1]->port_values[0] = "1";
                std::swap(t.nodes[0]->children[0], t.nodes[0]->children[1]);
            },
            true },
    };
    for (const Change& c : changes) {
        TreeInstance tree = MakeTree();
        // Makes the two Wait nodes differ. With equal contents, swapping them in the "child order"
        // case would leave the hash unchanged.
        tree.nodes[1]->port_values[0] = "1";
        // Has to be a copy: updateHash returns a reference to tree.hash, so a reference kept here
        // would show the new value after the second call and never differ from it.
        const std::size_t before = tree.updateHash();
        c.change(tree);
        const std::size_t& after = tree.updateHash();
        EXPECT_EQ(&after, &tree.hash);
        EXPECT_EQ(after != before, c.changes_hash) << c.what;
    }
}

TEST(TreeInstance, AttributeValuesAreHashedNotKeys)
{
    TreeInstance a = MakeTree();
    TreeInstance b = MakeTree();
    a.nodes[0]->attributes[sapla::pre_skipIf] = "x";
    b.nodes[0]->attributes[sapla::pre_whileDo] = "x";
    // The same text under two different keys gives equal hashes, as a key affects only the order
    // in which values are folded.
    EXPECT_EQ(a.updateHash(), b.updateHash());
}

TEST(TreeInstance, UidOnlyChildrenHashRootAlone)
{
    TreeInstance tree = MakeTree();
    // Drops the pointers but leaves the uids and the nodes in place. The hash follows pointers
    // only and does not look a uid up in the tree.
    for (auto& ref : tree.nodes[0]->children)
        ref.ptr.reset();
    const NodeInstance& root = *tree.nodes[0];
    EXPECT_EQ(sapla::GetHash(root, true), sapla::GetHash(root, false));
    std::size_t expected = 0;
    sapla::HashCombine(expected, tree.tree_name, sapla::GetHash(root, false));
    EXPECT_EQ(tree.updateHash(), expected);
}

TEST(TreeInstance, RecursiveHashSeesGrandchildren)
{
    TreeInstance tree = MakeTree();
    auto leaf = std::make_shared<NodeInstance>(tree.nodes[1]->model);
    Link(tree.nodes[1], leaf);
    tree.nodes.push_back(leaf);
    const std::size_t before = tree.updateHash();
    // The change is two levels below the root, so it reaches the tree hash only if the recursion
    // goes past the direct children.
    leaf->port_values[0] = "changed";
    EXPECT_NE(tree.updateHash(), before);
    // Without recursion the root hashes the same as in a fresh tree that never had the extra leaf.
    EXPECT_EQ(sapla::GetHash(*tree.nodes[0], false), sapla::GetHash(*MakeTree().nodes[0], false));
}

// Without a root nothing is folded after the name, not even a 0, which would itself change the
// hash.
TEST(TreeInstance, EmptyTreeHashesItsNameOnly)
{
    TreeInstance tree;
    tree.tree_name = "Empty";
    std::size_t expected = 0;
    sapla::HashCombine(expected, std::string("Empty"));
    EXPECT_EQ(tree.updateHash(), expected);
}

TEST(TreeInstance, ChildCycleDoesNotRecurseForever)
{
    TreeInstance tree = MakeTree();
    // A child that points back at the root, as a broken canvas or log might leave it.
    tree.nodes[2]->children.push_back({ tree.nodes[0]->uid, tree.nodes[0] });
    const std::size_t with_cycle = tree.updateHash();
    tree.nodes[2]->children.clear();
    // The link back to the root adds nothing at all, so the hash equals that of the tree without
    // it.
    EXPECT_EQ(tree.updateHash(), with_cycle);
}

} // namespace
