// Copy and paste of nodes on a tree canvas.
#include "canvas/graphics_widget.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/clipboard_fragment.h"
#include "data_prompts.h"

#include <QtNodes/internal/graphics_view.h>

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QMimeData>

using QtNodes::NodeRole;

namespace {

// Format names on the clipboard: the node JSON under the first is what a paste requires, and the
// id under the second tells one copy from the next.
const QString kNodeData = QStringLiteral("nodedata");
const QString kCopyId = QStringLiteral("uid");
const QString kCopySource = QStringLiteral("source");

// Makes one key per tree from the absolute file path and the tree name, so trees of the same name
// in two files stay apart: tree Main of /bt/a.xml gives "/bt/a.xml/Main". A copy records it as its
// source, and onPaste keeps its paste offsets by it.
QString TreeKey(const TreeID& tree)
{
    return QFileInfo(tree.filePath).absoluteFilePath() + "/" + tree.treeName;
}

} // namespace

void GraphicsWidget::createClipboardActions()
{
    // Bound to the view, so that two canvases side by side do not share one shortcut.
    _copyAction = new QAction(tr("&Copy"), this);
    _copyAction->setShortcut(QKeySequence::Copy);
    // This context fires the shortcut only while a widget holding the action, or one of its
    // children, has the focus. That is why the action is also added to the view below.
    _copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    _copyAction->setIcon(QIcon(":/resources/icons_svg/copy.svg"));
    connect(_copyAction, &QAction::triggered, this, &GraphicsWidget::onCopy);
    _view->addAction(_copyAction);

    _pasteAction = new QAction(tr("&Paste"), this);
    _pasteAction->setShortcut(QKeySequence::Paste);
    _pasteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    _pasteAction->setIcon(QIcon(":/resources/icons_svg/clipboard.svg"));
    connect(_pasteAction, &QAction::triggered, this, &GraphicsWidget::onPaste);
    _view->addAction(_pasteAction);
}

// An empty selection returns early, so the shortcut leaves the present clipboard content alone.
void GraphicsWidget::onCopy()
{
    const std::vector<QtNodes::NodeId> nodes = _scene->selectedNodes();
    if (nodes.empty())
        return;
    copyItems(nodes, _scene->selectedConnections());
}

// Shared by the shortcut, which passes the selection, and the node menu, which passes one node and
// no connections.
void GraphicsWidget::copyItems(
    const std::vector<QtNodes::NodeId>& nodes, const std::set<QtNodes::ConnectionId>& connections)
{
    if (nodes.empty())
        return;
    QMimeData* data
        = getMimeData(_graphModel->saveNodesAndConnections(nodes, connections, false), QString());
    const QtNodes::NodeId first = nodes.front();
    QString text = _graphModel->nodeData(first, NodeRole::InternalData).toString();
    const QString modelName = _graphModel->nodeData(first, NodeRole::Caption).toString();
    // Other programs get this plain text, taken from the first node only. A node text "Open front"
    // with caption "OpenDoor" becomes "Open front [OpenDoor]"; equal texts are written once.
    if (text != modelName)
        text += " [" + modelName + "]";
    data->setText(text);
    // The clipboard takes ownership of the data here, so it must not be deleted or used
    // afterwards.
    QGuiApplication::clipboard()->setMimeData(data);
}

// Returns a new object that the caller owns until it hands it on. Each call draws a fresh id, so
// copying the same nodes twice counts as two copies and restarts the paste offset. The text
// argument is ignored; copyItems sets the text itself.
QMimeData* GraphicsWidget::getMimeData(QJsonObject object, QString text)
{
    Q_UNUSED(text);
    auto* data = new QMimeData();
    data->setData(kNodeData, QJsonDocument(object).toJson(QJsonDocument::Indented));
    data->setData(kCopyId, QUuid::createUuid().toByteArray());
    data->setData(kCopySource, TreeKey(loadedTree()).toUtf8());
    return data;
}

// Validates first and places last: the model is not touched until SanitizeFragment has accepted
// the JSON. The position then comes from the first that applies: the menu's point, the cursor over
// the view, or a growing offset.
void GraphicsWidget::onPaste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(kNodeData))
        return;
    const QUuid copyId = QUuid::fromString(QString::fromUtf8(data->data(kCopyId)));

    // The clipboard may hold text of any program; nothing of it is trusted.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data->data(kNodeData), &parseError);
    QString refusal;
    // Valid JSON may still be an array, which gets its own message.
    if (document.isNull())
        refusal = tr("The copied data is not valid JSON: %1.").arg(parseError.errorString());
    else if (!document.isObject())
        refusal = tr("The copied data is not a set of nodes.");
    // A working copy, since SanitizeFragment removes nodes and corrects statuses in place.
    QJsonObject json = document.object();
    QStringList refusedModels;
    if (refusal.isEmpty()) {
        const auto library = _graphModel->modelLibrary();
        if (auto valid = QtNodes::SanitizeFragment(json, library.get(), refusedModels); !valid)
            refusal = QString::fromStdString(valid.error());
    }
    if (!refusal.isEmpty()) {
        DataPrompts::current().warning(this, tr("Paste"),
            tr("Nothing was pasted.\n%1").arg(refusal), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // This warning does not stop the paste; the remaining nodes still go in. The list holds one
    // entry per refused node, hence the removal of duplicates.
    if (!refusedModels.isEmpty()) {
        refusedModels.removeDuplicates();
        DataPrompts::current().warning(this, tr("Paste"),
            tr("Nodes of these models were left out, their models are not valid:\n%1")
                .arg(refusedModels.join(", ")),
            QMessageBox::Ok, QMessageBox::Ok);
    }

    // The scene menu puts the point of its right click on the action.
    if (_pasteAction && _pasteAction->data().isValid()) {
        _graphModel->pasteNodes(json, _pasteAction->data().toPointF());
        return;
    }
    // The cursor is taken in view coordinates for the hit test, then mapped to the scene, so
    // scrolling and zoom are accounted for.
    const QPoint cursor = _view->mapFromGlobal(QCursor::pos());
    if (_view->rect().contains(cursor)) {
        _graphModel->pasteNodes(json, _view->mapToScene(cursor));
        return;
    }
    // An existing entry is left as it is, and the references below write into the map, so the
    // offset survives between calls for each tree.
    auto [entry, added]
        = _pasteOffset.try_emplace(TreeKey(loadedTree()).toStdString(), QUuid(), QSizeF(-1, -1));
    auto& [lastCopy, offset] = entry->second;
    if (lastCopy != copyId) {
        lastCopy = copyId;
        offset = QSizeF(0, 0);
    }
    // Repeated pastes of one copy step aside instead of covering each other: 50,50, then 100,100,
    // then 150,150. A new copy id starts again at 50,50.
    offset += QSizeF(50, 50);
    _graphModel->pasteNodes(json, offset);
}

void GraphicsWidget::addSubtreeToUpdate(const TreeID& treeId)
{
    _updateSubTrees.insert(treeId);
}

// Refreshes each queued tree once, however often it was added. Trees queued during the loop go
// into the emptied member and wait for the next call.
void GraphicsWidget::updateSubtrees()
{
    // Taken first: a refresh may lead to more trees being queued.
    const QSet<TreeID> queued = std::exchange(_updateSubTrees, {});
    // The iteration order of a QSet is unspecified; sorting makes the refresh order repeatable.
    QList<TreeID> ordered(queued.begin(), queued.end());
    std::sort(ordered.begin(), ordered.end());
    for (const TreeID& tree : ordered)
        _graphModel->onSubTreeUpdated(tree);
}
