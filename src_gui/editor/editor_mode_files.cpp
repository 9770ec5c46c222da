// Opening and saving tree files.
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "data_prompts.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "plugin_host/preference_keys.h"
#include "utils/save_file.h"
#include "widgets/project_widget.h"

#include <sapla2/tree_depth.h>
#include <sapla2/xml_parsing.h>

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <tinyxml2.h>

namespace {

const QString kModelComment = QStringLiteral(" Description of Node Models (used by Sapla) ");

/** The base name with "_n" appended for the first n that no tracked file uses. */
QString FreeResourceName(const QString& path, const std::set<QString>& tracked)
{
    // A resource cannot be saved in place, so each new document needs a path of its own. Only base
    // names are compared, whatever the folder: with "/home/a/untitled_1.xml" tracked,
    // ":/resources/untitled.xml" becomes ":/resources/untitled_2.xml". The result keeps its ":"
    // prefix, which onFileSaveRequested later uses to recognise a file that was never saved.
    const QFileInfo info(path);
    std::set<QString> used;
    for (const QString& file : tracked)
        used.insert(QFileInfo(file).completeBaseName());
    // The tracked set is finite, so some n is always free and the loop ends.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1_%2").arg(info.completeBaseName()).arg(n);
        if (!used.contains(name))
            return info.dir().path() + QLatin1Char('/') + name + QStringLiteral(".xml");
    }
}

} // namespace

bool EditorMode::openFile(const QString& filename)
{
    // Tracked files are compared as exact strings, so the path is made absolute before canLoadFile
    // looks it up.
    const QString path = QFileInfo(filename).absoluteFilePath();
    if (QFileInfo(path).suffix() == QLatin1String("btproj")) {
        if (!loadProject(path, false))
            return false;
    } else {
        if (!canLoadFile(path))
            return false;
        // The name "***" loads the whole file and also shows its tree when there is exactly one.
        // An empty name loads the whole file without picking a tree to show, and any other name
        // loads just that tree.
        const LoadResult includes = loadFile(path, QStringLiteral("***"));
        if (!includes)
            return false;
        // Includes come after the file itself is tracked, so an include that points back to it is
        // skipped instead of loaded again.
        loadIncludeFiles(*includes, false);
    }
    // Reached only when the load succeeded: a refused or failed open never enters the recent list.
    addRecentFile(path);
    return true;
}

bool EditorMode::canLoadFile(QString filepath)
{
    // This only asks and changes nothing. The loaded version is replaced later, by loadFile on
    // opening or by saveTreeFile on saving over it. No is the default button.
    if (!_data_project->filePaths().contains(filepath))
        return true;
    const QMessageBox::StandardButton answer
        = DataPrompts::current().warning(_panel_widget, QStringLiteral("Overwrite file?"),
            QStringLiteral("The file: [%1]\nis already loaded. Do you want to overwrite?")
                .arg(QFileInfo(filepath).fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

EditorMode::LoadResult EditorMode::loadFile(QString filepath, QString specificTreeName)
{
    const bool fromResource = filepath.startsWith(QLatin1Char(':'));
    if (!fromResource)
        filepath = QFileInfo(filepath).absoluteFilePath();
    // The document is read before any old tree is removed, so the error returns below leave the
    // loaded version of the file in place.
    const sapla::Expected<TreeDocument> document
        = _data_controller->loadTreeFile(filepath, ModelMerge::Ask);
    if (!document)
        return std::unexpected(document.error());
    // A document whose trees were refused registers nothing: a later save would empty it.
    if (!document->treesRead)
        return std::unexpected(std::string("Couldn't parse the trees"));

    // One named tree is stored or replaced alone: the other trees, the panel rows and the include
    // record of the file are not rebuilt here. The empty set returned tells the caller there are
    // no includes to follow.
    if (!specificTreeName.isEmpty() && specificTreeName != QLatin1String("***")) {
        const auto tree = document->trees.find(specificTreeName);
        if (tree == document->trees.end())
            return std::unexpected(std::string("couldn't find the tree"));
        addTree({ filepath, specificTreeName }, tree.value());
        _view_controller->onTreeLoaded({ filepath, specificTreeName });
        return std::set<QString>();
    }

    // A reload replaces the file and does not merge with it. Rows, trees and records go first, so
    // a tree that is no longer in the document does not linger beside the new ones.
    _project_widget->onFileRemoved(filepath, false);
    _data_controller->removeTreesByFilename(filepath);
    _data_project->onFileRemoved(filepath);
    // The rename waits until here because the document had to be read under the real resource
    // path. Everything below uses the new name.
    if (fromResource)
        filepath = FreeResourceName(filepath, _data_project->filePaths());

    // Only the ids the hub reports as inserted are registered. The lambda builds each id from the
    // renamed path, not from the one the document was read from.
    const QList<TreeID> added
        = _data_controller->insertTrees(*document, [&filepath](const QString& name) {
              return TreeID { filepath, name };
          });
    for (const TreeID& treeId : added)
        registerTree(treeId, document->trees.value(treeId.treeName));
    _data_project->setFileIncludes(filepath, document->includes);
    _data_project->onFileLoaded(filepath, !fromResource);

    // The hub and the change record are filled before the panel and the canvases are told, since
    // those refer to the trees by id.
    const QStringList names = document->trees.keys();
    _project_widget->onFileLoaded(filepath, names);
    _project_widget->setFileIncludes(filepath, document->includes);
    refreshFileMark(filepath);
    _view_controller->onFileLoaded(filepath, names);
    if (specificTreeName == QLatin1String("***") && names.size() == 1)
        _view_controller->onTreeShowRequested({ filepath, names.front() });
    _view_controller->onTabsChanged();
    refreshProjectMark();
    // The main tree is set after onFileLoaded has made the file's rows, because new rows start
    // without the mark.
    if (!document->mainTree.isEmpty())
        _project_widget->setMainTree(filepath, document->mainTree);
    refreshXMLPreview(filepath);
    emit _view_controller->stateChanged(1);
    _view_controller->zoomHomeCurrentView();
    // A file opened at start-up is loaded before the window has its size: fit once more then.
    QTimer::singleShot(0, _view_controller, &ViewController::zoomHomeCurrentView);
    // The includes are returned as absolute paths, the form in which loadIncludeFiles compares
    // them with the tracked files.
    return _data_project->getFileIncludesAbsolute(filepath);
}

void EditorMode::loadIncludeFiles(const std::set<QString>& includes, bool forceLoadIncludes)
{
    // Only existing, untracked .xml files count. With a.xml already tracked, b.xml missing and
    // c.xml on disk, just c.xml is pending. When nothing is pending the function returns before
    // any question is shown.
    std::set<QString> pending;
    const std::set<QString> tracked = _data_project->filePaths();
    for (const QString& path : includes) {
        const QFileInfo info(path);
        if (info.exists() && info.isFile() && info.suffix() == QLatin1String("xml")
            && !tracked.contains(path))
            pending.insert(path);
    }
    if (pending.empty())
        return;
    // "never" wins even over forceLoadIncludes. "ask" shows the question only when the load is not
    // forced, and any other value loads without asking.
    const QString mode = Keys::AutoloadIncludes.read();
    if (mode == QLatin1String("never"))
        return;
    if (mode == QLatin1String("ask") && !forceLoadIncludes) {
        DataPrompts::CheckedQuestion question;
        question.text = QStringLiteral("The loading file(s) contains some include tags which are "
                                       "not loaded yet;\nDo you want to load them all with their "
                                       "nested includes?");
        question.checkText = QStringLiteral("Do not ask again.");
        question.checkToolTip = QStringLiteral("You can change this in Preferences.");
        question.buttons = QMessageBox::Yes | QMessageBox::No;
        const auto [answer, checked] = DataPrompts::current().checked(_panel_widget, question);
        if (answer != QMessageBox::Yes)
            return;
        // The checkbox takes effect only together with Yes. After No the setting stays at "ask",
        // so the question returns next time.
        if (checked)
            Keys::AutoloadIncludes.write(QStringLiteral("always"));
    }
    for (const QString& path : pending) {
        // An earlier include may have loaded it with its own includes.
        if (_data_project->filePaths().contains(path))
            continue;
        // A failed include is skipped and the rest still load. Nested includes are forced, so one
        // Yes covers the whole chain. Cycles end: if a.xml includes b.xml and b.xml includes
        // a.xml, the first is already tracked when the second's includes are filtered.
        if (const LoadResult nested = loadFile(path, QString()))
            loadIncludeFiles(*nested, true);
    }
}

void EditorMode::addTree(TreeID treeId, std::shared_ptr<sapla::TreeInstance> newTree)
{
    // The hub must hold the tree before registerTree runs, because steps there such as
    // updateTreePortValues receive only its id.
    _data_controller->insertTree(treeId, newTree);
    registerTree(treeId, newTree);
}

void EditorMode::registerTree(const TreeID& treeId, const sapla::TreeInstance::Ptr& newTree)
{
    _data_project->onTreeInserted(treeId, newTree);
    updateTreePortValues(treeId);
    // Every tree name needs a SubTree model so that other trees can refer to it. A model already
    // in the library under that name is kept, which makes repeated registration harmless.
    addSubTreeNodeModel(treeId.treeName, nullptr);
    onTreeUpdated(treeId);
}

void EditorMode::onEmptyFileRequested()
{
    // The template follows the current format: for KSTRN_3 it is untitled_v3.xml, which loadFile
    // then tracks as ":/resources/untitled_v3_1.xml" if that name is free.
    const QString suffix
        = _data_controller->format() == BT::KSTRN_3 ? QStringLiteral("_v3") : QString();
    (void)loadFile(QStringLiteral(":/resources/untitled%1.xml").arg(suffix), QStringLiteral("***"));
}

bool EditorMode::onLoadRequested()
{
    return browseFile(nullptr, false);
}

bool EditorMode::browseFile(QString* selected_filter, bool modelsOnly)
{
    // The caller's filter is copied, so a change the dialog makes to it does not reach the caller.
    QString filter = selected_filter ? *selected_filter : QString();
    const QString path
        = _view_controller->browseFile(QStringLiteral("BehaviorTree file"), Keys::LoadFileDialog,
            QStringLiteral("Project or Single XML (*.xml *.btproj);;Project (*.btproj);;Single XML "
                           "(*.xml)"),
            selected_filter ? &filter : nullptr);
    if (path.isEmpty())
        return false;
    // A models-only import ends here: it opens no trees and adds nothing to the recent files.
    if (modelsOnly)
        return _data_controller->loadModelsOnlyFromFile(path, false);
    return openFile(path);
}

QByteArray EditorMode::saveTreeFileToXML(QString filePath)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("root");
    doc.InsertEndChild(root);
    root->SetAttribute("KSTRN_format", static_cast<int>(_data_controller->format()));
    // The main tree is taken from the project panel. When none is marked the attribute is left out
    // rather than written empty.
    if (const QString mainTree = _project_widget->getMainTree(filePath); !mainTree.isEmpty())
        root->SetAttribute("main_tree_to_execute", mainTree.toUtf8().constData());

    // Relative includes are computed from the folder of the tree file. With the setting on,
    // /p/trees/main.xml including /p/lib/a.xml writes "../lib/a.xml". The loop works on a copy, so
    // the stored include list keeps its absolute path.
    const QDir folder = QFileInfo(filePath).absoluteDir();
    for (QString include : _data_project->getFileIncludes(filePath)) {
        // A row added in the include editor and left empty names no file; written out, it would
        // make whoever runs the tree fail on it.
        if (include.trimmed().isEmpty())
            continue;
        if (Keys::ResolveAbsoluteIncludesToLocal.read() && QFileInfo(include).isAbsolute())
            include = folder.relativeFilePath(include);
        tinyxml2::XMLElement* element = doc.NewElement("include");
        element->SetAttribute("path", include.toUtf8().constData());
        root->InsertEndChild(element);
    }

    const bool indent = Keys::IndentXML.read();
    sapla::SaveXMLParams params;
    params.sapla1_syntax = Keys::OldXML.read();
    params.omit_empty = Keys::OmitEmpty.read();
    // Collects the models that this file's nodes use. Library models without a node here are not
    // written to the file.
    sapla::NodeModelLibrary used;
    for (const auto& [treeId, tree] : _data_controller->trees()) {
        // The hub holds the trees of all files together, so those of other files are passed over.
        if (treeId.filePath != filePath || !tree)
            continue;
        if (params.sapla1_syntax)
            root->InsertEndChild(doc.NewComment(" ////////// "));
        tinyxml2::XMLElement* element = doc.NewElement("BehaviorTree");
        root->InsertEndChild(element);
        sapla::SaveTreeToXML(*tree, element, params);
        for (const sapla::NodeInstance::Ptr& node : tree->nodes) {
            if (node && node->model)
                used.emplace(node->model->name, node->model); // the first one met wins
        }
    }
    root->InsertEndChild(doc.NewComment(kModelComment.toUtf8().constData()));
    tinyxml2::XMLElement* models = doc.NewElement("TreeNodesModel");
    root->InsertEndChild(models);
    sapla::SaveModelsToXML(used, models);
    return QByteArray::fromStdString(sapla::PrintXML(doc, indent));
}

bool EditorMode::saveTreeFile(QString filePath, QString saveFilePath, bool exporting)
{
    // The names and the main tree are read before anything moves, because a save to another path
    // replaces the rows they come from.
    const QStringList names = _data_controller->getTreenamesByFile(filePath);
    const QString mainTree = _project_widget->getMainTree(filePath);
    // A file the reader would refuse is not written: the trees stay in memory with their marks.
    for (const QString& name : names) {
        // All trees are checked before the first byte is written. A depth equal to MaxTreeDepth
        // passes, one level more refuses the whole file, and an id without a tree counts as depth
        // 0.
        const sapla::TreeInstance::Ptr tree = _data_controller->findTree({ filePath, name }, true);
        if (const std::size_t depth = tree ? sapla::TreeDepth(*tree) : 0;
            depth > sapla::MaxTreeDepth) {
            DataPrompts::warn(_panel_widget, QStringLiteral("Error in save to file"),
                QStringLiteral("Error happend during save the tree into %0\nThe tree \"%1\" is "
                               "%2 levels deep; a file deeper than %3 levels could not be opened "
                               "again.")
                    .arg(saveFilePath, name, QString::number(depth),
                        QString::number(sapla::MaxTreeDepth)));
            return false;
        }
    }
    // Written atomically: a failed write keeps the old file and changes nothing here.
    sapla::WriteFailure failure;
    // The text is built under the old path even when the target differs, since the trees still
    // carry their old ids. They are moved only after the write has succeeded.
    if (!sapla::WriteFileAtomically(saveFilePath, saveTreeFileToXML(filePath), &failure)) {
        const QString cause = failure.stage == sapla::WriteFailure::Stage::Open
            ? QStringLiteral("Specified file can not be opened")
            : failure.cause;
        DataPrompts::warn(_panel_widget, QStringLiteral("Error in save to file"),
            QStringLiteral("Error happend during save the tree into %0\n%1")
                .arg(saveFilePath, cause));
        return false;
    }
    // An export writes a copy only: the trees keep their ids, and the file keeps its unsaved mark.
    if (exporting)
        return true;
    // The target's old rows go first, then the trees take their new ids, and then the rows are
    // built again from the names read above. Includes are recorded per file and do not travel with
    // the trees, so they are copied separately.
    if (saveFilePath != filePath) {
        _project_widget->onFileRemoved(saveFilePath, true);
        for (const QString& name : names)
            onTreeMoved({ filePath, name }, { saveFilePath, name });
        const QStringList includes = _data_project->getFileIncludes(filePath);
        _data_project->setFileIncludes(saveFilePath, includes);
        _project_widget->onFileLoaded(saveFilePath, names);
        _project_widget->setFileIncludes(saveFilePath, includes);
        // The new rows start without the main-tree mark, which the next save would then drop.
        if (!mainTree.isEmpty())
            _project_widget->setMainTree(saveFilePath, mainTree);
    }
    _data_project->onFileSaved(filePath, saveFilePath);
    _project_widget->fileSaved(filePath, saveFilePath);
    refreshProjectMark();
    return true;
}

void EditorMode::onFileSaveRequested(QString filePath, bool saveAs)
{
    // Only the last suffix is replaced: "/p/a.b.txt" gives "/p/a.b.xml". A plain save can
    // therefore land on a different path than the file came from, which is why the checks below
    // also apply without Save as.
    const QFileInfo info(filePath);
    QString target = info.dir().absoluteFilePath(info.completeBaseName() + QStringLiteral(".xml"));
    // Save as opens at the file itself: its folder, its name proposed (a file never saved has
    // no folder of its own, and starts where the last file dialog was).
    if (saveAs) {
        const QString start = filePath.startsWith(QLatin1Char(':')) ? QString() : target;
        target = DataPrompts::current().saveFileAt(_panel_widget, QStringLiteral("Save file as..."),
            QStringLiteral("XML(*.xml)"), Keys::LoadFileDialog, QStringLiteral("xml"), start);
    }
    // An empty target means the dialog was cancelled.
    if (target.isEmpty())
        return;
    // Saving a file onto itself needs no question. A tracked target is confirmed through
    // canLoadFile, because saveTreeFile will take that file's rows out of the panel.
    if (target != filePath) {
        if (_data_project->filePaths().contains(target)) {
            if (!canLoadFile(target))
                return;
        } else if (!saveAs && QFileInfo::exists(target)) {
            // A plain save that lands beside the file would replace an unrelated one silently.
            const QMessageBox::StandardButton answer
                = DataPrompts::current().warning(_panel_widget, QStringLiteral("Overwrite file?"),
                    QStringLiteral("The file: [%1]\nalready exists. Do you want to overwrite?")
                        .arg(QFileInfo(target).fileName()),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;
        }
    }
    // The result can be dropped: saveTreeFile has already shown a warning if it failed.
    saveTreeFile(filePath, target, false);
}
