// Content hashes pinned against the fold written out by hand, so that a field hashed in the
// wrong order, left out or hashed twice shows up even where a change test would still pass.
#include "sapla2/tree.h"
#include "sapla2/tree_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

using sapla::NodeInstance;
using sapla::NodeModel;
using sapla::PortModel;

// One folding step: seed ^= h + golden + (seed << 6) + (seed >> 2), unsigned 64-bit.
struct Fold
{
    std::uint64_t seed = 0;

    Fold& text(const std::string& s) { return raw(std::hash<std::string> {}(s)); }
    // The cast wraps a negative number modulo 2^64, so -3 enters as 0xfffffffffffffffd.
    Fold& number(std::int64_t v) { return raw(static_cast<std::uint64_t>(v)); }
    Fold& raw(std::uint64_t h)
    {
        // Both shifts read the seed from before this step. Since the earlier seed is mixed into
        // each new one, folding the same values in another order gives another result.
        seed ^= h + 0x9e3779b9ULL + (seed << 6) + (seed >> 2);
        return *this;
    }
};

const PortModel PortA { "goal", BT::INOUT, "home", "Pose", "where to go" };
const PortModel PortB { "speed", BT::INPUT, "", "double", "" };

// The fold order is default value, description, direction, name, type, which differs from the
// order in which the fields are initialised above.
std::uint64_t PortFold(const PortModel& p)
{
    return Fold {}
        .text(p.default_value)
        .text(p.description)
        .number(p.direction)
        .text(p.name)
        .text(p.type_id)
        .seed;
}

NodeModel::Ptr MakeModel()
{
    auto model = std::make_shared<NodeModel>();
    model->name = "Move";
    model->type = BT::DECORATOR;
    // A negative minimum makes the widening visible: filled with zeros instead of the sign, it
    // would give another hash.
    model->num_children = { -3, sapla::Range::MAX };
    model->ports = { PortA, PortB };
    return model;
}

TEST(HashOrder, Port)
{
    EXPECT_EQ(sapla::GetHash(PortA), PortFold(PortA));
    EXPECT_EQ(sapla::GetHash(PortB), PortFold(PortB));
}

// The order is name, minimum, maximum, type, then the ports in list order. Each port enters as one
// finished hash, not as five separate fields.
TEST(HashOrder, ModelWithNegativeMinimum)
{
    const NodeModel::Ptr model = MakeModel();
    // The negative minimum enters sign-extended.
    const std::uint64_t expected = Fold {}
                                       .text("Move")
                                       .number(-3)
                                       .number(sapla::Range::MAX)
                                       .number(BT::DECORATOR)
                                       .raw(PortFold(PortA))
                                       .raw(PortFold(PortB))
                                       .seed;
    EXPECT_EQ(sapla::GetHash(*model), expected);
}

TEST(HashOrder, NodeAndTree)
{
    const NodeModel::Ptr model = MakeModel();
    auto root = std::make_shared<NodeInstance>(model);
    auto child = std::make_shared<NodeInstance>(model);
    root->instance_name = "first";
    root->state = BT::FAILURE;
    root->port_values = { "p0", "p1" };
    // Inserted out of order: the map hands them back in enumerator order.
    root->attributes[sapla::sub_fullpath] = "late";
    root->attributes[sapla::comment] = "early";
    child->state = BT::IDLE_FROM_SUCCESS;
    // The child is reached through the pointer in this entry; the recursive hash below depends on
    // it.
    root->children.push_back({ child->uid, child });

    const std::uint64_t model_hash = sapla::GetHash(*model);
    // The child keeps what its constructor took from the model: the name "Move" and the two port
    // defaults as values. It has no attributes, so the values follow directly on the status.
    const std::uint64_t child_hash = Fold {}
                                         .raw(model_hash)
                                         .text("Move")
                                         .number(BT::IDLE_FROM_SUCCESS)
                                         .text("home")
                                         .text("")
                                         .seed;
    // The node without its children: model hash, name, status, attributes, port values. The
    // attribute values enter without their keys.
    const Fold flat = Fold {}
                          .raw(model_hash)
                          .text("first")
                          .number(BT::FAILURE)
                          .text("early")
                          .text("late")
                          .text("p0")
                          .text("p1");
    EXPECT_EQ(sapla::GetHash(*child, true), child_hash);
    EXPECT_EQ(sapla::GetHash(*root, false), flat.seed);
    // Continues on a copy, because raw changes the object it is called on and flat is still needed
    // below.
    const std::uint64_t deep = Fold(flat).raw(child_hash).seed;
    EXPECT_EQ(sapla::GetHash(*root, true), deep);

    sapla::TreeInstance tree;
    tree.tree_name = "Main";
    tree.tree_fullpath = "not hashed";
    tree.nodes = { root, child };
    // Starts a new fold with the tree name and adds the root's recursive hash. The child is also
    // in nodes but enters only once, through the root.
    EXPECT_EQ(tree.updateHash(), Fold {}.text("Main").raw(deep).seed);

    // The steps, as a caller that keeps subtree hashes folds them, give the same values.
    EXPECT_EQ(sapla::GetNodeHash(*child, model_hash), child_hash);
    // GetNodeHash leaves the children out, so a caller has to add their hashes itself, in child
    // order. CombineChildHash does this in place, which is why this variable is not const.
    std::size_t folded = sapla::GetNodeHash(*root, model_hash);
    EXPECT_EQ(folded, flat.seed);
    sapla::CombineChildHash(folded, child_hash);
    EXPECT_EQ(folded, deep);
    // Compares with the value that updateHash stored in the tree above, so that call must come
    // first.
    EXPECT_EQ(sapla::TreeHash("Main", folded), tree.hash);
}

} // namespace
