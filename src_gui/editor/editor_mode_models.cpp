// Node-model library edits: models added, removed and the SubTree model of each tree name, with
// the palette and the project mark kept in step with the library.
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "data_prompts.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "widgets/node_model_editor_dialog.h"
#include "widgets/node_models_widget.h"
#include "widgets/nodes_tree_model.h"
#include "widgets/project_widget.h"

#include <sapla2/models.h>

#include <QDebug>

#include <memory>

namespace {

const QString kSubTree = QStringLiteral("SubTree");

QString TypeText(const sapla::NodeModel& model)
{
    // A type without a text gives an empty string.
    const char* text = BT::toStr(model.type);
    return QString::fromUtf8(text ? text : "");
}

} // namespace

void EditorMode::connectPaletteRequests()
{
    // The dialogs have no parent and live only while the operation runs.
    const auto library = [this] { return _data_controller->modelLibrary(); };
    // The library is fetched anew for each request, so a dialog starts from its current content
    // and not from the state when the connections were made. The dialog can live on the stack
    // because the runner returns only after exec() has ended.
    connect(_models_widget, &NodeModelsWidget::editModelRequested, this,
        [this, library](const QString& name) {
            NodeModelEditorDialog editor(library(), name, false, nullptr);
            runModelEditor(&editor, name);
        });
    connect(_models_widget, &NodeModelsWidget::viewModelRequested, this,
        [this, library](const QString& name) {
            // The viewer shares the editor's runner and so also shows which trees use the model.
            NodeModelEditorDialog viewer(library(), name, false, nullptr);
            viewer.setReadOnly();
            runModelEditor(&viewer, name);
        });
    connect(_models_widget, &NodeModelsWidget::removeModelRequested, this,
        &EditorMode::onRemoveModelRequested);
    connect(_models_widget, &NodeModelsWidget::cloneModelRequested, this,
        [this, library](const QString& name) {
            NodeModelEditorDialog creator(library(), name, true, nullptr);
            runModelCreator(&creator);
        });
    connect(_models_widget, &NodeModelsWidget::createCustomModelRequested, this,
        [this, library](const QString& type) {
            NodeModelEditorDialog creator(library(), type, nullptr);
            runModelCreator(&creator);
        });
    // The second argument limits the import to node models; no tree is opened from the chosen
    // file.
    connect(_models_widget, &NodeModelsWidget::importModelRequested, this, [this] {
        QString filter = QStringLiteral("Single XML (*.xml)");
        browseFile(&filter, true);
    });
    connect(_models_widget, &NodeModelsWidget::removeSubtreeOrphansRequested, this,
        &EditorMode::onRemoveSubtreeOrphans);
}

void EditorMode::runModelEditor(NodeModelEditorDialog* editor, QString editedModelName)
{
    // The users and canvases are collected under the old name before anything changes. After a
    // rename from "Move" to "MoveTo", a search for the old name would no longer find the rebound
    // nodes.
    const ProjectData::NodesUsingModel users
        = _data_controller->getNodesUsingModel(editedModelName);
    QStringList invalidTabs;
    const QList<TreeID> canvases
        = _view_controller->widgetsWithModel(editedModelName, &invalidTabs);
    // A canvas in an invalid state stops the edit before the dialog opens, so no input is lost.
    if (!invalidTabs.isEmpty()) {
        DataPrompts::current().warning(_panel_widget, QStringLiteral("Can't modify Model"),
            QStringLiteral("The following tabs are in an invalid state. Fix them before "
                           "modifying the model:\n\n")
                + invalidTabs.join(QLatin1Char('\n')),
            QMessageBox::Cancel, QMessageBox::Cancel);
        return;
    }

    const QString usage = modelUsage(editedModelName).join(QLatin1Char('\n'));
    if (!usage.isEmpty())
        editor->setWarning(QStringLiteral("Model being used in the following trees:\n\n") + usage);
    if (editor->exec() != QDialog::Accepted)
        return;
    sapla::NodeModel result = editor->getModel();
    // The last point at which the edit can be refused without a trace: the library, the nodes and
    // the palette are all still unchanged.
    if (!_view_controller->overrideNodeModel(editedModelName, result, usage))
        return;

    // A model the editor may not remove (a built-in one) is never replaced under its users.
    if (!removeNodeModel(editedModelName, QString()))
        return;
    // One shared object goes to the nodes, the canvases and the library, so they all refer to the
    // same model. The old entry had to be removed first: an edit that keeps the name would
    // otherwise be turned away by addNodeModel as already taken.
    auto model = std::make_shared<sapla::NodeModel>();
    model->copyFrom(result);
    for (const auto& [treeId, nodes] : users) {
        for (const sapla::NodeInstance::Ptr& node : nodes)
            node->updateModel(model);
    }
    // A tree shown in two panes is listed twice; its canvases are all reached by one call.
    QList<TreeID> edited;
    // The canvases are still addressed by the old name, together with the new model.
    for (const TreeID& treeId : canvases) {
        if (edited.contains(treeId))
            continue;
        edited.append(treeId);
        _view_controller->editNodesWithModel(treeId, editedModelName, model);
    }
    addNodeModel(model);
    // The rebound nodes change what their files save: their trees and files are marked.
    for (const auto& [treeId, nodes] : users) {
        // The hash is recomputed before onTreeUpdated, so that call finds one that matches the
        // rebound nodes.
        if (const sapla::TreeInstance::Ptr tree = _data_controller->findTree(treeId, true))
            tree->updateHash();
        onTreeUpdated(treeId);
    }
}

void EditorMode::runModelCreator(NodeModelEditorDialog* creator)
{
    if (creator->exec() != QDialog::Accepted)
        return;
    // The new model is handed to the hub instead of addNodeModel; this method does not touch the
    // palette itself.
    _data_controller->onNodeModelNeeded(creator->getModel());
}

QStringList EditorMode::modelUsage(const QString& modelName) const
{
    QStringList entries;
    // Each tree gives one entry, however many of its nodes use the model.
    for (const auto& [treeId, nodes] : _data_controller->getNodesUsingModel(modelName))
        entries.append(treeId.toShortName());
    return entries;
}

void EditorMode::listInPalette(const sapla::NodeModel& model)
{
    const QString name = QString::fromStdString(model.name);
    // The hub announces a model it already held as well; the palette lists each name once.
    if (!_palette_names.insert(name).second)
        return;
    _nodes_models->addModel(name, TypeText(model), model.hasOption(sapla::NodeModel::Builtin),
        model.hasOption(sapla::NodeModel::Editable));
}

void EditorMode::addNodeModel(sapla::NodeModel::Ptr model)
{
    if (!model)
        return;
    // With a taken name the existing library entry wins, and neither the palette nor the project
    // mark changes.
    if (!_data_controller->addModel(model)) {
        qWarning() << TypeText(*model).toUtf8().constData() << QString::fromStdString(model->name);
        return;
    }
    listInPalette(*model);
    refreshProjectMark();
}

sapla::NodeModel::Ptr EditorMode::addSubTreeNodeModel(
    const QString& name, sapla::NodeModel::Ptr baseModel)
{
    // Both an error and a null pointer count as not found. A model that does exist is returned
    // whatever its type, and baseModel is then ignored.
    if (const sapla::Expected<sapla::NodeModel::Ptr> existing = _data_controller->findModel(name);
        existing && *existing)
        return *existing;
    sapla::NodeModel::Ptr model = sapla::createSubTreeModel(name.toStdString(), baseModel);
    addNodeModel(model);
    return model;
}

bool EditorMode::removeNodeModel(const QString& modelName, QString type)
{
    // The library decides first. If it refuses, the palette entry stays, so the two lists do not
    // drift apart.
    if (!_data_controller->removeModel(modelName, type))
        return false;
    removeFromPalette(modelName, type);
    refreshProjectMark();
    return true;
}

void EditorMode::onRemoveModelRequested(QString modelName)
{
    // Usage is checked here because removeNodeModel itself does not look for nodes that still
    // refer to the model.
    const QStringList users = modelUsage(modelName);
    if (users.isEmpty()) {
        removeNodeModel(modelName, QString());
        return;
    }
    QString list;
    for (const QString& user : users)
        list += user + QLatin1Char('\n');
    DataPrompts::current().warning(_panel_widget, QStringLiteral("Can't delete the model"),
        QStringLiteral("The model can't be removed, because it is still used by following "
                       "trees:\n\n%1")
            .arg(list),
        QMessageBox::Cancel, QMessageBox::Cancel);
}

void EditorMode::onRemoveSubtreeOrphans()
{
    // The names in use are gathered once, before the first removal. With A, B and C in the palette
    // and A and C in use, only B goes. Passing the SubTree type protects a model of another type
    // that has the same name.
    const std::set<QString> used = _data_controller->getAllPotentialSubtrees();
    for (const QString& name : _models_widget->getExistingSubtrees()) {
        if (!used.contains(name))
            removeNodeModel(name, kSubTree);
    }
}

void EditorMode::onModelAdded(const QString& name)
{
    // Only the name is passed in, so the model is looked up again; if the library no longer has
    // it, nothing is listed.
    const sapla::Expected<sapla::NodeModel::Ptr> model = _data_controller->findModel(name);
    if (!model || !*model)
        return;
    listInPalette(**model);
    refreshProjectMark();
}

void EditorMode::onModelUpdated(const QString& name, const QString& type)
{
    const sapla::Expected<sapla::NodeModel::Ptr> model = _data_controller->findModel(name);
    if (!model || !*model)
        return;
    // The old entry must go first: listInPalette ignores a name it has already listed, so the
    // palette would keep showing the old type and options.
    removeFromPalette(name, type);
    listInPalette(**model);
    refreshProjectMark();
}
