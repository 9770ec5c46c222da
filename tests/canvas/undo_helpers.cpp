/*
 * Gives the undo tests their tools: text forms of the stored tree, the canvas and the undo stack,
 * which can be compared before and after a step, and actions such as a mouse drag or adding a
 * subtree model. Moves are written back late, so Settle belongs between a drag and a look at the
 * store.
 */
#include "undo_helpers.h"

#include <QtNodes/internal/graphics_view.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QUndoStack>

void Settle()
{
    // qWait keeps the event loop running, and 150 ms is longer than the move proxy's 100 ms delay.
    QTest::qWait(150);
}

QString StoredDump(const sapla::TreeInstance::Ptr& tree)
{
    // A missing tree gets a text of its own, so it can be compared like any other and never equals
    // a real dump.
    if (!tree)
        return QStringLiteral("<no tree>");
    QStringList lines;
    for (const auto& node : tree->nodes) {
        QStringList ports;
        for (const auto& value : node->port_values)
            ports << QString::fromStdString(value);
        QStringList attributes;
        for (const auto& [attribute, text] : node->attributes)
            attributes << QString::number(attribute) + "=" + QString::fromStdString(text);
        QStringList children;
        for (const auto& ref : node->children)
            children << QString::number(ref.uid);
        // All seven texts go into one arg() call, so a port value that itself contains "%2" is not
        // filled in again.
        lines << QStringLiteral("%1 %2 [%3] ports{%4} attrs{%5} parent %6 children{%7}")
                     .arg(QString::number(node->uid), QString::fromStdString(node->instance_name),
                         QString::fromStdString(node->model->name), ports.join("|"),
                         attributes.join("|"), QString::number(node->parent.uid),
                         children.join(","));
    }
    return lines.join("\n") + QStringLiteral("\nhash %1").arg(tree->hash);
}

QString CanvasState(BehaviorTreeInstanceGraphModel* model)
{
    return QString::fromUtf8(model->saveCurrentState().toJson(QJsonDocument::Indented));
}

QStringList StepTexts(BehaviorTreeInstanceGraphModel* model)
{
    QStringList texts;
    // The count includes steps that were undone and can still be redone, so they are listed too.
    for (int i = 0; i < model->undoStack().count(); ++i)
        texts << model->undoStack().text(i);
    return texts;
}

void DragNode(GraphicsWidget* canvas, NodeId id, QPointF delta)
{
    auto* model = canvas->graphModel();
    auto* view = canvas->view();
    const QPointF grab = Pos(model, id) + QPointF(3, 3);
    const QPoint press = view->mapFromScene(grab);
    const QPoint release = view->mapFromScene(grab + delta);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, press);
    for (int step = 1; step <= 5; ++step) {
        const QPoint at = press + (release - press) * step / 5;
        // Reports the left button as held, without which the move would not count as dragging.
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton,
            Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, release);
}

sapla::NodeModel::Ptr SubtreeModel(BehaviorTreeInstanceGraphModel* model, const std::string& name)
{
    auto library = model->modelLibrary();
    // An existing entry is left alone and returned. For a new name the null value only holds the
    // place until the next lines fill it, so a second call gives the same model.
    auto [it, added] = library->try_emplace(name, nullptr);
    if (added)
        it->second = sapla::createSubTreeModel(name, nullptr);
    return it->second;
}
