/*
 * Checks what a graph model announces and how it renumbers connections when ports and nodes are
 * added or removed. Most port tests start from a fan, in which source i feeds in-port i of one
 * target; after the change, the map from port to source shows which connection went where. Signal
 * spies are attached after the setup, so they count only the step under test. Each slot builds its
 * own model, so the slots can run in any order.
 */
#include "test_graph_model.h"

#include <QtNodes/internal/connection_id_utils.h>

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

using namespace QtNodes;

namespace {

// A target node with n in-ports, each fed by its own source node.
struct Fan
{
    TestGraphModel model;
    NodeId target = InvalidNodeId;
    std::vector<NodeId> sources;

    // Node and source must both exist before they are connected, hence the target first and then
    // one source per turn. For n = 3 the wiring starts as 0 to 0, 1 to 1, 2 to 2.
    explicit Fan(unsigned int n)
    {
        target = model.addTestNode("target", n, 0);
        for (unsigned int i = 0; i < n; ++i) {
            sources.push_back(model.addTestNode(QString("s%1").arg(i), 0, 1));
            model.connect(sources.back(), 0, target, i);
        }
    }

    // in-port index -> source index, for every connection of the target.
    std::map<PortIndex, std::size_t> wiring() const
    {
        std::map<PortIndex, std::size_t> result;
        for (const ConnectionId& id : model.allConnectionIds(target)) {
            // The position in sources identifies a connection even after its port has moved. An
            // out node that isn't listed would give sources.size(), such as 5 in a fan of 5, and
            // fail the comparison.
            const auto it = std::find(sources.begin(), sources.end(), id.outNodeId);
            result[id.inPortIndex] = std::size_t(it - sources.begin());
        }
        return result;
    }
};

} // namespace

using Wiring = std::map<PortIndex, std::size_t>;
// Lets the map travel through test columns. The alias hides the comma of std::map, which the
// preprocessor would take as a separator between macro arguments.
Q_DECLARE_METATYPE(Wiring)

class ModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setPortLayoutEmitsOnlyOnChange()
    {
        TestGraphModel model;
        QCOMPARE(model.portLayout(), PortLayout::Horizontal);
        QSignalSpy spy(&model, &AbstractGraphModel::portLayoutUpdated);
        model.setPortLayout(PortLayout::Horizontal);
        QCOMPARE(spy.count(), 0);
        model.setPortLayout(PortLayout::Vertical);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<PortLayout>(), PortLayout::Vertical);
        QCOMPARE(model.portLayout(), PortLayout::Vertical);
        model.setPortLayout(PortLayout::Vertical);
        QCOMPARE(spy.count(), 1);
    }

    void baseDefaults()
    {
        TestGraphModel model;
        const NodeId id = model.addTestNode("a", 1, 1);
        model.setLocked(id, true);
        AbstractGraphModel& base = model;
        // The qualified call skips virtual dispatch, so the base class's own version answers
        // instead of the override.
        QVERIFY(base.AbstractGraphModel::saveNode(id).isEmpty());
        // The node was locked above, yet the base version reports no flags.
        QCOMPARE(base.AbstractGraphModel::nodeFlags(id), NodeFlags(NodeFlag::NoFlags));
        QVERIFY(base.detachPossible(ConnectionId { id, 0, id, 0 }));
        QSignalSpy created(&model, &AbstractGraphModel::nodeCreated);
        QJsonObject json = model.saveNode(id);
        // 99 is a free id, so a clash with an existing node can't be the reason why nothing is
        // created.
        json["id"] = 99;
        base.AbstractGraphModel::loadNode(json);
        QCOMPARE(created.count(), 0);
        QVERIFY(!model.nodeExists(99));
    }

    void deletingPortsShiftsLaterConnections_data()
    {
        QTest::addColumn<uint>("first");
        QTest::addColumn<uint>("last");
        QTest::addColumn<Wiring>("expected");
        // Ports 1 and 2 go with their connections; sources 3 and 4 move down by two, to ports 1
        // and 2.
        QTest::newRow("middle") << 1u << 2u << Wiring { { 0, 0 }, { 1, 3 }, { 2, 4 } };
        // The range is cut at the last real port, 4, so ports 3 and 4 go and nothing has to move.
        QTest::newRow("last beyond end") << 3u << 10u << Wiring { { 0, 0 }, { 1, 1 }, { 2, 2 } };
        QTest::newRow("first port")
            << 0u << 0u << Wiring { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 } };
    }

    void deletingPortsShiftsLaterConnections()
    {
        QFETCH(uint, first);
        QFETCH(uint, last);
        QFETCH(Wiring, expected);
        Fan fan(5);
        fan.model.removePorts(fan.target, PortType::In, first, last);
        QCOMPARE(fan.wiring(), expected);
    }

    void deletingPortsOutsideTheSideChangesNothing()
    {
        Fan fan(3);
        QSignalSpy deleted(&fan.model, &AbstractGraphModel::connectionDeleted);
        // With 3 ports the last index is 2, so this range starts outside; the next one ends before
        // it starts. The closing portsDeleted must then find nothing to add back.
        fan.model.portsAboutToBeDeleted(fan.target, PortType::In, 3, 4);
        fan.model.portsAboutToBeDeleted(fan.target, PortType::In, 2, 1);
        fan.model.portsDeleted();
        QCOMPARE(deleted.count(), 0);
        QCOMPARE(fan.wiring(), (Wiring { { 0, 0 }, { 1, 1 }, { 2, 2 } }));
    }

    void insertingPortsShiftsConnections_data()
    {
        QTest::addColumn<uint>("first");
        QTest::addColumn<Wiring>("expected");
        // Two new ports at 1 push sources 1 and 2 up to ports 3 and 4, while source 0 lies below
        // the insertion and stays.
        QTest::newRow("at 1") << 1u << Wiring { { 0, 0 }, { 3, 1 }, { 4, 2 } };
        // Index 3 equals the port count, which appends; no connection lies at or after it.
        QTest::newRow("after last") << 3u << Wiring { { 0, 0 }, { 1, 1 }, { 2, 2 } };
        QTest::newRow("at 0") << 0u << Wiring { { 2, 0 }, { 3, 1 }, { 4, 2 } };
    }

    void insertingPortsShiftsConnections()
    {
        QFETCH(uint, first);
        QFETCH(Wiring, expected);
        Fan fan(3);
        fan.model.insertPorts(fan.target, PortType::In, first, 2);
        QCOMPARE(fan.wiring(), expected);
    }

    void insertingBeyondTheEndStops()
    {
        Fan fan(3);
        QSignalSpy deleted(&fan.model, &AbstractGraphModel::connectionDeleted);
        // Appending would start at 3, so 4 would leave a gap and no connection is touched.
        fan.model.portsAboutToBeInserted(fan.target, PortType::In, 4, 5);
        fan.model.portsInserted();
        QCOMPARE(deleted.count(), 0);
    }

    void outSideKeepsTheInEnds()
    {
        TestGraphModel model;
        const NodeId source = model.addTestNode("source", 0, 3);
        const NodeId a = model.addTestNode("a", 1, 0);
        const NodeId b = model.addTestNode("b", 2, 0);
        model.connect(source, 0, a, 0);
        model.connect(source, 2, b, 1);
        // Out-port 1 has no connection, so none is lost; the one on port 2 moves down to 1 and
        // keeps its in end.
        model.removePorts(source, PortType::Out, 1, 1);
        // Tuples compare the ports too, which the ordering of ConnectionId leaves out.
        const std::set<std::tuple<NodeId, PortIndex, NodeId, PortIndex>> expected {
            { source, 0, a, 0 }, { source, 1, b, 1 }
        };
        std::set<std::tuple<NodeId, PortIndex, NodeId, PortIndex>> actual;
        for (const ConnectionId& id : model.allConnections()) {
            actual.insert({ id.outNodeId, id.outPortIndex, id.inNodeId, id.inPortIndex });
        }
        QCOMPARE(actual, expected);
    }

    void shiftedConnectionsReaddedInRecordedOrder()
    {
        Fan fan(4);
        QSignalSpy created(&fan.model, &AbstractGraphModel::connectionCreated);
        // Port 0 takes its connection with it, and those on ports 1, 2 and 3 are announced again
        // as 0, 1 and 2, in that order.
        fan.model.removePorts(fan.target, PortType::In, 0, 0);
        QCOMPARE(created.count(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(created.at(i).at(0).value<ConnectionId>().inPortIndex, PortIndex(i));
        }
    }

    // Paste asks for all new ids before it creates any node: they must all differ.
    void newNodeIdNeverRepeatsBeforeNodesExist()
    {
        TestGraphModel model;
        std::set<NodeId> ids;
        for (int i = 0; i < 10; ++i) {
            ids.insert(model.newNodeId());
        }
        QCOMPARE(ids.size(), std::size_t(10));
        const NodeId node = model.addTestNode("a", 0, 0);
        QVERIFY(!ids.contains(node));
        model.deleteNode(node);
        // Deleting a node doesn't hand its id out again straight away.
        QVERIFY(model.newNodeId() != node);
    }

    void deleteNodeRemovesConnectionsFirst()
    {
        Fan fan(2);
        // One list for both signals records their order relative to each other, which two separate
        // spies would not show.
        QStringList events;
        connect(&fan.model, &AbstractGraphModel::connectionDeleted, this,
            [&events] { events << "connection"; });
        connect(
            &fan.model, &AbstractGraphModel::nodeDeleted, this, [&events] { events << "node"; });
        QVERIFY(fan.model.deleteNode(fan.target));
        QCOMPARE(events, (QStringList { "connection", "connection", "node" }));
        QVERIFY(!fan.model.deleteNode(fan.target));
    }

    void positionChangeEmitsBeforeReturning()
    {
        TestGraphModel model;
        const NodeId id = model.addTestNode("a", 0, 0);
        QSignalSpy moved(&model, &AbstractGraphModel::nodePositionUpdated);
        QVERIFY(model.setNodeData(id, NodeRole::Position, QPointF(5, 6)));
        // Checked without running the event loop, so a queued signal would not have arrived yet.
        QCOMPARE(moved.count(), 1);
        QCOMPARE(model.nodeData(id, NodeRole::Position).toPointF(), QPointF(5, 6));
    }

    void loadNodeRestoresSavedNode()
    {
        TestGraphModel model;
        const NodeId id = model.addTestNode("a", 2, 3, QPointF(10, 20));
        QJsonObject json = model.saveNode(id);
        QCOMPARE(json["id"].toInteger(), qint64(id));
        QCOMPARE(json["position"].toObject()["y"].toDouble(), 20.0);
        // Above 2^31, so reading the id as int would lose it; it also differs from the original
        // node, which is still in the model.
        json["id"] = qint64(3000000000LL);
        QSignalSpy created(&model, &AbstractGraphModel::nodeCreated);
        model.loadNode(json);
        QCOMPARE(created.count(), 1);
        QCOMPARE(model.nodeData(3000000000u, NodeRole::OutPortCount).toUInt(), 3u);
        QCOMPARE(model.nodeData(3000000000u, NodeRole::Position).toPointF(), QPointF(10, 20));
    }

    void loadNodeRejectsMalformedJson_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Counts on the first node of a fresh model having id 0.
        QTest::newRow("taken id") << "id" << QJsonValue(0);
        QTest::newRow("negative id") << "id" << QJsonValue(-1);
        QTest::newRow("id as text") << "id" << QJsonValue("7");
        QTest::newRow("no position") << "position" << QJsonValue(QJsonValue::Undefined);
        // 2^40 cut to 32 bits is 0, which would pass as a node without in-ports if the range
        // weren't checked first.
        QTest::newRow("huge port count") << "inPorts" << QJsonValue(qint64(1) << 40);
    }

    void loadNodeRejectsMalformedJson()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        TestGraphModel model;
        QJsonObject json = model.saveNode(model.addTestNode("a", 1, 1));
        // A free id makes the saved JSON loadable, so only the row's own change can cause the
        // refusal.
        json["id"] = 50;
        if (value.isUndefined()) {
            json.remove(key);
        } else {
            json[key] = value;
        }
        model.loadNode(json);
        QCOMPARE(model.allNodeIds().size(), std::size_t(1));
    }
};

int runModelTests(int argc, char** argv)
{
    ModelTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "basics_model.moc"
