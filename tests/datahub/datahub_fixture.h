#pragma once

#include "data_controller.h"
#include "prompt_recorder.h"
#include "test_paths.h"
#include "tree_builders.h"

#include <sapla2/xml_parsing.h>

#include <QMap>

#include <tinyxml2.h>

#include <memory>

/** The path of a fixture file. */
inline QString Fixture(const QString& name)
{
    return QString::fromUtf8(sapla::test::DataDir()) + "/datahub/" + name;
}

/** A data controller at generation 4 with its built-in models, answering through `recorder`. */
template <typename Controller = DataController>
std::unique_ptr<Controller> MakeController(
    PromptRecorder& recorder, BT::BTFormat format = BT::KSTRN_4)
{
    sapla::BTFormat = format;
    (void)recorder; // answers every question while it lives
    auto controller = std::make_unique<Controller>(nullptr);
    controller->init();
    return controller;
}

/// The controller with its protected model operations opened up.
class OpenController : public DataController
{
public:
    using DataController::clearModels;
    using DataController::DataController;
    using DataController::loadedModels;
    using DataController::modelType;
    using DataController::removeModels;
};

/** Opens a tree file through the hub's one road for documents; false when any step refused. */
inline bool LoadTreeFile(
    DataController& controller, const QString& path, QMap<QString, sapla::TreeInstance::Ptr>& trees)
{
    const auto document = controller.loadTreeFile(path, ModelMerge::Ask);
    if (!document || !document->treesRead)
        return false;
    trees = document->trees;
    return true;
}

/** Loads a tree file and stores each tree under (path, key) with its hash. */
inline bool LoadIntoStore(DataController& controller, const QString& path)
{
    QMap<QString, sapla::TreeInstance::Ptr> trees;
    if (!LoadTreeFile(controller, path, trees))
        return false;
    TreeDocument document;
    document.trees = trees;
    controller.insertTrees(document, [&path](const QString& tree) {
        return TreeID { path, tree };
    });
    return true;
}
