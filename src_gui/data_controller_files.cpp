// Reading tree documents: framing, format generation, model blocks and trees.
#include "data_controller.h"

#include "data_prompts.h"

#include <sapla2/xml_parsing.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <tinyxml2.h>

#include <unordered_map>

namespace {

// The box title shared by the three tree steps: verification, the check for repeated names and the
// parsing of a single tree.
const QString kParseTreeTitle = QStringLiteral("Error parsing <BehaviorTree>");
// parseTree looks for this text inside a parse error to tell a missing model from other failures,
// so it has to match the wording of that error. Without a match the user gets a plain warning and
// no wizard.
const char* const kMissingModel = "Not found in NodeModelLibrary:";

// A present attribute is a given format; anything but a 32-bit decimal number reads as 0.
BT::BTFormat FormatValue(const char* text)
{
    // For example "3" gives 3, while "v4" or an empty value gives 0. That 0 equals neither KSTRN_3
    // nor KSTRN_4, so checkFormat treats the file as one of a wrong format, not as one without a
    // format.
    bool ok = false;
    const int value = QByteArray(text).toInt(&ok, 10);
    return static_cast<BT::BTFormat>(ok ? value : 0);
}

// The key a tree of a document is stored under: its name, or its full path made unique.
QString TreeKey(const sapla::TreeInstance& tree, const QHash<QString, int>& fullpathCounts)
{
    // Matches a path that already ends in a uid, such as "main/sub::12". Static, so the pattern is
    // built once and not for every tree.
    static const QRegularExpression uidSuffixRegex(QStringLiteral("::(\\d+)$"));
    const QString fullpath = QString::fromStdString(tree.tree_fullpath);
    if (fullpath.isEmpty())
        return QString::fromStdString(tree.tree_name);
    // The path serves as it stands when it already carries a uid, when no other tree of the
    // document shares it, or when there is no first node to take a uid from.
    if (uidSuffixRegex.match(fullpath).hasMatch() || fullpathCounts.value(fullpath) <= 1
        || tree.nodes.empty() || !tree.nodes.front())
        return fullpath;
    // Two trees with the path "main/sub" whose first nodes have the uids 7 and 9 get the keys
    // "main/sub::7" and "main/sub::9".
    return QStringLiteral("%1::%2").arg(fullpath, QString::number(tree.nodes.front()->uid));
}

} // namespace

// ---- Framing and generation ----

std::optional<QByteArray> DataController::readTreeFile(
    const QString& filepath, const QString& title)
{
    // A device, a pipe or a folder would never end or never start: only plain files are read.
    const QFileInfo info(filepath);
    // A path that does not exist passes this test on purpose: the open below then fails and
    // supplies the system's reason for the box.
    if (info.exists() && !info.isFile()) {
        DataPrompts::warn(
            _parent_widget, title, QStringLiteral("%1 is not a regular file.").arg(filepath));
        return std::nullopt;
    }
    QFile file(filepath);
    if (!file.open(QIODevice::ReadOnly)) {
        DataPrompts::warn(_parent_widget, title, file.errorString());
        return std::nullopt;
    }
    // The limit is turned back into MiB for the text: 256 << 20 bytes, shifted right by 20, reads
    // as 256.
    const QString tooLarge = QStringLiteral("%1 is larger than %2 MiB.")
                                 .arg(filepath, QString::number(kMaxTreeFileBytes >> 20));
    // Checked before reading, so that an oversized file is refused without its bytes being loaded.
    if (file.size() > kMaxTreeFileBytes) {
        DataPrompts::warn(_parent_widget, title, tooLarge);
        return std::nullopt;
    }
    // Bounded even when the file grows while it is read.
    QByteArray bytes = file.read(kMaxTreeFileBytes + 1);
    // The read asks for one byte more than the limit. A result that long proves the file is too
    // large, while a file of exactly the limit still passes.
    if (bytes.size() > kMaxTreeFileBytes) {
        DataPrompts::warn(_parent_widget, title, tooLarge);
        return std::nullopt;
    }
    // An empty file gives an empty array, not nullopt, and it is left to the parser to judge it.
    return bytes;
}

// The returned element belongs to `doc`, so the caller has to keep `doc` alive for as long as it
// uses the element.
tinyxml2::XMLElement* DataController::openXMLFile(QString filepath, tinyxml2::XMLDocument& doc)
{
    const std::optional<QByteArray> bytes = readTreeFile(filepath);
    return bytes ? parseXMLData(*bytes, doc) : nullptr;
}

// The steps build on each other: the generation must be settled before models are compared with
// the library, and the models must be in the library before the trees, whose nodes are looked up
// there.
sapla::Expected<TreeDocument> DataController::loadTreeDocument(
    const QByteArray& data, ModelMerge models)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = parseXMLData(data, doc);
    if (!root)
        return std::unexpected(std::string("Couldn't open the xml file"));
    // Comes before the model block, so that a document refused for its size leaves the library as
    // it was.
    if (!fitsOnCanvas(root))
        return std::unexpected(std::string("The tree is too large to show"));
    // The block is optional: without one, the trees are read against the models the library
    // already holds.
    if (tinyxml2::XMLElement* block = root->FirstChildElement("TreeNodesModel")) {
        if (!loadModelFromXML(block, false, models == ModelMerge::Force))
            return std::unexpected(std::string("Couldn't parse the models"));
    }
    TreeDocument document;
    // A failure here does not end the load. The caller still gets the includes and the main tree
    // name, with `trees` empty, and the models merged above stay in the library.
    document.treesRead = getTreesFromXml(root, document.trees);
    // Includes are collected but not opened here. One without a "path" is passed over.
    for (const tinyxml2::XMLElement* include = root->FirstChildElement("include"); include;
         include = include->NextSiblingElement("include")) {
        if (const char* path = include->Attribute("path"))
            document.includes.append(QString::fromUtf8(path));
    }
    if (const char* mainTree = root->Attribute("main_tree_to_execute"))
        document.mainTree = QString::fromUtf8(mainTree);
    return document;
}

// Each tree is measured by itself, so the limit applies to the largest tree and not to the sum of
// the document.
bool DataController::fitsOnCanvas(const tinyxml2::XMLElement* root) const
{
    for (const tinyxml2::XMLElement* tree = root->FirstChildElement("BehaviorTree"); tree;
         tree = tree->NextSiblingElement("BehaviorTree")) {
        // Every element below the tree is a node; walked without recursion, and no further than
        // the bound.
        qsizetype nodes = 0;
        const tinyxml2::XMLElement* element = tree->FirstChildElement();
        // The count goes up as an element is visited. A tree of exactly 12000 nodes ends with
        // 12000 and passes; in a larger one the walk stops at 12001, however many elements follow.
        while (element && ++nodes <= kMaxCanvasNodes) {
            if (const tinyxml2::XMLElement* child = element->FirstChildElement()) {
                element = child;
                continue;
            }
            // With no child left, climb to the nearest ancestor that has a next sibling. Stopping
            // at `tree` matters: its own sibling may be the next <BehaviorTree>, whose nodes would
            // be counted too. For A holding B and C, followed by D, the walk goes A, B, C, back up
            // to A, then D, and ends at `tree` with 4.
            while (element != tree && !element->NextSiblingElement())
                element = element->Parent()->ToElement();
            element = element == tree ? nullptr : element->NextSiblingElement();
        }
        if (nodes > kMaxCanvasNodes) {
            // The ID may be missing, in which case the message shows an empty name.
            const char* id = tree->Attribute("ID");
            DataPrompts::warn(_parent_widget, QStringLiteral("Tree too large"),
                QStringLiteral("The tree \"%1\" has more than %2 nodes: a canvas can't show a "
                               "tree that large. The file is not opened.")
                    .arg(id ? QString::fromUtf8(id) : QString(), QString::number(kMaxCanvasNodes)));
            return false;
        }
    }
    return true;
}

sapla::Expected<TreeDocument> DataController::loadTreeFile(
    const QString& filepath, ModelMerge models)
{
    const std::optional<QByteArray> bytes = readTreeFile(filepath);
    // readTreeFile has already shown its box, so the error is just passed on.
    if (!bytes)
        return std::unexpected(std::string("Couldn't open the xml file"));
    return loadTreeDocument(*bytes, models);
}

bool DataController::parseXMLText(const QByteArray& data, tinyxml2::XMLDocument& doc)
{
    // Bounded first: an element with a huge number of attributes takes the XML library
    // quadratic time.
    const sapla::Valid parsed
        = sapla::ParseXMLText(doc, std::string_view(data.constData(), size_t(data.size())));
    if (!parsed) {
        QString reason = QString::fromStdString(parsed.error());
        // The box has its own heading line, so the parser's heading is cut out to keep the message
        // from carrying two.
        reason.remove(QStringLiteral("Error parsing the XML:\n"));
        DataPrompts::warn(_parent_widget, QStringLiteral("Error parsing file"),
            QStringLiteral("Not a valid XML file:\n%0").arg(reason));
    }
    return bool(parsed);
}

tinyxml2::XMLElement* DataController::parseXMLData(
    const QByteArray& data, tinyxml2::XMLDocument& doc)
{
    if (!parseXMLText(data, doc))
        return nullptr;
    // Just a top-level <root> counts; one nested in another element is not found.
    tinyxml2::XMLElement* root = doc.FirstChildElement("root");
    if (!root) {
        DataPrompts::current().warning(_parent_widget, QStringLiteral("Missing tag <root>"),
            QStringLiteral("The file does not contain the header <root>.\nIs this "
                           "a Behavior Tree file?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return nullptr;
    }
    // Stays empty when the attribute is absent, which checkFormat handles differently from a value
    // that is wrong.
    std::optional<BT::BTFormat> format;
    if (const char* value = root->Attribute("KSTRN_format"))
        format = FormatValue(value);
    return checkFormat(format) ? root : nullptr;
}

bool DataController::checkFormat(std::optional<BT::BTFormat> formatToCheck)
{
    // Each round compares afresh, so the loop ends when the formats agree, or when the user
    // cancels or continues. For a file of V3 opened in V4, the switch is offered to V3, and the
    // next round then returns true. A file whose format read as 0 matches neither generation, so
    // switching does not get it through.
    while (true) {
        // Read again in every round, because a switch changes it while the loop runs.
        const BT::BTFormat current = format();
        if (formatToCheck && *formatToCheck == current)
            return true;
        // A file without the attribute is taken as V3 without asking; in V4 the user has to
        // decide.
        if (!formatToCheck && current == BT::KSTRN_3)
            return true;

        const int other = current == BT::KSTRN_4 ? 3 : 4;
        DataPrompts::FormatQuestion question;
        question.switchText = QStringLiteral("Switch to V%0").arg(other);
        question.text = QStringLiteral("Sapla supports Kestrune V4 and V3\nThe currently "
                                       "selected mode is V%0.\n")
                            .arg(static_cast<int>(current));
        if (formatToCheck) {
            question.title = QStringLiteral("Wrong format in <root>");
            question.text += QStringLiteral("\nYou must switch mode, before you can load this "
                                            "file.");
        } else {
            question.title = QStringLiteral("Missing format in tag <root>");
            // Continuing is offered just for a missing format. A file that names another
            // generation needs the switch.
            question.offerContinue = true;
            question.text += QStringLiteral("\nYou should add the attribute "
                                            "[KSTRN_format=\"{version}\"] to the tag "
                                            "<root>.\n\nContinue?");
        }
        question.text += QStringLiteral("\n\nWarning: The project should be closed before "
                                        "switching the format.");

        switch (DataPrompts::current().format(_parent_widget, question)) {
        case DataPrompts::FormatAnswer::Continue:
            // If Continue comes back although it was not offered, it counts as a refusal.
            return question.offerContinue;
        case DataPrompts::FormatAnswer::Switch:
            // The hub does not switch by itself here; a receiver of the signal does. It has to be
            // done by the time the emit returns, as with a direct connection, or the next round
            // asks the same question again.
            emit formatChangeRequested(static_cast<BT::BTFormat>(other));
            break; // ask again: passes when the switch happened
        case DataPrompts::FormatAnswer::Cancel:
            return false;
        }
    }
}

// ---- Model blocks ----

bool DataController::loadModelFromXML(
    tinyxml2::XMLElement* models_element, bool modelsAreBuiltin, bool force)
{
    if (!models_element)
        return false;
    // Pending models, applied only once the whole block has been accepted.
    std::unordered_map<std::string, sapla::NodeModel::Ptr> modelsToBeAdded;
    // Kept apart from the additions because a replacement also has to reach the nodes that use the
    // old model.
    std::unordered_map<std::string, sapla::NodeModel::Ptr> modelsToBeUpdated;
    const auto library = modelLibrary();

    for (auto* element = models_element->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        auto parsed = sapla::ParseNodeModel(*element);
        if (!parsed) {
            DataPrompts::warn(_parent_widget, QStringLiteral("Error parsing file"),
                QString::fromStdString(parsed.error()));
            // A model that can't be read is skipped after its warning. The rest of the block is
            // still merged, and the result can still be true.
            continue;
        }
        sapla::NodeModel::Ptr model = *parsed;
        if (modelsAreBuiltin)
            model->setOption(sapla::NodeModel::Builtin, true);

        const auto existing = library->find(model->name);
        // A name with a null entry is treated like an absent one.
        if (existing == library->end() || !existing->second) {
            // emplace keeps the first entry, so when a block gives a new name twice, the later
            // definition is ignored.
            modelsToBeAdded.emplace(model->name, model);
            continue;
        }
        const sapla::NodeModel::Ptr& current = existing->second;
        // An identical model needs no replacement: the present object stays and no signal goes
        // out.
        if (current->isSame(*model))
            continue;

        const QString name = QString::fromStdString(model->name);
        if (force) {
            // The builtin mark moves from the old model to its replacement, so the name remains a
            // builtin one. This branch asks nothing, so a forced merge can't be cancelled halfway.
            if (current->hasOption(sapla::NodeModel::Builtin)) {
                model->setOption(sapla::NodeModel::Builtin, true);
                current->setOption(sapla::NodeModel::Builtin, false);
                qInfo().noquote() << QStringLiteral(
                    "The model '%1' is builtin model and is being overriden....")
                                         .arg(name);
            }
            modelsToBeUpdated.emplace(model->name, model);
            continue;
        }
        // When not forced, a differing builtin model wins: the document's version is dropped and
        // the loop goes on with the next model.
        if (current->hasOption(sapla::NodeModel::Builtin)) {
            DataPrompts::warn(_parent_widget, QStringLiteral("Error loading  model"),
                QStringLiteral("The model '%1' is builtin model and can not be overridden.")
                    .arg(name));
            continue;
        }

        // The trees that use the current model are listed in the dialog, so the user sees what a
        // replacement would affect.
        QStringList users;
        for (const auto& [treeId, nodes] : _instances.getNodesUsingModel(name))
            users.append(treeId.toShortName());
        switch (DataPrompts::current().compare(_parent_widget, *current, *model, users.join('\n'),
            DataPrompts::CompareChoice::Offered)) {
        case DataPrompts::CompareAnswer::KeepCurrent:
            break;
        case DataPrompts::CompareAnswer::TakeNew:
            modelsToBeUpdated.emplace(model->name, model);
            break;
        case DataPrompts::CompareAnswer::Rejected:
            // Nothing has been applied yet, so leaving here also discards the models accepted
            // earlier in this block.
            return false;
        }
    }

    for (const auto& [stdName, model] : modelsToBeUpdated) {
        const QString name = QString::fromStdString(stdName);
        // Passed in empty so that the removal fills in the old type, which modelUpdated then
        // reports.
        QString oldType;
        _instances.removeModel(name, oldType, false);
        // Nodes in stored trees hold their own pointer to a model, so each one is moved to the new
        // model before the signal tells others about it.
        for (const auto& [treeId, nodes] : _instances.getNodesUsingModel(name)) {
            for (const auto& node : nodes)
                node->updateModel(model);
        }
        // Assigned rather than added, so that the new model takes the name in any case.
        (*library)[stdName] = model;
        emit modelUpdated(name, oldType);
    }
    // The map is unordered, so additions and their signals need not follow the order of the block.
    for (const auto& [stdName, model] : modelsToBeAdded) {
        _instances.addModel(model);
        emit modelAdded(QString::fromStdString(stdName));
    }
    return true;
}

bool DataController::loadModelsOnlyFromFile(QString filepath, bool modelsAreBuiltin)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // The file passes the same parse and generation check as a tree document, but its trees are
    // neither measured nor read.
    tinyxml2::XMLElement* root = openXMLFile(filepath, doc);
    if (!root)
        return false;
    tinyxml2::XMLElement* block = root->FirstChildElement("TreeNodesModel");
    if (!block) {
        DataPrompts::warn(_parent_widget, QStringLiteral("Missing TreeNodesModel"),
            QStringLiteral("The given XML doesn't contain a <TreeNodesModel>"));
        return false;
    }
    // Not forced, so a differing custom model is put to the user and a differing builtin one is
    // kept.
    return loadModelFromXML(block, modelsAreBuiltin, false);
}

// ---- Trees ----

bool DataController::checkDuplicatedTrees(const tinyxml2::XMLElement* root_element) const
{
    // Two trees of one name (and no full path) would share one key: the first one would be
    // dropped silently and lost on the next save.
    std::set<std::string> names;
    for (auto* element = root_element->FirstChildElement("BehaviorTree"); element;
         element = element->NextSiblingElement("BehaviorTree")) {
        const char* fullpath = element->Attribute("_fullpath");
        const char* id = element->Attribute("ID");
        // Trees with a non-empty full path are left out, since TreeKey can tell them apart by uid.
        // An empty "_fullpath" counts as none, just as it does in TreeKey.
        if ((fullpath && *fullpath) || !id)
            continue;
        if (!names.insert(id).second) {
            DataPrompts::warn(_parent_widget, kParseTreeTitle,
                QStringLiteral("The file contains more than one <BehaviorTree> with "
                               "ID [%1].\nThe same file can not contain multiple trees with "
                               "the same name")
                    .arg(QString::fromUtf8(id)));
            return false;
        }
    }
    return true;
}

// Parses the tree again after each model the user supplies, so several missing models are asked
// for one after another. `tree` is written on success alone.
bool DataController::parseTree(const tinyxml2::XMLElement* treeElement, sapla::TreeInstance& tree)
{
    std::string lastMissing;
    while (true) {
        auto parsed = sapla::ParseBehaviorTree(modelLibrary(), treeElement);
        if (parsed) {
            tree = std::move(*parsed);
            return true;
        }
        const std::string& error = parsed.error();
        // The same missing model twice means the wizard's model did not fill the gap; asking
        // again would never end.
        if (error.find(kMissingModel) == std::string::npos || error == lastMissing) {
            DataPrompts::warn(_parent_widget, kParseTreeTitle, QString::fromStdString(error));
            return false;
        }
        lastMissing = error;
        // The model name is what follows the first colon. Joining the other pieces again keeps a
        // name that has colons itself: "Not found in NodeModelLibrary:A:B" gives "A:B".
        QStringList pieces = QString::fromStdString(error).split(':');
        pieces.removeFirst();
        const sapla::NodeModel::Ptr model = DataPrompts::current().wizard(pieces.join(':'));
        // The user closed the wizard without a model, so the whole document's trees are given up
        // without a further box.
        if (!model)
            return false;
        // Puts the model into the library, where the next round of the loop looks it up.
        onNodeModelNeeded(*model);
    }
}

bool DataController::getTreesFromXml(
    const tinyxml2::XMLElement* root_element, QMap<QString, sapla::TreeInstance::Ptr>& loadedTrees)
{
    // The whole document is verified before a single tree is parsed, so the wizard does not come
    // up for a document that is refused anyway.
    const sapla::Valid verified = sapla::VerifyXML(root_element, modelLibrary());
    if (!verified) {
        DataPrompts::warn(
            _parent_widget, kParseTreeTitle, QString::fromStdString(verified.error()));
        return false;
    }
    if (!checkDuplicatedTrees(root_element))
        return false;

    // Trees wait here until all are parsed. A key depends on how often its path occurs in the
    // document, which is not known before the last tree, and a failure on the way leaves
    // `loadedTrees` untouched.
    std::vector<sapla::TreeInstance> parsedTrees;
    QHash<QString, int> fullpathCounts;
    for (auto* element = root_element->FirstChildElement("BehaviorTree"); element;
         element = element->NextSiblingElement("BehaviorTree")) {
        sapla::TreeInstance tree;
        if (!parseTree(element, tree))
            return false;
        const std::string& identifier
            = tree.tree_fullpath.empty() ? tree.tree_name : tree.tree_fullpath;
        // Names and full paths share one count. A tree named "a" without a path and another with
        // the path "a" make 2, so the second gets a uid added and does not collide with the first.
        ++fullpathCounts[QString::fromStdString(identifier)];
        parsedTrees.push_back(std::move(tree));
    }

    for (auto& tree : parsedTrees) {
        // The key has to be made before the next line moves the tree's contents away.
        const QString key = TreeKey(tree, fullpathCounts);
        loadedTrees.insert(key, std::make_shared<sapla::TreeInstance>(std::move(tree)));
    }
    return true;
}
