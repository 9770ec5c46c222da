// Node and model operations of the project store.
#include "project_data.h"

// ---- Nodes ----

ProjectData::NodesUsingModel ProjectData::getNodesUsingModel(QString model_name) const
{
    // Converted once, because model names are std::string and every node is compared with it.
    const std::string name = model_name.toStdString();
    NodesUsingModel result;
    for (const auto& [id, tree] : _instances) {
        if (!tree)
            continue;
        std::vector<sapla::NodeInstance::Ptr> nodes;
        for (const auto& node : tree->nodes) {
            if (node && node->model && node->model->name == name)
                nodes.push_back(node);
        }
        // Trees without a matching node get no entry, so an empty result means that the model is
        // unused.
        if (!nodes.empty())
            result.emplace_back(id, std::move(nodes));
    }
    return result;
}

// Scans the trees in key order and compares the full uid. The node returned is shared with its
// tree, so a change to it shows in the store.
sapla::Expected<std::pair<TreeID, sapla::NodeInstance::Ptr>> ProjectData::getNodeWithUID(
    sapla::UID uid) const
{
    for (const auto& [id, tree] : _instances) {
        if (!tree)
            continue;
        for (const auto& node : tree->nodes) {
            if (node && node->uid == uid)
                return std::make_pair(id, node);
        }
    }
    return sapla::Unexpected("No tree contains a node with the uid.");
}

const QString& ProjectData::getNodeNameWithUID(sapla::UID uid)
{
    const auto key = static_cast<std::uint16_t>(uid & 0xFFFFu);
    if (const auto it = _names_by_UID.find(key); it != _names_by_UID.end())
        return it->second;
    // A failed lookup is not cached, so a node loaded later is still found by the next call.
    const auto node = getNodeWithUID(uid);
    if (!node)
        return _nan_name_string;
    return _names_by_UID[key] = QString::fromStdString(node->second->instance_name);
}

void ProjectData::onStatusChange(const BT::NodeStatusMap& statusMap)
{
    for (const auto& [id, tree] : _instances) {
        if (!tree)
            continue;
        for (const auto& node : tree->nodes) {
            if (!node || node->uid == 0)
                continue;
            // The status map is keyed by the low 16 bits: a node with uid 0x10005 takes the status
            // stored under 5. Nodes without an entry keep their state, so a partial map is enough.
            const auto it = statusMap.find(static_cast<std::uint16_t>(node->uid & 0xFFFFu));
            if (it != statusMap.end())
                node->state = it->second;
        }
    }
}

// Ends the life of the cached names, so references obtained from getNodeNameWithUID must not be
// kept across this call.
void ProjectData::clear()
{
    _instances.clear();
    _file_includes.clear();
    _names_by_UID.clear();
}

// ---- Models ----

sapla::Expected<sapla::NodeModel::Ptr> ProjectData::findModel(const std::string& modelName) const
{
    const auto it = _model_library->find(modelName);
    if (it == _model_library->end())
        return sapla::Unexpected("Model not found.");
    return it->second;
}

sapla::Expected<sapla::NodeModel::Ptr> ProjectData::findModel(const QString& modelName) const
{
    return findModel(modelName.toStdString());
}

BT::NodeType ProjectData::modelType(const QString& model) const
{
    const auto found = findModel(model);
    // A name stored with a null model gives UNDEFINED too, like an absent one.
    return found && *found ? (*found)->type : BT::UNDEFINED;
}

bool ProjectData::addModel(sapla::NodeModel::Ptr model)
{
    if (!model)
        return false;
    return _model_library->emplace(model->name, std::move(model)).second;
}

// An empty `typestr` accepts any type and receives the type found; otherwise it must equal that
// type's text. `force` lifts the built-in check but not the type check.
bool ProjectData::removeModel(const QString& modelName, QString& typestr, bool force)
{
    const auto it = _model_library->find(modelName.toStdString());
    if (it == _model_library->end())
        return false;
    const sapla::NodeModel::Ptr& model = it->second;
    if (model && model->hasOption(sapla::NodeModel::Builtin) && !force)
        return false;

    // A null model has the empty text as its type, so it can be removed only with an empty
    // `typestr`.
    const char* text = model ? BT::toStr(model->type) : nullptr;
    const QString typeText = QString::fromUtf8(text ? text : "");
    if (typestr.isEmpty())
        typestr = typeText;
    if (typestr != typeText)
        return false;
    _model_library->erase(it);
    return true;
}

QStringList ProjectData::loadedModels() const
{
    QStringList names;
    for (const auto& [name, model] : *_model_library) {
        // A null model has no options to ask for and is listed as loaded.
        if (!model || !model->hasOption(sapla::NodeModel::Builtin))
            names.append(QString::fromStdString(name));
    }
    return names;
}

QStringList ProjectData::allModels() const
{
    QStringList names;
    for (const auto& [name, model] : *_model_library)
        names.append(QString::fromStdString(name));
    return names;
}
