/*
 * Gives the editor access to its trees and node models, which live in one store, and adds the
 * signals, the questions to the user and the choice of built-in models. Many methods only pass the
 * call on to that store. Of the model methods here, onNodeModelNeeded() and removeModels()
 * announce what they did, while addModel() and removeModel() emit nothing and leave that to their
 * caller. Setting the format replaces the whole model library, so init() uses it to fill the
 * library and clear() can use it to start again.
 */
#include "data_controller.h"

#include "data_prompts.h"
#include "utils/builtin_models.h"

#include <sapla2/xml_parsing.h>

#include <QWidget>

DataController::DataController(QWidget* parent)
    : QObject(parent)
    , _parent_widget(parent)
{
}

// ---- Generation ----

void DataController::init()
{
    // Setting the format to its present value looks redundant, but it loads the built-in models
    // and corrects an unsupported value.
    setFormat(format());
}

BT::BTFormat DataController::format() const
{
    return sapla::BTFormat;
}

void DataController::setFormat(BT::BTFormat newFormat)
{
    // A generation without a built-in list (say, from a damaged settings file) would leave an
    // empty library behind; fall back to the newest one.
    if (newFormat != BT::KSTRN_3 && newFormat != BT::KSTRN_4)
        newFormat = BT::KSTRN_4;
    // The format is a global of the sapla library, not a member, so the change applies to all code
    // that reads it.
    sapla::BTFormat = newFormat;
    removeModels(_instances.allModels());
    loadModelsOnlyFromFile(BuiltinModelsPath(newFormat), true);
}

void DataController::clear(bool promptForModels)
{
    _instances.clear();
    // Without the prompt this is a full reset: the loaded models go, and setFormat() then rebuilds
    // the built-in list. With the prompt the library stays as the user's answer left it.
    clearModels(promptForModels);
    if (!promptForModels)
        setFormat(format());
}

// ---- Models ----

std::shared_ptr<sapla::NodeModelLibrary> DataController::modelLibrary() const
{
    return _instances.model_library();
}

sapla::Expected<sapla::NodeModel::Ptr> DataController::findModel(const QString& modelName) const
{
    return _instances.findModel(modelName);
}

bool DataController::addModel(sapla::NodeModel::Ptr model)
{
    return _instances.addModel(std::move(model));
}

bool DataController::removeModel(const QString& modelName, QString& type)
{
    return _instances.removeModel(modelName, type, false);
}

void DataController::onNodeModelNeeded(sapla::NodeModel model)
{
    // The store takes models by shared pointer, so the received value is first copied into an
    // object of its own.
    auto copy = std::make_shared<sapla::NodeModel>();
    copy->copyFrom(model);
    _instances.addModel(copy);
    emit modelAdded(QString::fromStdString(model.name));
}

// The names are taken by value, so the loop runs over a fixed list while the library shrinks. A
// signal goes out only for a model that was really removed, with the type filled in by the store.
void DataController::removeModels(QStringList models)
{
    for (const QString& name : models) {
        QString type;
        if (_instances.removeModel(name, type, true))
            emit modelRemoved(name, type);
    }
}

void DataController::clearModels(bool prompt)
{
    const QStringList models = loadedModels();
    // An empty list asks nothing. One model gives "1 custom Node Model" and "remove it", three
    // give "3 custom Node Models" and "remove them".
    if (!models.isEmpty() && prompt) {
        const bool one = models.size() == 1;
        const QString text
            = QStringLiteral("You still have %0 custom Node Model%1 in your "
                             "editor. Do you want to remove %2?")
                  .arg(QString::number(models.size()), one ? QString() : QStringLiteral("s"),
                      one ? QStringLiteral("it") : QStringLiteral("them"));
        const auto answer = DataPrompts::current().warning(_parent_widget,
            QStringLiteral("Remove Custom Node Models?"), text, QMessageBox::Yes | QMessageBox::No,
            QMessageBox::Yes);
        // Only No keeps the models; any other answer goes on to remove them.
        if (answer == QMessageBox::No)
            return;
    }
    removeModels(models);
}

// ---- Trees ----

void DataController::insertTree(const TreeID& treeId, sapla::TreeInstance::Ptr tree)
{
    // The hash is updated before the pointer is moved into the store, because afterwards it can no
    // longer be used here. A null tree is passed on without this step.
    if (tree)
        tree->updateHash();
    _instances.insertTree(treeId, std::move(tree));
}

QList<TreeID> DataController::insertTrees(
    const TreeDocument& document, const std::function<TreeID(const QString&)>& keyOf)
{
    // The caller decides through keyOf which id each tree name gets. The returned ids follow the
    // order of the document's trees.
    QList<TreeID> keys;
    keys.reserve(document.trees.size());
    for (auto it = document.trees.cbegin(); it != document.trees.cend(); ++it) {
        keys.append(keyOf(it.key()));
        insertTree(keys.back(), it.value());
    }
    return keys;
}

void DataController::removeTree(TreeID treeId)
{
    _instances.removeTree(treeId);
}

void DataController::removeTreesByFilename(const QString& path)
{
    _instances.removeTreesByFilename(path);
}

sapla::TreeInstance::Ptr DataController::moveInstance(const TreeID& oldId, const TreeID& newId)
{
    return _instances.moveInstance(oldId, newId);
}

sapla::TreeInstance::Ptr DataController::findTree(const TreeID& treeId, bool silent) const
{
    return _instances.findTree(treeId, silent);
}

QStringList DataController::getTreenamesByFile(const QString& path) const
{
    return _instances.getTreenamesByFile(path);
}

std::set<QString> DataController::filesHavingTree(const QString& treeName) const
{
    return _instances.filesHavingTree(treeName);
}

std::set<QString> DataController::getAllPotentialSubtrees() const
{
    return _instances.getAllPotentialSubtrees();
}

ProjectData::NodesUsingModel DataController::getNodesUsingModel(const QString& modelName) const
{
    return _instances.getNodesUsingModel(modelName);
}

sapla::Expected<std::pair<TreeID, std::string>> DataController::getNodeWithUID(sapla::UID uid) const
{
    const auto found = _instances.getNodeWithUID(uid);
    if (!found)
        return sapla::Unexpected(found.error());
    // Returns copies of the tree id and the instance name, so the caller does not get hold of the
    // node itself.
    return std::make_pair(found->first, found->second->instance_name);
}

const QString& DataController::getNodeNameWithUID(sapla::UID uid)
{
    return _instances.getNodeNameWithUID(uid);
}

bool DataController::isAddingTreePossible(TreeID treeId)
{
    // The same name is refused only within one file: a second "Main" in a.xml is rejected, but
    // "Main" in b.xml passes this check.
    if (filesHavingTree(treeId.treeName).contains(treeId.filePath)) {
        DataPrompts::warn(_parent_widget, QStringLiteral("Duplicated Behavior Tree"),
            QStringLiteral("The same file can not contain multiple trees with the same name"));
        return false;
    }
    // A name passes if its model type is undefined or already a subtree. A name taken by another
    // type, such as an action, is refused after a warning.
    const BT::NodeType type = modelType(treeId.treeName);
    if (type != BT::UNDEFINED && type != BT::SUBTREE) {
        DataPrompts::warn(_parent_widget, QStringLiteral("A model with the same name exists."),
            QStringLiteral("A SubTree can not have the same name of an existing model."));
        return false;
    }
    return true;
}
