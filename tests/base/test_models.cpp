/*
 * Pins which parts of a node model count for isSame, for GetHash and for copying. The two
 * comparisons differ: a port description changes the hash but not isSame, while the icon and the
 * options affect neither. A table applies one change at a time to a copy of a sample model and
 * states both expected results. Further tests cover the hash of a single port, the option bits and
 * the making of SubTree models with and without a base.
 */
#include "sapla2/models.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using sapla::NodeModel;
using sapla::PortModel;

// Returns a new model by value, so a test can change its own freely. The table below needs two
// ports that differ: it removes one, swaps them and edits each.
NodeModel MakeModel()
{
    NodeModel model;
    model.name = "Delay";
    model.icon_name = "clock";
    model.type = BT::DECORATOR;
    model.num_children = { 1, 1 };
    model.ports = { { "delay_msec", BT::INPUT, "10", "unsigned int", "Milliseconds to wait" },
        { "done", BT::OUTPUT, "", "", "" } };
    model.options = NodeModel::Editable;
    return model;
}

TEST(PortModel, SubtreeRemap)
{
    const PortModel port = PortModel::createSubtreeRemap("goal");
    EXPECT_EQ(port, (PortModel { "goal", BT::REMAP, "", "", "" }));
}

// Everything but the icon is taken over. The target starts with default values, and the source
// differs from them in options, so a field left out would show.
TEST(NodeModel, CopyFromKeepsIcon)
{
    NodeModel target;
    target.icon_name = "mine";
    NodeModel source = MakeModel();
    source.options = NodeModel::Builtin | NodeModel::SubtreePlus;
    target.copyFrom(source);
    EXPECT_EQ(target.icon_name, "mine");
    EXPECT_EQ(target.name, source.name);
    EXPECT_EQ(target.type, source.type);
    EXPECT_EQ(target.num_children, source.num_children);
    EXPECT_EQ(target.ports, source.ports);
    EXPECT_EQ(target.options, NodeModel::Builtin | NodeModel::SubtreePlus);
}

struct ModelChange
{
    const char* what;
    std::function<void(NodeModel&)> change;
    // Expected result of isSame, which must not depend on which model it is called on.
    bool same;
    // Kept apart from the flag above because the two can differ: equal models may have different
    // hashes.
    bool same_hash;
};

class ModelComparison : public testing::TestWithParam<ModelChange>
{
};

TEST_P(ModelComparison, IsSameAndHash)
{
    const NodeModel base = MakeModel();
    NodeModel other = base;
    GetParam().change(other);
    EXPECT_EQ(base.isSame(other), GetParam().same);
    // Asked in both directions, since a comparison that walks only one model's ports could
    // overlook an extra port in the other.
    EXPECT_EQ(other.isSame(base), GetParam().same);
    EXPECT_EQ(sapla::GetHash(base) == sapla::GetHash(other), GetParam().same_hash);
}

// Text comparison is exact: "Delay" against "delay" already counts as a different model. Port
// order counts as well, although the swapped ports themselves are unchanged.
INSTANTIATE_TEST_SUITE_P(Fields, ModelComparison,
    testing::Values(ModelChange { "nothing", [](NodeModel&) {}, true, true },
        ModelChange { "icon", [](NodeModel& m) { m.icon_name = "other"; }, true, true },
        ModelChange { "options", [](NodeModel& m) { m.options = NodeModel::Builtin; }, true, true },
        ModelChange {
            "description", [](NodeModel& m) { m.ports[0].description = "x"; }, true, false },
        ModelChange { "name", [](NodeModel& m) { m.name = "delay"; }, false, false },
        ModelChange { "type", [](NodeModel& m) { m.type = BT::CONTROL; }, false, false },
        ModelChange { "min", [](NodeModel& m) { m.num_children.min = 0; }, false, false },
        ModelChange { "max", [](NodeModel& m) { m.num_children.max = 2; }, false, false },
        ModelChange { "port count", [](NodeModel& m) { m.ports.pop_back(); }, false, false },
        ModelChange { "port name", [](NodeModel& m) { m.ports[1].name = "ready"; }, false, false },
        ModelChange { "port type", [](NodeModel& m) { m.ports[0].type_id = "int"; }, false, false },
        ModelChange { "port direction", [](NodeModel& m) { m.ports[1].direction = BT::INOUT; },
            false, false },
        ModelChange {
            "port default", [](NodeModel& m) { m.ports[0].default_value = "20"; }, false, false },
        ModelChange {
            "port order", [](NodeModel& m) { std::swap(m.ports[0], m.ports[1]); }, false, false }),
    [](const testing::TestParamInfo<ModelChange>& info) {
        std::string name = info.param.what;
        // Test names can't contain spaces, so "port count" becomes "port_count".
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(NodeModel, PortHashSeesEveryField)
{
    const PortModel base { "a", BT::INPUT, "d", "t", "text" };
    const std::size_t hash = sapla::GetHash(base);
    // One copy of the base for each of the five fields; each then differs from it in a single
    // place.
    std::vector<PortModel> changed(5, base);
    changed[0].name = "b";
    changed[1].direction = BT::OUTPUT;
    changed[2].default_value = "e";
    changed[3].type_id = "u";
    changed[4].description = "other";
    for (const PortModel& port : changed)
        EXPECT_NE(sapla::GetHash(port), hash) << port.name;
    // Swapping two texts between fields changes the hash too: the fields are ordered.
    EXPECT_NE(sapla::GetHash(PortModel { "d", BT::INPUT, "a", "t", "text" }), hash);
}

TEST(NodeModel, Options)
{
    NodeModel model;
    EXPECT_EQ(model.options, NodeModel::NoOption);
    EXPECT_FALSE(model.hasOption(NodeModel::Builtin));
    model.setOption(NodeModel::Builtin, true);
    model.setOption(NodeModel::Editable, true);
    EXPECT_TRUE(model.hasOption(NodeModel::Builtin));
    EXPECT_TRUE(model.hasOption(NodeModel::Editable));
    EXPECT_FALSE(model.hasOption(NodeModel::SubtreePlus));
    model.setOption(NodeModel::Builtin, false);
    // Clearing one option must leave the bits of the others alone.
    EXPECT_EQ(model.options, NodeModel::Editable);
    // Any bit of a combined option counts.
    EXPECT_TRUE(model.hasOption(NodeModel::Builtin | NodeModel::Editable));
}

// Without a base the model has no ports and is Editable. The child range is 0 to 0.
TEST(NodeModel, CreateSubTreeModelWithoutBase)
{
    const NodeModel::Ptr model = sapla::createSubTreeModel("Sub", nullptr);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->name, "Sub");
    EXPECT_EQ(model->type, BT::SUBTREE);
    EXPECT_EQ(model->num_children, (sapla::Range { 0, 0 }));
    EXPECT_TRUE(model->ports.empty());
    EXPECT_EQ(model->options, NodeModel::Editable);
    EXPECT_TRUE(model->icon_name.empty());
}

TEST(NodeModel, CreateSubTreeModelFromBase)
{
    auto base = std::make_shared<NodeModel>(MakeModel());
    // Differs from Editable, the value used when there is no base, so the check below shows that
    // the options come from the base.
    base->options = NodeModel::Builtin;
    // Name, type, child range and icon are not taken from the base: DECORATOR becomes SUBTREE, the
    // range 1 to 1 becomes 0 to 0, and "clock" is dropped. Ports and options are carried over.
    const NodeModel::Ptr model = sapla::createSubTreeModel("Sub", base);
    ASSERT_TRUE(model);
    EXPECT_NE(model, base);
    EXPECT_EQ(model->name, "Sub");
    EXPECT_EQ(model->type, BT::SUBTREE);
    EXPECT_EQ(model->num_children, (sapla::Range { 0, 0 }));
    EXPECT_EQ(model->ports, base->ports);
    EXPECT_EQ(model->options, NodeModel::Builtin);
    EXPECT_TRUE(model->icon_name.empty());
    // The copy is deep: the base model is not changed through it.
    model->ports.clear();
    EXPECT_EQ(base->ports.size(), 2u);
}

} // namespace
