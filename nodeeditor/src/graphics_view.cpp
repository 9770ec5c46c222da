#include "graphics_view.h"

#include "basic_graphics_scene.h"
#include "style_collection.h"
#include "undo_commands.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QUndoStack>
#include <QWheelEvent>

#include <cmath>

namespace QtNodes {

namespace {

constexpr double ScaleStep = 1.2;
constexpr double FineGridStep = 15.0;
constexpr double CoarseGridStep = 150.0;

} // namespace

GraphicsView::GraphicsView(QWidget* parent)
    : QGraphicsView(parent)
{
    setDragMode(QGraphicsView::ScrollHandDrag);
    setRenderHint(QPainter::Antialiasing);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setCacheMode(QGraphicsView::CacheBackground);
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    setBackgroundBrush(StyleCollection::flowViewStyle().BackgroundColor);
    setScaleRange(0.3, 2.0);
    // A fixed, large scene rectangle lets panning move freely past the items.
    setSceneRect(-32767, -32767, 65534, 65534);
}

GraphicsView::GraphicsView(BasicGraphicsScene* scene, QWidget* parent)
    : GraphicsView(parent)
{
    setScene(scene);
}

void GraphicsView::setScene(BasicGraphicsScene* scene)
{
    QGraphicsView::setScene(scene);
    makeActions();
}

void GraphicsView::makeActions()
{
    delete _clearSelectionAction;
    _clearSelectionAction = new QAction(QStringLiteral("Clear Selection"), this);
    _clearSelectionAction->setShortcutContext(Qt::WidgetShortcut);
    _clearSelectionAction->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(_clearSelectionAction, &QAction::triggered, this, [this] {
        if (QGraphicsScene* s = scene()) {
            s->clearSelection();
        }
    });
    addAction(_clearSelectionAction);

    delete _deleteSelectionAction;
    _deleteSelectionAction = new QAction(QStringLiteral("Delete Selection"), this);
    _deleteSelectionAction->setShortcutContext(Qt::WidgetShortcut);
    _deleteSelectionAction->setShortcut(QKeySequence(QKeySequence::Delete));
    connect(
        _deleteSelectionAction, &QAction::triggered, this, &GraphicsView::onDeleteSelectedObjects);
    addAction(_deleteSelectionAction);
}

void GraphicsView::setScaleRange(double minimum, double maximum)
{
    if (maximum < minimum) {
        std::swap(minimum, maximum);
    }
    _scaleRange = { std::max(minimum, 0.0), std::max(maximum, 0.0) };
    setupScale(getScale());
}

void GraphicsView::setScaleRange(ScaleRange range)
{
    setScaleRange(range.minimum, range.maximum);
}

void GraphicsView::getScaleRange(double& minimum, double& maximum)
{
    minimum = _scaleRange.minimum;
    maximum = _scaleRange.maximum;
}

double GraphicsView::getScale() const
{
    return transform().m11();
}

void GraphicsView::setupScale(double scale)
{
    // A maximum of 0 clamps here too; only the wheel steps treat it as unlimited.
    if (scale > _scaleRange.maximum) {
        scale = _scaleRange.maximum;
    }
    if (scale < _scaleRange.minimum) {
        scale = _scaleRange.minimum;
    }
    if (scale <= 0 || scale == getScale()) {
        return;
    }
    setTransform(QTransform::fromScale(scale, scale), false);
    Q_EMIT scaleChanged(scale);
}

void GraphicsView::scaleUp()
{
    if (_scaleRange.maximum > 0) {
        const double next = QTransform(transform()).scale(ScaleStep, ScaleStep).m11();
        if (next >= _scaleRange.maximum) {
            setupScale(next);
            return;
        }
    }
    scale(ScaleStep, ScaleStep);
    Q_EMIT scaleChanged(getScale());
}

void GraphicsView::scaleDown()
{
    const double step = 1.0 / ScaleStep;
    if (_scaleRange.minimum > 0) {
        const double next = QTransform(transform()).scale(step, step).m11();
        if (next <= _scaleRange.minimum) {
            setupScale(next);
            return;
        }
    }
    scale(step, step);
    Q_EMIT scaleChanged(getScale());
}

void GraphicsView::centerScene()
{
    QGraphicsScene* s = scene();
    if (!s) {
        return;
    }
    // An empty rectangle makes the scene follow its items' bounding rectangle again.
    s->setSceneRect(QRectF());
    const QRectF r = s->sceneRect();
    if (r.width() > rect().width() || r.height() > rect().height()) {
        fitInView(r, Qt::KeepAspectRatio);
    }
    centerOn(r.center());
}

BasicGraphicsScene* GraphicsView::nodeScene()
{
    return dynamic_cast<BasicGraphicsScene*>(scene());
}

QPointF GraphicsView::scenePastePosition()
{
    QPoint origin = mapFromGlobal(QCursor::pos());
    const QRect viewRect = rect();
    if (!viewRect.contains(origin)) {
        origin = viewRect.center();
    }
    return mapToScene(origin);
}

void GraphicsView::onDeleteSelectedObjects()
{
    if (BasicGraphicsScene* s = nodeScene()) {
        s->undoStack().push(new DeleteCommand(s));
    }
}

void GraphicsView::onDuplicateSelectedObjects()
{
    BasicGraphicsScene* s = nodeScene();
    if (!s) {
        return;
    }
    const QPointF pastePosition = scenePastePosition();
    s->undoStack().push(new CopyCommand(s));
    s->undoStack().push(new PasteCommand(s, pastePosition));
}

void GraphicsView::onCopySelectedObjects()
{
    if (BasicGraphicsScene* s = nodeScene()) {
        s->undoStack().push(new CopyCommand(s));
    }
}

void GraphicsView::onPasteObjects()
{
    if (BasicGraphicsScene* s = nodeScene()) {
        s->undoStack().push(new PasteCommand(s, scenePastePosition()));
    }
}

void GraphicsView::mousePressEvent(QMouseEvent* event)
{
    if (!itemAt(event->pos())) {
        Q_EMIT voidPressed();
    }
    QGraphicsView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        _clickPos = mapToScene(event->pos());
    }
}

void GraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsView::mouseMoveEvent(event);
    QGraphicsScene* s = scene();
    if (s && !s->mouseGrabberItem() && event->buttons() == Qt::LeftButton
        && !(event->modifiers() & Qt::ShiftModifier)) {
        // Keep the pressed scene point under the pointer: that pans the canvas.
        const QPointF difference = _clickPos - mapToScene(event->pos());
        setSceneRect(sceneRect().translated(difference.x(), difference.y()));
    }
}

void GraphicsView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    if (delta < 0) {
        scaleDown();
    } else {
        scaleUp();
    }
}

void GraphicsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift) {
        setDragMode(QGraphicsView::RubberBandDrag);
    }
    QGraphicsView::keyPressEvent(event);
}

void GraphicsView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift) {
        setDragMode(QGraphicsView::ScrollHandDrag);
    }
    QGraphicsView::keyReleaseEvent(event);
}

void GraphicsView::contextMenuEvent(QContextMenuEvent* event)
{
    if (itemAt(event->pos())) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    BasicGraphicsScene* s = nodeScene();
    if (!s) {
        return;
    }
    QMenu* menu = s->createSceneMenu(mapToScene(event->pos()));
    if (menu) {
        menu->exec(event->globalPos());
    }
    // The scene owns its menu; it decides here what becomes of it.
    s->cleanupSceneMenu(menu);
}

void GraphicsView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    centerScene();
}

void GraphicsView::drawBackground(QPainter* painter, const QRectF& r)
{
    const GraphicsViewStyle& style = StyleCollection::flowViewStyle();
    if (backgroundBrush().color() != style.BackgroundColor) {
        setBackgroundBrush(style.BackgroundColor);
    }
    QGraphicsView::drawBackground(painter, r);
    drawGrid(painter, FineGridStep, style.FineGridColor);
    drawGrid(painter, CoarseGridStep, style.CoarseGridColor);
}

void GraphicsView::drawGrid(QPainter* painter, double gridStep, const QColor& color)
{
    painter->setPen(QPen(color, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QPointF tl = mapToScene(0, 0);
    const QPointF br = mapToScene(width() - 1, height() - 1);
    const double left = std::floor(tl.x() / gridStep - 0.5);
    const double right = std::floor(br.x() / gridStep + 1.0);
    const double bottom = std::floor(tl.y() / gridStep - 0.5);
    const double top = std::floor(br.y() / gridStep + 1.0);
    for (double i = left; i <= right; ++i) {
        painter->drawLine(QLineF(i * gridStep, bottom * gridStep, i * gridStep, top * gridStep));
    }
    for (double j = bottom; j <= top; ++j) {
        painter->drawLine(QLineF(left * gridStep, j * gridStep, right * gridStep, j * gridStep));
    }
}

} // namespace QtNodes
