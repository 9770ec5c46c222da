/*
 * Pins the texts of the behaviour tree enums, the way hashes are combined and the process-wide uid
 * counter. The text tests include values without a text, for which toStr returns null and
 * fromString changes nothing. The uid test draws from several threads at once and looks for
 * duplicates.
 */
#include "sapla2/base.h"
#include "sapla2/bt_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// EXPECT_EQ on two const char* compares addresses, while strings compare by content. Null gets a
// marker, as building a std::string from it is undefined.
std::string Text(const char* s)
{
    return s ? s : "<null>";
}

TEST(Vocabulary, Texts)
{
    EXPECT_EQ(Text(BT::toStr(BT::INPUT)), "Input");
    EXPECT_EQ(Text(BT::toStr(BT::REMAP)), "Remapping");
    EXPECT_EQ(Text(BT::toStr(static_cast<BT::PortDirection>(4))), "<null>");
    EXPECT_EQ(Text(BT::toStr(BT::UNDEFINED)), "Undefined");
    EXPECT_EQ(Text(BT::toStr(BT::SUBTREE)), "SubTree");
    EXPECT_EQ(Text(BT::toStr(static_cast<BT::NodeType>(6))), "<null>");
    EXPECT_EQ(Text(BT::toStr(BT::SKIPPED)), "SKIPPED");
    for (auto idle : { BT::IDLE_FROM_RUNNING, BT::IDLE_FROM_SUCCESS, BT::IDLE_FROM_FAILURE })
        EXPECT_EQ(BT::toStr(idle), nullptr);
    EXPECT_EQ(BT::toStr(static_cast<BT::NodeStatus>(5)), nullptr);
}

TEST(Vocabulary, FromStringIsExact)
{
    struct Case
    {
        const char* text;
        BT::NodeStatus expected;
    };
    const Case cases[] = {
        { "IDLE", BT::IDLE },
        { "RUNNING", BT::RUNNING },
        { "SUCCESS", BT::SUCCESS },
        { "FAILURE", BT::FAILURE },
        { "SKIPPED", BT::SKIPPED },
        { "Idle", BT::RUNNING },
        { "", BT::RUNNING },
        { "IDLE ", BT::RUNNING },
        { "IDLE_FROM_RUNNING", BT::RUNNING },
    };
    for (const Case& c : cases) {
        // Starts as RUNNING to show that a text without an exact match leaves the variable as it
        // was.
        BT::NodeStatus status = BT::RUNNING;
        BT::fromString(c.text, status);
        EXPECT_EQ(status, c.expected) << c.text;
    }
}

TEST(Base, HashCombine)
{
    std::size_t seed = 0;
    sapla::HashCombine(seed, 0);
    // With seed and value both 0 the shifts add nothing and only the constant remains.
    EXPECT_EQ(seed, 0x9e3779b9u);

    // A negative int is sign-extended, so -1 folds in as all bits set.
    std::size_t a = 0;
    sapla::HashCombine(a, -1);
    // The sum wraps around to 0x9e3779b8, one less than the constant.
    EXPECT_EQ(a, static_cast<std::size_t>(~0ULL + 0x9e3779b9ULL));

    // Several values fold left to right, the same as one call each.
    std::size_t many = 0;
    sapla::HashCombine(many, 1, std::string("x"), BT::SUBTREE);
    std::size_t each = 0;
    sapla::HashCombine(each, 1);
    sapla::HashCombine(each, std::string("x"));
    sapla::HashCombine(each, BT::SUBTREE);
    EXPECT_EQ(many, each);
}

TEST(Base, UidsAreUniqueAcrossThreads)
{
    const sapla::UID first = sapla::GetUID();
    EXPECT_EQ(sapla::GetUID(), first + 1);

    std::vector<std::vector<sapla::UID>> got(4);
    std::vector<std::thread> threads;
    // Each thread appends to its own list, so the counter is all they share; the outer vector has
    // its full size beforehand, which keeps the references valid.
    for (auto& list : got)
        threads.emplace_back([&list] {
            for (int i = 0; i < 1000; ++i)
                list.push_back(sapla::GetUID());
        });
    for (auto& t : threads)
        t.join();
    std::set<sapla::UID> all;
    for (const auto& list : got)
        all.insert(list.begin(), list.end());
    // 4 threads times 1000 draws; any uid handed out twice would make the set smaller.
    EXPECT_EQ(all.size(), 4000u);
}

} // namespace
