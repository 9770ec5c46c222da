// The node and connection menus of a tree canvas, and its image export.
#include "canvas/graphics_widget.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "data_prompts.h"
#include "utils/save_file.h"

#include <QtNodes/internal/graphics_view.h>
#include <QtNodes/internal/style_collection.h>

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QSvgGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

/** The names of the library's models of one node type, sorted. */
QStringList ModelNames(const std::shared_ptr<sapla::NodeModelLibrary>& library, BT::NodeType type)
{
    // A missing library gives an empty list, so callers need no null check of their own.
    QStringList names;
    if (!library)
        return names;
    for (const auto& [name, model] : *library) {
        // An entry without a model is skipped rather than dereferenced.
        if (model && model->type == type)
            names.append(QString::fromStdString(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

/** Whether the node hangs below one parent and above exactly one child. */
bool BetweenParentAndChild(const QtNodes::BehaviorTreeInstanceGraphModel& model, QtNodes::NodeId id)
{
    // Two connections alone prove nothing: a root with two children also has two, but both leave
    // it, so outs is 2 and the answer is false. A leaf with only its parent already fails on the
    // count.
    const auto connections = model.allConnectionIds(id);
    if (connections.size() != 2)
        return false;
    const auto outs = std::count_if(connections.begin(), connections.end(),
        [id](const QtNodes::ConnectionId& c) { return c.outNodeId == id; });
    const auto ins = std::count_if(connections.begin(), connections.end(),
        [id](const QtNodes::ConnectionId& c) { return c.inNodeId == id; });
    return outs == 1 && ins == 1;
}

// Raster exports are drawn at six times the scene scale; a huge tree is drawn smaller so that
// the picture stays within this many pixels.
constexpr double kMaxRasterPixels = 1.2e8;

} // namespace

// Builds the menu afresh for each click. The deferred actions capture the node id by value and not
// the info pointer, which an edit made in the meantime could leave dangling.
void GraphicsWidget::onNodeContextMenu(QtNodes::NodeId nodeId, QPointF pos)
{
    Q_UNUSED(pos);
    const auto* info = _graphModel->getNodeInfo(nodeId);
    if (!_graphModel->flags().testFlag(ContextMenuNode) || !info)
        return;
    auto* menu = new QMenu(_view);

    QMenu* morph = menu->addMenu(QIcon(":/resources/icons_svg/change.svg"), tr("Morph Into..."));
    const QString ownName = QString::fromStdString(info->model()->name);
    for (const QString& name : ModelNames(_graphModel->modelLibrary(), info->model()->type)) {
        // The node's present model is not offered as a target.
        if (name == ownName)
            continue;
        // Edits that delete the node's item wait until its right-click handling has returned.
        morph->addAction(name, this, [this, nodeId, name] {
            // With this widget as the timer's context, the call is dropped if the widget is
            // destroyed before the event loop gets to it.
            QTimer::singleShot(0, this, [this, nodeId, name] {
                // A failed replacement ends here, so no undo step is recorded for it.
                if (!_graphModel->replaceNodeModel(nodeId, name.toStdString()))
                    return;
                reorder(false);
                // Comes after the reorder, so that the edit and the new layout fall into one undo
                // step.
                _graphModel->saveUndoState(QtNodes::EDIT_NODE, QVariant());
            });
        });
    }

    menu->addAction(
        QIcon(":/resources/icons_svg/delete_x.svg"), tr("Remove"), this, [this, nodeId] {
            QTimer::singleShot(0, this, [this, nodeId] {
                _graphModel->deleteNode(nodeId);
                _graphModel->saveUndoState(QtNodes::REMOVE_SELECTION, QVariant());
            });
        });

    // Joining parent and child is only unambiguous with one of each, so the entry is left out for
    // roots, leaves and nodes with several children.
    if (BetweenParentAndChild(*_graphModel, nodeId)) {
        QAction* smart = menu->addAction(QIcon(":/resources/icons_svg/delete_smart.svg"),
            tr("Remove and Connect"), this, [this, nodeId] {
                QTimer::singleShot(0, this, [this, nodeId] {
                    if (!_graphModel->deleteNodeKeepConnection(nodeId))
                        return;
                    reorder(false);
                    _graphModel->saveUndoState(QtNodes::REMOVE_SELECTION, QVariant());
                });
            });
        smart->setToolTip(tr("Remove node but preserve parent-child connection"));
    }

    menu->addAction(QIcon(":/resources/icons_svg/tree_add.svg"), tr("Create subtree here"), this,
        [this, nodeId] {
            // The new subtree replaces the branch, and so this node's item, once it is made.
            QTimer::singleShot(0, this, [this, nodeId] {
                std::vector<sapla::NodeInstance::Ptr> nodes;
                // Fills the list with the nodes of the branch. On success the work passes to
                // whoever is connected to the signal, and no undo state is saved here.
                if (_graphModel->getNodeChildren(nodeId, nodes)) {
                    emit createSubtreeRequested(nodeId, nodes);
                    return;
                }
                DataPrompts::current().warning(this, tr("Error"), tr("The subtree is not valid!"),
                    QMessageBox::Ok, QMessageBox::Ok);
            });
        });

    // Copies the clicked node alone, whatever the selection holds. Nothing is deleted, so this
    // action needs no timer.
    menu->addAction(QIcon(":/resources/icons_svg/copy.svg"), tr("&Copy"), this,
        [this, nodeId] { copyItems({ nodeId }, {}); });

    // Blocks until the menu closes. The menu is a child of the view and would otherwise live as
    // long as it does, so it is released afterwards through the event loop.
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

void GraphicsWidget::onConnectionContextMenu(QtNodes::ConnectionId connectionId, QPointF pos)
{
    Q_UNUSED(pos);
    // The same flag as for nodes governs this menu.
    if (!_graphModel->flags().testFlag(ContextMenuNode))
        return;
    auto* menu = new QMenu(_view);
    const auto library = _graphModel->modelLibrary();
    // An inserted node must take over the child end of the connection, so only the two types that
    // hold children are offered, not leaves such as actions.
    for (BT::NodeType type : { BT::DECORATOR, BT::CONTROL }) {
        QMenu* submenu = menu->addMenu(tr("Insert ") + QString(BT::toStr(type)) + tr("Node"));
        const QStringList names = ModelNames(library, type);
        // A type without models stays visible but disabled.
        submenu->setEnabled(!names.isEmpty());
        for (const QString& name : names) {
            // The connection's item goes with the insertion; it must have returned first.
            submenu->addAction(name, this, [this, connectionId, name] {
                QTimer::singleShot(0, this, [this, connectionId, name] {
                    // The name is looked up again when the timer fires, as the library may have
                    // changed since the menu was built. An unknown name changes nothing and
                    // records no undo step.
                    if (!_graphModel->nodeModel(name.toStdString()))
                        return;
                    _graphModel->insertNodeInConnection(connectionId, name);
                    reorder(false);
                    _graphModel->saveUndoState(QtNodes::ADD_NODE, QVariant());
                });
            });
        }
    }
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

// Asks for a path, writes the picture and keeps the path as the next default only on success.
// Cancelling or failing puts the setting back as it was, including its absence, so that a later
// call starts from the application folder again.
void GraphicsWidget::saveImage()
{
    QSettings settings;
    // Must be read before the write below, after which the key always exists.
    const bool remembered = settings.contains(Keys::SaveImagePath.key);
    const QString previous = Keys::SaveImagePath.read();
    if (!remembered)
        Keys::SaveImagePath.write(QCoreApplication::applicationDirPath());
    // The dialog remembers the folder; only a written picture may become the next default.
    const auto restore = [&] {
        if (remembered)
            Keys::SaveImagePath.write(previous);
        else
            Keys::SaveImagePath.remove();
    };
    QString path = DataPrompts::current().saveFile(this, tr("Save image"),
        QStringLiteral("SVG (*.svg);;PNG (*.png);;JPG (*.jpg)"), Keys::SaveImagePath.key,
        QString());
    if (path.isEmpty()) {
        restore();
        return;
    }
    // Only a name without any suffix gets one: "tree" becomes "tree.svg", while "tree.v2" keeps
    // "v2" and is treated as a raster type by writeImage.
    if (QFileInfo(path).suffix().isEmpty())
        path += ".svg";
    const QString error = writeImage(path);
    if (!error.isEmpty()) {
        restore();
        DataPrompts::current().warning(
            this, tr("Save image"), error, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    Keys::SaveImagePath.write(path);
}

// Returns an empty string on success and otherwise a message for the user. The suffix chooses the
// way: svg is drawn as vectors, everything else as a pixmap saved in the format the suffix names.
QString GraphicsWidget::writeImage(const QString& path)
{
    const QRectF bounds = _scene->itemsBoundingRect();
    // Rounds to whole units, so bounds 0.4 wide count as empty. The check also keeps the division
    // by the area below from meeting zero.
    const QSize size = bounds.toRect().size();
    if (size.width() <= 0 || size.height() <= 0)
        return tr("The canvas has nothing to draw.");
    // Drawn in memory first, then written as every file of the program is: a failed write keeps
    // the old picture whole and says why.
    QBuffer picture;
    picture.open(QIODevice::WriteOnly);

    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg")) {
        QSvgGenerator generator;
        generator.setOutputDevice(&picture);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        QPainter painter;
        if (!painter.begin(&generator))
            return tr("Can't draw the picture %1.").arg(path);
        // The picture shows every node's widget, seen on the screen yet or not.
        _scene->buildWidgetsForScale(1.0);
        // Moves the scene's bounds, which may start at negative coordinates, to the origin of the
        // view box.
        _scene->render(&painter, QRectF(QPointF(0, 0), size), bounds);
        // Ended by hand because the generator writes the document out at this point, and a failure
        // must be reported before the buffer is used.
        if (!painter.end())
            return tr("Can't draw the picture %1.").arg(path);
    } else {
        // Multiplied as double, since 50000 by 50000 already exceeds an int.
        const double area = double(size.width()) * size.height();
        // A 2000 by 1000 scene could take a factor of 7.7 and is held to 6, giving 12000 by 6000.
        // For 10000 by 5000 the root of 2.4 applies, about 1.55, giving 15491 by 7745, just under
        // the limit.
        const double factor = std::min(6.0, std::sqrt(kMaxRasterPixels / area));
        // At least one pixel each way, as a very long, thin tree could otherwise round down to
        // zero.
        const int width = std::max(1, int(factor * size.width()));
        const int height = std::max(1, int(factor * size.height()));
        QPixmap pixmap(width, height);
        if (pixmap.isNull())
            return tr("The tree is too large for a picture.");
        // A new pixmap has undefined content, so it needs filling before the scene is drawn over
        // it.
        pixmap.fill(QtNodes::StyleCollection::flowViewStyle().BackgroundColor);
        // Rounding makes the two ratios differ slightly; the smaller one is the scale that
        // KeepAspectRatio uses below.
        _scene->buildWidgetsForScale(
            std::min(double(width) / size.width(), double(height) / size.height()));
        {
            // The inner block ends the painter before the pixmap is read for scaling.
            QPainter painter(&pixmap);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                | QPainter::SmoothPixmapTransform);
            _scene->render(&painter, QRectF(0, 0, width, height), bounds, Qt::KeepAspectRatio);
        }
        // Drawing large and halving smooths the edges: 12000 pixels become 6000, so the result is
        // at most three times the scene scale.
        const QPixmap scaled = pixmap.scaledToWidth(width / 2, Qt::SmoothTransformation);
        // The suffix serves as the format name, and an unsupported one makes the save fail.
        if (!scaled.save(&picture, suffix.toLatin1().constData()))
            return tr("No picture of the type \"%1\" can be written.").arg(suffix);
    }
    sapla::WriteFailure failure;
    // The target file is first touched here, so each earlier return leaves an existing picture as
    // it was.
    if (!sapla::WriteFileAtomically(path, picture.data(), &failure))
        return tr("Can't write the file %1:\n%2").arg(path, failure.cause);
    return {};
}
