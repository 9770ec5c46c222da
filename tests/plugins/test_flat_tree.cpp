// The FlatBuffers tree builder and writer on large and hostile trees: the work per node must
// stay the same however many ports, clashing names or children a log brings.
#include "flat_log_generated.h"
#include "flat_tree.h"
#include "log_fixtures.h"
#include "test_classes.h"

#include <sapla2/xml_parsing.h>

#include <QElapsedTimer>
#include <QTest>

#include <fmt/format.h>

#include <algorithm>
#include <functional>

using namespace fixtures;

namespace {

/// The best of three runs in seconds, the least disturbed by the machine.
double bestTime(const std::function<void()>& work)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    return best;
}

sapla::Expected<sapla::flatlog::LogTree> build(const QByteArray& head)
{
    std::vector<std::uint16_t> uids;
    return sapla::flatlog::BuildLogTree(
        *Serialization::GetBehaviorTree(head.constData() + 4), uids);
}

sapla::Expected<std::string> buildAndWrite(const QByteArray& head)
{
    auto tree = build(head);
    if (!tree)
        return sapla::Unexpected(tree.error());
    return sapla::flatlog::WriteLogTree(*tree);
}

// One action whose model has `ports` ports, each remapped by the node.
QByteArray manyPorts(int ports)
{
    FlatTree tree;
    FlatModel model { "Wide", 1, {} };
    FlatNode node { 1, {}, "wide", "Wide", {}, 0 };
    for (int i = 0; i < ports; ++i) {
        model.ports.push_back({ fmt::format("p{}", i), 0, "", "" });
        node.remaps.emplace_back(fmt::format("p{}", ports - 1 - i), fmt::format("{}", i));
    }
    tree.models = { model };
    tree.nodes = { node };
    return FlatHead(tree);
}

// A sequence over `count` subtrees of one name, each with a remap of its own: every model
// after the first clashes with all earlier ones.
QByteArray clashingSubtrees(int count)
{
    FlatTree tree;
    tree.models = { { "Sequence", 3, {} }, { "Leaf", 1, {} } };
    FlatNode root { 1, {}, "Sequence", "Sequence", {}, 0 };
    std::vector<FlatNode> rest;
    for (int i = 0; i < count; ++i) {
        const auto sub = static_cast<std::uint16_t>(2 + 2 * i);
        root.children.push_back(sub);
        rest.push_back({ sub, { static_cast<std::uint16_t>(sub + 1) }, "Sub", "SubTree",
            { { fmt::format("r{}", i), "x" } }, 0 });
        rest.push_back({ static_cast<std::uint16_t>(sub + 1), {}, "leaf", "Leaf", {}, 0 });
    }
    tree.nodes = { root };
    tree.nodes.insert(tree.nodes.end(), rest.begin(), rest.end());
    return FlatHead(tree);
}

// A sequence over `count` leaves, listed after as many unrelated leaves that the children's
// uids must be found past.
QByteArray wideRoot(int count)
{
    FlatTree tree;
    tree.models = { { "Sequence", 3, {} }, { "Leaf", 1, {} } };
    FlatNode root { 1, {}, "Sequence", "Sequence", {}, 0 };
    std::vector<FlatNode> nodes;
    for (int i = 0; i < count; ++i)
        nodes.push_back({ static_cast<std::uint16_t>(2 + i), {}, "other", "Leaf", {}, 0 });
    for (int i = 0; i < count; ++i) {
        const auto uid = static_cast<std::uint16_t>(2 + count + i);
        root.children.push_back(uid);
        nodes.push_back({ uid, {}, "leaf", "Leaf", {}, 0 });
    }
    root.children.push_back(65535); // names no node: passed over
    tree.nodes = { root };
    tree.nodes.insert(tree.nodes.end(), nodes.begin(), nodes.end());
    return FlatHead(tree);
}

} // namespace

void TestFlatTree::portsAreMatchedInLinearTime()
{
    // regression: each remap was compared with every port of the model (100,000 ports: 100 s)
    const QByteArray small = manyPorts(2000), large = manyPorts(16000);
    const double t_small = bestTime([&] { QVERIFY(build(small)); });
    const double t_large = bestTime([&] { QVERIFY(build(large)); });
    // Eight times the ports: linear work takes about 8 times as long (more once the tables leave
    // the cache), quadratic 64 times; a busy machine adds noise to the small case.
    QVERIFY2(t_large < 40 * std::max(t_small, 1e-3),
        qPrintable(QStringLiteral("%1 s against %2 s").arg(t_large).arg(t_small)));
    auto tree = build(large);
    QVERIFY(tree);
    const auto& node = *tree->tree.nodes.front();
    QCOMPARE(node.port_values.front(), std::string("15999"));
    QCOMPARE(node.port_values.back(), std::string("0"));
}

void TestFlatTree::tooManyAttributesAreRefusedBeforeWriting()
{
    const int ports = static_cast<int>(sapla::MaxElementAttributes);
    const auto written = buildAndWrite(manyPorts(ports));
    QVERIFY(!written);
    QCOMPARE(written.error(),
        fmt::format("Log file is corrupted: node 1 has more than {} attributes",
            sapla::MaxElementAttributes));
    QVERIFY(buildAndWrite(manyPorts(ports - 3)));
}

void TestFlatTree::clashingNamesAreNumberedAsBefore()
{
    // Taken suffixes are skipped: a model already named "Sub_3" keeps that name.
    FlatTree tree;
    tree.models = { { "Sequence", 3, {} }, { "Sub_3", 1, {} }, { "Leaf", 1, {} } };
    tree.nodes = { { 1, { 2, 3, 5, 7, 9 }, "Sequence", "Sequence", {}, 0 },
        { 2, {}, "s3", "Sub_3", {}, 0 } };
    for (std::uint16_t i = 0; i < 4; ++i) {
        const auto sub = static_cast<std::uint16_t>(3 + 2 * i);
        tree.nodes.push_back({ sub, { static_cast<std::uint16_t>(sub + 1) }, "Sub", "SubTree",
            { { fmt::format("r{}", i), "x" } }, 0 });
        tree.nodes.push_back({ static_cast<std::uint16_t>(sub + 1), {}, "leaf", "Leaf", {}, 0 });
    }
    auto built = build(FlatHead(tree));
    QVERIFY(built);
    QVERIFY(sapla::flatlog::WriteLogTree(*built));
    QStringList names;
    for (const auto& node : built->tree.nodes) {
        if (node->instance_name == "Sub")
            names << QString::fromStdString(node->model->name);
    }
    QCOMPARE(names, (QStringList { "Sub", "Sub_2", "Sub_4", "Sub_5" }));
}

void TestFlatTree::clashingNamesTakeLinearTime()
{
    // regression: each clash searched "X_2", "X_3", ... from the start (32,000: over a minute)
    const QByteArray small = clashingSubtrees(1000), large = clashingSubtrees(8000);
    const double t_small = bestTime([&] { QVERIFY(buildAndWrite(small)); });
    const double t_large = bestTime([&] { QVERIFY(buildAndWrite(large)); });
    QVERIFY2(t_large < 40 * std::max(t_small, 1e-3),
        qPrintable(QStringLiteral("%1 s against %2 s").arg(t_large).arg(t_small)));
    const auto xml = buildAndWrite(large);
    QVERIFY(xml);
    QVERIFY(xml->find("ID=\"Sub_8000\"") != std::string::npos);
}

void TestFlatTree::childrenAreFollowedNotSearched()
{
    // regression: writing looked each child up among all nodes (65,535 children: 12 s)
    const QByteArray small = wideRoot(4000), large = wideRoot(32000);
    const double t_small = bestTime([&] { QVERIFY(buildAndWrite(small)); });
    const double t_large = bestTime([&] { QVERIFY(buildAndWrite(large)); });
    QVERIFY2(t_large < 40 * std::max(t_small, 1e-3),
        qPrintable(QStringLiteral("%1 s against %2 s").arg(t_large).arg(t_small)));
    auto built = build(small);
    QVERIFY(built);
    const auto& root = *built->tree.nodes.front();
    QCOMPARE(root.children.size(), std::size_t { 4000 }); // the uid without a node is gone
    QCOMPARE(root.children.front().ptr.lock(), built->tree.nodes[4001]);
}
