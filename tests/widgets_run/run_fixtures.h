/*
 * Supplies tests with a filled data hub, a scoped change of the global format, and a conversion
 * from seconds to microseconds.
 */
#pragma once

#include "data_controller.h"
#include "fixtures.h"
#include "utils/transitions_model.h"

#include <sapla2/models.h>
#include <sapla2/tree.h>
#include <sapla2/xml_parsing.h>

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

/** A data hub holding one tree `treeName` with the given (uid, instance name) nodes. */
inline std::unique_ptr<DataController> MakeHub(
    const QString& treeName, const std::vector<std::pair<sapla::UID, std::string>>& nodes)
{
    auto hub = std::make_unique<DataController>(nullptr);
    auto model = std::make_shared<sapla::NodeModel>();
    model->name = "Action";
    model->type = BT::ACTION;
    auto tree = std::make_shared<sapla::TreeInstance>();
    tree->tree_name = treeName.toStdString();
    for (const auto& [uid, name] : nodes) {
        auto node = std::make_shared<sapla::NodeInstance>(model);
        node->uid = uid;
        node->instance_name = name;
        tree->nodes.push_back(node);
    }
    hub->insertTree(TreeID { "tcp://host:5555/" + treeName, treeName }, tree);
    return hub;
}

/// Sets the process-wide format generation for a scope.
class ScopedFormat
{
public:
    // The old value is saved in the initialiser, before the body overwrites it, and the destructor
    // puts it back. Copying is disabled because a copy would restore it a second time.
    explicit ScopedFormat(BT::BTFormat format)
        : _previous(sapla::BTFormat)
    {
        sapla::BTFormat = format;
    }
    ~ScopedFormat() { sapla::BTFormat = _previous; }
    ScopedFormat(const ScopedFormat&) = delete;
    ScopedFormat& operator=(const ScopedFormat&) = delete;

private:
    BT::BTFormat _previous;
};

inline Microseconds Sec(double seconds)
{
    // The cast cuts towards zero, so half a unit is added away from zero to round to the nearest
    // microsecond. If 13.0004 s comes out a hair below 13000400, the result is still 13000400;
    // -1.6 us becomes -2.1 and then -2.
    return Microseconds(static_cast<std::int64_t>(seconds * 1e6 + (seconds >= 0 ? 0.5 : -0.5)));
}
