/*
 * Checks a JSON fragment of copied nodes before a canvas takes it in, and reduces it to the nodes
 * whose models are acceptable. SanitizeFragment first tests the overall shape, then each node and
 * connection; one fault there refuses the whole fragment with a message for the user. Only after
 * that does a second pass drop nodes with unacceptable models and reset unknown statuses. The
 * fragment is written back at the very end, so a refused one stays unchanged.
 */
#include "canvas/clipboard_fragment.h"

#include <sapla2/validation.h>
#include <sapla2/xml_parsing.h>

#include <QJsonArray>
#include <QObject>

#include <limits>
#include <set>

namespace QtNodes {

namespace {

// Accepts whole numbers from 0 to 4294967294. The string "3" fails on its type, and 1.5 fails the
// last test because toInteger yields 0 for a number with a fraction.
bool IsIdValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // Graph ids are 32-bit; all bits set is the invalid id.
    return number >= 0 && number < double(std::numeric_limits<std::uint32_t>::max())
        && number == double(value.toInteger());
}

// A missing point is allowed, as positions are optional; one that is present must be an object
// with numeric x and y.
bool IsPoint(const QJsonValue& value)
{
    if (value.isUndefined())
        return true;
    const QJsonObject point = value.toObject();
    return value.isObject() && point.value("x").isDouble() && point.value("y").isDouble();
}

// Lists the values one by one, so a status added to the enumeration is reset to idle on paste
// until it is added here too.
bool IsKnownStatus(int status)
{
    switch (status) {
    case BT::IDLE:
    case BT::RUNNING:
    case BT::SUCCESS:
    case BT::FAILURE:
    case BT::SKIPPED:
    case BT::IDLE_FROM_RUNNING:
    case BT::IDLE_FROM_SUCCESS:
    case BT::IDLE_FROM_FAILURE:
        return true;
    default:
        return false;
    }
}

// Returns a phrase, not a sentence; SanitizeFragment builds the full text, as in "Node 3 of the
// copied data is not valid: its id is used twice."
sapla::Valid CheckNode(const QJsonValue& value, std::set<qint64>& ids)
{
    if (!value.isObject())
        return sapla::Unexpected("it is not an object");
    const QJsonObject node = value.toObject();
    if (!IsIdValue(node.value("id")))
        return sapla::Unexpected("its id is not a node id");
    // The set is shared by all nodes of one fragment, so a failed insertion means an earlier node
    // has this id. The check above must come first, since it ensures that the conversion is exact.
    if (!ids.insert(node.value("id").toInteger()).second)
        return sapla::Unexpected("its id is used twice");
    if (!node.value("node-model").isString() || node.value("node-model").toString().isEmpty())
        return sapla::Unexpected("it names no model");
    if (!node.value("internal-data").isObject())
        return sapla::Unexpected("it has no node data");
    if (!IsPoint(node.value("position")))
        return sapla::Unexpected("its position is not a point");
    return {};
}

sapla::Valid CheckConnection(const QJsonValue& value)
{
    const QJsonObject connection = value.toObject();
    if (!value.isObject())
        return sapla::Unexpected("a connection is not an object");
    // The second key really is spelled "intNodeId", as in the connection JSON of QtNodes; changing
    // it here alone would refuse connections written that way.
    for (const char* key : { "outNodeId", "intNodeId" }) {
        if (!IsIdValue(connection.value(key)))
            return sapla::Unexpected("a connection names no node");
    }
    return {};
}

/** Whether the node's model may enter this canvas: a library model, or a valid backup. */
bool ModelAcceptable(const QJsonObject& node, const sapla::NodeModelLibrary* library)
{
    const std::string name = node.value("node-model").toString().toStdString();
    if (!sapla::CheckModelName(name))
        return false;
    // A model the library knows needs no backup, and the backup is then not even parsed.
    if (library && library->contains(name))
        return true;
    const auto parsed
        = sapla::ParseNodeModel(node.value("node-model-backup").toString().toStdString());
    // Parsing must succeed and also yield a model. Its name must equal the one the node states, or
    // the node would bring in a different model than it claims.
    return parsed && *parsed && (*parsed)->name == name && sapla::CheckModelName((*parsed)->name);
}

} // namespace

// An empty result means the fragment may be pasted. The library may be null, in which case each
// node depends on its backup. Refused model names are appended once per node, so the list can hold
// duplicates, and dropping nodes is not an error.
sapla::Valid SanitizeFragment(
    QJsonObject& fragment, const sapla::NodeModelLibrary* library, QStringList& refusedModels)
{
    if (!fragment.value("nodes").isArray())
        return sapla::Unexpected("The copied data holds no list of nodes.");
    const QJsonArray nodes = fragment.value("nodes").toArray();
    // Limits the work before any node is looked at.
    if (nodes.size() > kMaxPastedNodes) {
        return sapla::Unexpected(QObject::tr("The copied data holds %1 nodes; at most %2 can be "
                                             "pasted at once.")
                                     .arg(nodes.size())
                                     .arg(kMaxPastedNodes)
                                     .toStdString());
    }
    const QJsonValue connections = fragment.value("connections");
    // Connections may be missing altogether; toArray then gives an empty array and the loop
    // further down does nothing.
    if (!connections.isUndefined() && !connections.isArray())
        return sapla::Unexpected("The copied data holds no list of connections.");
    const QJsonValue layout = fragment.value("layout");
    if (!layout.isUndefined() && layout != QJsonValue(0) && layout != QJsonValue(1))
        return sapla::Unexpected("The copied data names an unknown layout.");
    if (!IsPoint(fragment.value("base-position")))
        return sapla::Unexpected("The copied data has no valid anchor position.");

    std::set<qint64> ids;
    for (int i = 0; i < nodes.size(); ++i) {
        // The message counts nodes from one, so index 0 is reported as node 1.
        if (auto valid = CheckNode(nodes[i], ids); !valid)
            return sapla::Unexpected("Node " + std::to_string(i + 1)
                + " of the copied data is not valid: " + valid.error() + ".");
    }
    for (const QJsonValue& connection : connections.toArray()) {
        if (auto valid = CheckConnection(connection); !valid)
            return sapla::Unexpected("The copied data is not valid: " + valid.error() + ".");
    }

    // Values read from a QJsonArray are copies, so the accepted nodes are collected into a new
    // array, in their old order.
    QJsonArray kept;
    for (const QJsonValue& value : nodes) {
        QJsonObject node = value.toObject();
        if (!ModelAcceptable(node, library)) {
            refusedModels.append(node.value("node-model").toString());
            continue;
        }
        // A missing status reads as idle and passes; a number outside the known values is
        // replaced, while the node itself is kept.
        if (!IsKnownStatus(node.value("status").toInt(BT::IDLE)))
            node["status"] = int(BT::IDLE);
        kept.append(node);
    }
    fragment["nodes"] = kept;
    return {};
}

} // namespace QtNodes
