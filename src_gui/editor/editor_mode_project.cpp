// Project files: load, save, export and clear.
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "data_prompts.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "ui_editor_panel_widget.h"
#include "utils/save_file.h"
#include "widgets/export_project_dialog.h"
#include "widgets/project_widget.h"
#include "widgets/save_project_dialog.h"

#include <sapla2/xml_parsing.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>

#include <tinyxml2.h>

namespace {

// Turns an include path into the absolute form used for loading. A relative path is taken from the
// folder: with "/work/p" and "trees/./a.xml" the result is "/work/p/trees/a.xml". An absolute path
// ignores the folder, because QDir::filePath returns it unchanged.
QString ResolveAgainst(const QDir& folder, const char* path)
{
    return QFileInfo(folder.filePath(QDir::cleanPath(QString::fromUtf8(path)))).absoluteFilePath();
}

} // namespace

// Works in two stages. Everything that can be judged from the project file alone (readable,
// parseable, has a root, accepted format) is checked before clearProject, so a wrong file leaves
// the open project untouched. After that the models, the listed tree files and finally the files
// those pull in are loaded. True means the whole sequence ran to its end.
bool EditorMode::loadProject(QString filepath, bool force)
{
    // Made absolute first, because this string is stored as the project path and remembered for
    // reloading, where a relative one would depend on the working directory.
    filepath = QFileInfo(filepath).absoluteFilePath();
    // Read as tree files are: plain files only, bounded in size and in attributes per element.
    const std::optional<QByteArray> content
        = _data_controller->readTreeFile(filepath, QStringLiteral("Error parsing file"));
    if (!content)
        return false;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!_data_controller->parseXMLText(*content, doc))
        return false;
    tinyxml2::XMLElement* root = doc.FirstChildElement("root");
    if (!root) {
        DataPrompts::current().warning(_panel_widget, QStringLiteral("Missing tag <root>"),
            QStringLiteral("The file does not contain the header <root>.\nIs this a Behavior Tree "
                           "project file?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return false;
    }
    // A missing attribute gives a null pointer, which fromUtf8 turns into an empty name, so a
    // project without a name still loads.
    const QString projectName = QString::fromUtf8(root->Attribute("project_name"));
    const char* format = root->Attribute("KSTRN_format");
    if (!format) {
        DataPrompts::warn(_panel_widget, QStringLiteral("Missing format in tag <root>"),
            QStringLiteral("You should add the attribute [KSTRN_format=\"{version}\"] to the tag "
                           "<root>."));
        return false;
    }
    // Text that is not a number becomes 0 in toInt, and checkFormat then decides about that value
    // like about any other.
    if (!_data_controller->checkFormat(
            static_cast<BT::BTFormat>(QString::fromUtf8(format).toInt())))
        return false;
    // With force the question about unsaved edits is skipped, as exportProject does when it
    // reopens its result. Otherwise the answer may itself save the current project before it is
    // cleared.
    if (!force && !canClearProject())
        return false;
    clearProject(false, false);
    // Loaded ahead of the tree files, so the library already holds the project's models when
    // loadFile runs. The result is dropped on purpose: a project with no usable models still goes
    // on to its trees.
    if (tinyxml2::XMLElement* models = root->FirstChildElement("TreeNodesModel"))
        (void)_data_controller->loadModelFromXML(models, false, false);

    const QDir folder = QFileInfo(filepath).absoluteDir();
    QStringList loaded;
    // Gathers what each loaded file reports, for loadIncludeFiles after the loop. Being a set, it
    // holds a file named by two trees once.
    std::set<QString> pending;
    for (const tinyxml2::XMLElement* include = root->FirstChildElement("include"); include;
         include = include->NextSiblingElement("include")) {
        const char* path = include->Attribute("path");
        if (!path) {
            DataPrompts::warn(_panel_widget, QStringLiteral("Error parsing file"),
                QStringLiteral("Missing attribute [path] in <include>"));
            return false;
        }
        const QString absolute = ResolveAgainst(folder, path);
        // A project names tree files only, the same rule as for includes of a tree file.
        const QFileInfo info(absolute);
        // isFile rejects folders and paths that do not exist. The suffix test is case-sensitive,
        // so "a.XML" is refused while "a.xml" passes.
        if (!info.isFile() || info.suffix() != QLatin1String("xml")) {
            DataPrompts::warn(_panel_widget, QStringLiteral("Error parsing file"),
                QStringLiteral("The project names \"%0\", which is not a tree file.")
                    .arg(absolute));
            return false;
        }
        const LoadResult result = loadFile(absolute, QString());
        if (!result)
            return false;
        loaded.append(absolute);
        pending.insert(result->begin(), result->end());
    }
    _project_widget->setProjectPath(filepath);
    _project_widget->setProjectName(projectName);
    _view_controller->onProjectLoaded(loaded);
    _view_controller->onTabsChanged();
    ui_panel->buttonClose->setToolTip(QStringLiteral("Close Project"));
    // Takes the saved project hash, which covers the name, the tracked paths and the custom
    // models. It has to follow the loading above, or what was just loaded would count as an
    // unsaved change.
    _data_project->onProjectLoaded(projectName, filepath);
    loadIncludeFiles(pending, false);
    refreshProjectMark();
    Keys::PrevLoadedProject.write(filepath);
    updateReloadProjectButton();
    emit _view_controller->stateChanged(1);
    return true;
}

// Writes the project file for both saving and exporting, and touches no change marks, which is
// left to the caller. The path is an in-out argument: "demo" comes back as "demo.btproj" and
// "demo.xml" as "demo.xml.btproj", so callers must go on with the changed value.
bool EditorMode::saveProjectFile(
    const QString& projectName, QString& saveProjectPath, const std::set<QString>& files)
{
    if (QFileInfo(saveProjectPath).suffix() != QLatin1String("btproj"))
        saveProjectPath += QStringLiteral(".btproj");
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("root");
    doc.InsertEndChild(root);
    root->SetAttribute("KSTRN_format", static_cast<int>(_data_controller->format()));
    root->SetAttribute("project_name", projectName.toUtf8().constData());
    const QDir folder = QFileInfo(saveProjectPath).absoluteDir();
    for (const QString& path : files) {
        tinyxml2::XMLElement* include = doc.NewElement("include");
        // Stored relative to the project's folder, so project and trees can be moved together. For
        // "/work/p/demo.btproj" the file "/work/trees/a.xml" is written as "../trees/a.xml", which
        // loadProject resolves against the same folder again.
        include->SetAttribute("path", folder.relativeFilePath(path).toUtf8().constData());
        root->InsertEndChild(include);
    }
    root->InsertEndChild(doc.NewComment(" Description of Node Models (used by Sapla) "));
    tinyxml2::XMLElement* models = doc.NewElement("TreeNodesModel");
    root->InsertEndChild(models);
    // Without a library the element stays in the file, but empty.
    if (const auto library = _data_controller->modelLibrary())
        sapla::SaveModelsToXML(*library, models);
    // The whole text is built in memory before the target file is touched.
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    sapla::WriteFailure failure;
    if (!sapla::WriteFileAtomically(saveProjectPath, QByteArray(printer.CStr()), &failure)) {
        // The second line says why, so that a full disk is not taken for a wrong folder.
        DataPrompts::warn(_panel_widget, QStringLiteral("Error"),
            QStringLiteral("Can't save project file.\n%1").arg(failure.cause));
        return false;
    }
    return true;
}

// Saves in a fixed order: refusals, dialog, tree files, project file, and only then the marks and
// the remembered path. Each early false leaves the project marked as it was, which canClearProject
// relies on to stop a clear after a failed or cancelled save.
bool EditorMode::saveProject()
{
    const auto refuse = [this](const QString& text) {
        DataPrompts::current().critical(_panel_widget, QStringLiteral("Can not save the project!"),
            text, QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    };
    if (_project_widget->hasInvalidFile())
        return refuse(QStringLiteral("Please check invalid files before saving the project!"));
    // A saved hash of 0 marks a file that was never written.
    if (!_data_project->uninitializedFiles().empty())
        return refuse(QStringLiteral(
            "Please initalize all new files on the disk before saving the project!"));
    SaveProjectDialog dialog(
        _data_project->projectPath(), _data_project->projectName(), _panel_widget);
    dialog.addFiles(_data_project->projectFiles());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QString projectPath = dialog.projectPath();
    if (projectPath.isEmpty())
        return false;
    // A tree file that could not be written keeps its marks and the project stays unsaved, so
    // closing afterwards still asks instead of dropping the edits.
    bool filesSaved = true;
    for (const QString& path : dialog.filesToSave())
        filesSaved = saveTreeFile(path, path, false) && filesSaved;
    if (!filesSaved)
        return false;
    // Lists every tracked path, not just the files written in the loop above.
    if (!saveProjectFile(_data_project->projectName(), projectPath, _data_project->filePaths()))
        return false;
    ui_panel->buttonClose->setToolTip(QStringLiteral("Close Project"));
    // Renews the saved project hash, with the path as saveProjectFile left it, suffix included.
    _data_project->onProjectLoaded(_data_project->projectName(), projectPath);
    _project_widget->setProjectPath(projectPath);
    _project_widget->setProjectChanged(false);
    Keys::PrevLoadedProject.write(projectPath);
    updateReloadProjectButton();
    return true;
}

// Writes copies of the trees and a project file that lists them. Unlike saveProject it does not
// record the new path or renew the project hash, so the open project keeps its identity unless the
// user asked to open the exported one.
bool EditorMode::exportProject()
{
    if (_project_widget->hasInvalidFile()) {
        DataPrompts::current().critical(_panel_widget,
            QStringLiteral("Can not export the project!"),
            QStringLiteral("Please check invalid files before exporting the project!"),
            QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    ExportProjectDialog dialog(
        _project_widget->projectPath(), _data_project->projectName(), _panel_widget);
    if (dialog.addFiles(_data_project->projectFiles())) {
        const QMessageBox::StandardButton answer = DataPrompts::current().warning(_panel_widget,
            QStringLiteral("Some files are not saved"),
            QStringLiteral("There are some files that have unsaved changes.\nAll files will be "
                           "saved with their current state, Continue?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return false;
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QString projectPath = dialog.projectPath();
    const bool reopen = dialog.openAfterSave();
    std::set<QString> exported;
    // The trailing slash matters for the prefix test below: without it "/out" would also match
    // "/out2/a.xml".
    const QString exportFolder = QFileInfo(projectPath).absolutePath() + QLatin1Char('/');
    for (const auto& [source, target] : dialog.filesToSave()) {
        // An edited name may hold "/" or "..": nothing is written outside the chosen folder.
        const QString cleaned = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
        // With "/out/" as folder, "/out/../etc/a.xml" cleans to "/etc/a.xml" and fails the prefix
        // test. "/out/sub/a.xml" passes it but leaves "sub/a.xml", whose slash rules it out. Only
        // names directly in the folder remain.
        if (!cleaned.startsWith(exportFolder) || cleaned.mid(exportFolder.size()).contains('/')) {
            DataPrompts::warn(_panel_widget, QStringLiteral("Can not export the project!"),
                QStringLiteral("\"%0\" is not inside the export folder.").arg(target));
            continue;
        }
        // Only files really written enter the list, so the exported project does not name a file
        // that was skipped or failed.
        if (saveTreeFile(source, cleaned, true))
            exported.insert(cleaned);
    }
    if (!saveProjectFile(_data_project->projectName(), projectPath, exported))
        return false;
    Keys::ExportProjectDir.write(projectPath);
    // Forced, so there is no question about unsaved edits. The export is already complete here,
    // and the outcome of reopening does not alter the return value.
    if (reopen)
        loadProject(projectPath, true);
    return true;
}

// True means the caller may discard what is in memory. Choosing Save passes on the result of
// saveProject, so cancelling its dialog or failing to write also keeps the project open.
bool EditorMode::canClearProject()
{
    if (!_data_project->isAnyChanged())
        return true;
    const QMessageBox::StandardButton answer
        = DataPrompts::current().warning(_panel_widget, QStringLiteral("The Project is not saved!"),
            QStringLiteral("If you continue, any modification will be lost!\nDo you want to save "
                           "changes?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Save)
        return saveProject();
    return answer == QMessageBox::Discard;
}

// Empties the widget, the data and the saved hashes without asking about unsaved edits; a caller
// that must ask calls canClearProject first, as loadProject does. The mark is refreshed after all
// three are empty.
void EditorMode::clearProject(bool close, bool modelClearPrompt)
{
    ui_panel->buttonClose->setToolTip(QStringLiteral("Clear Project"));
    _project_widget->clearProject(close);
    _data_controller->clear(modelClearPrompt);
    _data_project->clear();
    refreshProjectMark();
    emit _view_controller->stateChanged(0);
}
