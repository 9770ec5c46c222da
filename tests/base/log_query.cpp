/*
 * Pins how log queries are numbered, described and initialised, and how the results of several are
 * summed. Uids come from one counter for the whole process, so the tests compare them with each
 * other. The one absolute check relies on a query made during static initialisation.
 */
#include "sapla2/query.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Taken while the program starts, before any test made a query.
const int kFirstUid = sapla::QueryInfo().uid;

// Uses the constant because a query made here would get a uid that depends on which tests ran
// earlier.
TEST(QueryInfo, FirstUidOfTheProcessIsOne)
{
    EXPECT_EQ(kFirstUid, 1);
}

TEST(QueryInfo, UidsCountUpAndNeverRepeat)
{
    const sapla::QueryInfo a;
    const sapla::QueryInfo b(sapla::QueryInfo::InstanceName, "Main/Door*");
    EXPECT_EQ(b.uid, a.uid + 1);
    EXPECT_EQ(b.type, sapla::QueryInfo::InstanceName);
    EXPECT_EQ(b.filter, "Main/Door*");
    const sapla::QueryInfo copy = b; // a copy is the same query
    EXPECT_EQ(copy.uid, b.uid);
    std::set<int> seen;
    // Each temporary dies before the next is made, and insert().second is false on a repeat, so
    // handing out a freed uid again would fail.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(seen.insert(sapla::QueryInfo().uid).second);
}

TEST(QueryInfo, TypeTexts)
{
    struct Case
    {
        int type;
        const char* str;
        const char* chr;
    };
    const Case cases[] = { { 0, "Node Type", "T" }, { 1, "Instance Name", "N" },
        { 2, "Unknown", "" }, { -1, "Unknown", "" } };
    for (const Case& c : cases) {
        sapla::QueryInfo info;
        info.type = static_cast<sapla::QueryInfo::Type>(c.type);
        EXPECT_EQ(info.typeStr(), c.str) << c.type;
        EXPECT_EQ(info.typeChar(), c.chr) << c.type;
    }
}

TEST(LogQuery, StartsEmpty)
{
    const auto query = std::make_shared<sapla::LogQuery>();
    EXPECT_EQ(query->order, -1);
    EXPECT_TRUE(query->visible);
    EXPECT_TRUE(query->color.empty());
    EXPECT_TRUE(query->results.transitions.empty());
    EXPECT_EQ(query->results.running_duration.count(), 0);
    EXPECT_EQ(query->results.success_count, 0);
    EXPECT_EQ(query->results.failure_count, 0);
    // Only a lower bound, since earlier tests have moved the counter.
    EXPECT_GE(query->info.uid, 1);
}

TEST(QueryResults, AppendAddsUp)
{
    sapla::QueryResults total;
    sapla::QueryResults one;
    one.transitions.push_back({ { Microseconds { 10 }, 3, BT::RUNNING }, Microseconds { 15 } });
    one.running_duration = Microseconds { 15 };
    one.success_count = 2;
    sapla::QueryResults two;
    // Its time, 5, lies before the 10 in the other result, yet it must stay second: append does
    // not sort.
    two.transitions.push_back({ { Microseconds { 5 }, 4, BT::FAILURE }, Microseconds { 0 } });
    two.running_duration = Microseconds { 7 };
    two.failure_count = 1;
    total.append(one);
    total.append(two);
    ASSERT_EQ(total.transitions.size(), 2u);
    EXPECT_EQ(total.transitions[0].transition.node_uid, 3); // in the order appended
    EXPECT_EQ(total.transitions[1].transition.node_uid, 4);
    // 15 + 7: the durations are added.
    EXPECT_EQ(total.running_duration.count(), 22);
    EXPECT_EQ(total.success_count, 2);
    EXPECT_EQ(total.failure_count, 1);
}

} // namespace
