/*
 * Checks connection ids as plain values of four numbers: how they compare, sort, hash, give up one
 * side, and pass through JSON and QVariant. QTest runs the private slots by itself; a slot with a
 * partner ending in _data runs once per row of that partner and fetches its columns by name. The
 * slots share no state, since each builds its own ids. A single function wraps the class so that
 * one main can run it with others.
 */
#include <QtNodes/internal/connection_id_utils.h>
#include <QtNodes/internal/definitions.h>

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <set>
#include <unordered_map>
#include <unordered_set>

using namespace QtNodes;

class IdentifierTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invalidConstantsHaveAllBitsSet()
    {
        // 4294967295 is 2^32 - 1, the top of the unsigned 32-bit range, which leaves 0 free as an
        // ordinary id or index.
        QCOMPARE(InvalidNodeId, 4294967295u);
        QCOMPARE(InvalidPortIndex, 4294967295u);
        QCOMPARE(int(NodeRole::OutPortCount), 9);
        QCOMPARE(int(NodeRole::Widget), 10);
        QCOMPARE(unsigned(NodeFlag::SearchMatched), 4u);
    }

    void equalityUsesAllFields()
    {
        const ConnectionId a { 1, 2, 3, 4 };
        QVERIFY(a == (ConnectionId { 1, 2, 3, 4 }));
        QVERIFY(a != (ConnectionId { 1, 2, 3, 5 }));
        QVERIFY(a != (ConnectionId { 1, 9, 3, 4 }));
    }

    void orderingIgnoresPorts()
    {
        // The fields run out node, out port, in node, in port. These two differ only in ports, so
        // neither sorts before the other although they are not equal.
        const ConnectionId a { 1, 0, 2, 0 };
        const ConnectionId b { 1, 1, 2, 3 };
        QVERIFY(!(a < b) && !(b < a));
        QVERIFY((ConnectionId { 1, 9, 2, 9 }) < (ConnectionId { 1, 0, 3, 0 }));
        // The out node decides first: 1 sorts before 2 even though the in node 9 is larger than 0.
        QVERIFY((ConnectionId { 1, 9, 9, 9 }) < (ConnectionId { 2, 0, 0, 0 }));
        // Compared unsigned: the invalid id sorts last.
        QVERIFY((ConnectionId { 0, 0, 0, 0 }) < (ConnectionId { InvalidNodeId, 0, 0, 0 }));

        // std::set treats equivalent ids as duplicates and drops b, while the unordered containers
        // use equality and the hash and keep both. Parallel connections between the same two nodes
        // therefore don't fit in a std::set.
        std::set<ConnectionId> ordered { a, b };
        QCOMPARE(ordered.size(), std::size_t(1));
        std::unordered_set<ConnectionId> unordered { a, b };
        QCOMPARE(unordered.size(), std::size_t(2));
        std::unordered_map<ConnectionId, int> map { { a, 1 }, { b, 2 } };
        QCOMPARE(map.at(b), 2);
    }

    void hashFoldsFieldsInOrder()
    {
        // Reference values worked out separately from the fold formula.
        QCOMPARE(connectionIdHash(ConnectionId { 1, 2, 3, 4 }), std::uint64_t(706246304519042ULL));
        QCOMPARE(connectionIdHash(ConnectionId {}), std::uint64_t(1897848274750233ULL));
        // The same numbers in reverse must hash differently, which rules out a fold that ignores
        // order, such as a plain XOR.
        QVERIFY(connectionIdHash({ 1, 2, 3, 4 }) != connectionIdHash({ 4, 3, 2, 1 }));
    }

    void sideAccessors_data()
    {
        QTest::addColumn<PortType>("type");
        QTest::addColumn<uint>("node");
        QTest::addColumn<uint>("port");
        QTest::addColumn<PortType>("opposite");
        QTest::newRow("out") << PortType::Out << 1u << 2u << PortType::In;
        QTest::newRow("in") << PortType::In << 3u << 4u << PortType::Out;
        QTest::newRow("none") << PortType::None << InvalidNodeId << InvalidPortIndex
                              << PortType::None;
    }

    void sideAccessors()
    {
        QFETCH(PortType, type);
        QFETCH(uint, node);
        QFETCH(uint, port);
        QFETCH(PortType, opposite);
        const ConnectionId id { 1, 2, 3, 4 };
        QCOMPARE(getNodeId(type, id), node);
        QCOMPARE(getPortIndex(type, id), port);
        QCOMPARE(oppositePort(type), opposite);
    }

    void incompleteAndCompleteIds()
    {
        const ConnectionId id { 1, 2, 3, 4 };
        const ConnectionId noOut = makeIncompleteConnectionId(id, PortType::Out);
        QVERIFY(noOut == (ConnectionId { InvalidNodeId, InvalidPortIndex, 3, 4 }));
        const ConnectionId noIn = makeIncompleteConnectionId(id, PortType::In);
        QVERIFY(noIn == (ConnectionId { 1, 2, InvalidNodeId, InvalidPortIndex }));
        // None is handled like In, so it blanks the in side.
        QVERIFY(makeIncompleteConnectionId(id, PortType::None) == noIn);

        // No side is passed: an invalid out side is filled, otherwise the in side is.
        QVERIFY(makeCompleteConnectionId(noOut, 7, 8) == (ConnectionId { 7, 8, 3, 4 }));
        QVERIFY(makeCompleteConnectionId(noIn, 7, 8) == (ConnectionId { 1, 2, 7, 8 }));
        // A complete id gets its in side replaced.
        QVERIFY(makeCompleteConnectionId(id, 7, 8) == (ConnectionId { 1, 2, 7, 8 }));
    }

    void jsonRoundTripUsesStoredKeys()
    {
        const ConnectionId id { 10, 1, 20, 2 };
        const QJsonObject json = toJson(id);
        QCOMPARE(json["outNodeId"].toInteger(), 10);
        QCOMPARE(json["outPortIndex"].toInteger(), 1);
        // This spelling of the key is part of the stored format; the check for inNodeId below
        // fails if it is changed.
        QCOMPARE(json["intNodeId"].toInteger(), 20);
        QCOMPARE(json["inPortIndex"].toInteger(), 2);
        QVERIFY(!json.contains("inNodeId"));
        QVERIFY(fromJson(json) == id);
    }

    void fromJsonMissingOrBadFieldIsInvalid_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("fraction") << QJsonValue(1.5);
        QTest::newRow("negative") << QJsonValue(-3);
        // This is 2^32. Cut to 32 bits it would become 0, a usable port index.
        QTest::newRow("beyond 32 bits") << QJsonValue(qint64(4294967296LL));
        QTest::newRow("string") << QJsonValue("5");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    }

    void fromJsonMissingOrBadFieldIsInvalid()
    {
        QFETCH(QJsonValue, value);
        QJsonObject json = toJson({ 1, 2, 3, 4 });
        // Removed for every row first, so the undefined row leaves the key absent and the others
        // put a bad value in its place.
        json.remove("inPortIndex");
        if (!value.isUndefined()) {
            json["inPortIndex"] = value;
        }
        const ConnectionId id = fromJson(json);
        QCOMPARE(id.inPortIndex, InvalidPortIndex);
        // A bad field spoils only itself; the in node next to it is still read.
        QCOMPARE(id.inNodeId, 3u);
    }

    // Ids read as int would turn every id from 2^31 up into the invalid id.
    void fromJsonKeepsIdsAbove2Pow31()
    {
        const ConnectionId id { 2147483648u, 0, 4294967294u, 1 };
        QVERIFY(fromJson(toJson(id)) == id);
        QCOMPARE(idFromJson(QJsonValue(qint64(3000000000LL))), 3000000000u);
    }

    void enumsTravelInVariants()
    {
        const QVariant layout = QVariant::fromValue(PortLayout::Vertical);
        QCOMPARE(layout.value<PortLayout>(), PortLayout::Vertical);
        const QMetaEnum roles = QMetaEnum::fromType<NodeRole>();
        QCOMPARE(roles.keyToValue("OutPortCount"), 9);
        // No role has the value 8, and valueToKey answers an unknown value with null.
        QCOMPARE(roles.valueToKey(8), nullptr);
        const QVariant type = QVariant::fromValue(NodeDataType { "id", "name" });
        QCOMPARE(type.value<NodeDataType>().name, QStringLiteral("name"));
    }
};

int runIdentifierTests(int argc, char** argv)
{
    IdentifierTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "basics_identifiers.moc"
