/*
 * Stands in for the user when the data controller asks something: scripted answers go in, and a
 * record of the questions comes out. MakeController hands the recorder's callbacks to a
 * controller, which calls them while it loads; a test then compares the recorded lists with what
 * it expects. The callbacks hold a pointer to the recorder, so the recorder must stay in place and
 * outlive the controller. The load helpers open a file, take its model block before the trees, and
 * can store the trees with their hashes.
 */
#pragma once

#include "data_controller.h"
#include "data_prompts.h"
#include "tree_builders.h"

#include <sapla2/xml_parsing.h>

#include <QMap>
#include <QStringList>

#include <tinyxml2.h>

#include <deque>
#include <memory>
#include <vector>

/// Answers the data hub's questions from scripts and records every question asked.
class PromptRecorder
{
public:
    struct Warning
    {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Records whether a parent was given, not which one, so no pointer to a widget outlives
        // the call.
        bool hasParent = false;
    };
    struct Compare
    {
        std::string current;
        std::string incoming;
        std::size_t incomingPorts = 0;
        QString warning;
    };

    std::vector<Warning> warnings;
    std::vector<DataPrompts::FormatQuestion> formats;
    QStringList wizardTexts;
    std::vector<Compare> compares;

    // Scripts; an exhausted script answers OK, Cancel, cancel and reject.
    std::deque<QMessageBox::StandardButton> warningAnswers;
    std::deque<DataPrompts::FormatAnswer> formatAnswers;
    std::deque<sapla::NodeModel::Ptr> wizardAnswers;
    std::deque<DataPrompts::CompareAnswer> compareAnswers;

    // Each callback records its question before it takes an answer, so a question that meets an
    // exhausted script still shows up in the lists.
    DataPrompts prompts()
    {
        DataPrompts p;
        p.warning
            = [this](QWidget* parent, const QString& title, const QString& text,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
                  warnings.push_back({ title, text, buttons, defaultButton, parent != nullptr });
                  return take(warningAnswers, QMessageBox::Ok);
              };
        p.format = [this](QWidget*, const DataPrompts::FormatQuestion& question) {
            formats.push_back(question);
            return take(formatAnswers, DataPrompts::FormatAnswer::Cancel);
        };
        p.wizard = [this](const QString& xml) {
            wizardTexts.append(xml);
            // The empty pointer means a cancelled wizard. It is spelled Ptr() because take()
            // deduces T from both arguments, and a plain nullptr would not match.
            return take(wizardAnswers, sapla::NodeModel::Ptr());
        };
        p.compare = [this](QWidget*, const sapla::NodeModel& current,
                        const sapla::NodeModel& incoming, const QString& warning) {
            compares.push_back({ current.name, incoming.name, incoming.ports.size(), warning });
            return take(compareAnswers, DataPrompts::CompareAnswer::Rejected);
        };
        return p;
    }

    QStringList warningTitles() const
    {
        QStringList titles;
        for (const auto& w : warnings)
            titles.append(w.title);
        return titles;
    }

private:
    template <typename T> static T take(std::deque<T>& script, T fallback)
    {
        if (script.empty())
            return fallback;
        // The answer is copied first, since pop_front() destroys the element that front() refers
        // to.
        T answer = script.front();
        script.pop_front();
        return answer;
    }
};

/** The path of a fixture file. */
inline QString Fixture(const QString& name)
{
    return QStringLiteral(SAPLA_TEST_DATA_DIR "/datahub/") + name;
}

/** A data controller at generation 4 with its built-in models, answering through `recorder`. */
template <typename Controller = DataController>
std::unique_ptr<Controller> MakeController(
    PromptRecorder& recorder, BT::BTFormat format = BT::KSTRN_4)
{
    // The format is a global, set before construction so that the constructor and init() already
    // see the requested generation.
    sapla::BTFormat = format;
    auto controller = std::make_unique<Controller>(nullptr);
    // Comes before init(), so that a question asked during init() already reaches the recorder.
    controller->setPrompts(recorder.prompts());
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

/** Opens a tree file the way the editor does: framing, model block, then the trees. */
inline bool LoadTreeFile(
    DataController& controller, const QString& path, QMap<QString, sapla::TreeInstance::Ptr>& trees)
{
    // Owns the elements that root and block point to, so it must live until the trees have been
    // read.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = controller.openXMLFile(path, doc);
    if (!root)
        return false;
    // The models come first, because a tree node with an unknown model leads to the wizard. A file
    // without this block goes straight on to its trees.
    if (auto* block = root->FirstChildElement("TreeNodesModel")) {
        if (!controller.loadModelFromXML(block, false, false))
            return false;
    }
    return controller.getTreesFromXml(root, trees);
}

/** Loads a tree file and stores each tree under (path, key) with its hash. */
inline bool LoadIntoStore(DataController& controller, const QString& path)
{
    QMap<QString, sapla::TreeInstance::Ptr> trees;
    // On failure no tree has reached the store, as they are all still in the local map.
    if (!LoadTreeFile(controller, path, trees))
        return false;
    for (auto it = trees.cbegin(); it != trees.cend(); ++it) {
        it.value()->updateHash();
        controller.insertTree(TreeID { path, it.key() }, it.value());
    }
    return true;
}
