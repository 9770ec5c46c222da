#include "graphics_view.h"

#include "basic_graphics_scene.h"
#include "node_graphics_object.h"
#include "style_collection.h"
#include "undo_commands.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QUndoStack>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

namespace QtNodes {

namespace {

constexpr double ScaleStep = 1.2;
constexpr double FineGridStep = 15.0;
constexpr double CoarseGridStep = 150.0;

// The grid lines of one step: whole multiples left..right and bottom..top of the step.
struct GridLines
{
    double left;
    double right;
    double bottom;
    double top;
    double step;
};

// Source-over of a premultiplied colour onto a premultiplied pixel.
QRgb blendOver(QRgb source, QRgb target)
{
    const int keep = 255 - qAlpha(source);
    auto channel = [keep](int s, int t) { return s + (t * keep + 127) / 255; };
    return qRgba(channel(qRed(source), qRed(target)), channel(qGreen(source), qGreen(target)),
        channel(qBlue(source), qBlue(target)), channel(qAlpha(source), qAlpha(target)));
}

// Zoomed out, a grid line is narrower than one device pixel, and the raster engine draws such a
// stroke as a one-pixel hairline whose opacity is its device width. Stroking each line then
// costs a blend call per pixel; the same hairlines are drawn here in device pixels: the
// horizontal ones as one row fill each, the vertical ones as one row holding every column,
// repeated down the grid in bands. Returns false when the ordinary strokes are needed.
bool drawHairlineGrid(QPainter* painter, const GridLines& lines, const QPen& pen)
{
    const QTransform device = painter->deviceTransform();
    const double width = pen.widthF() * std::sqrt(std::abs(device.determinant()));
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0
        || width >= 1.0) {
        return false;
    }
    const double s = lines.step;
    const QPointF topLeft = device.map(QPointF(lines.left * s, lines.bottom * s));
    const QPointF bottomRight = device.map(QPointF(lines.right * s, lines.top * s));
    const QRect area(QPoint(int(std::floor(topLeft.x())), int(std::floor(topLeft.y()))),
        QPoint(int(std::ceil(bottomRight.x())), int(std::ceil(bottomRight.y()))));
    if (area.isEmpty() || area.width() > 1 << 15 || area.height() > 1 << 15) {
        return false;
    }
    painter->save();
    painter->resetTransform();
    // What remains is the device's own offset (a widget painted into its window's buffer);
    // anything more (a high-density screen) is left to the strokes.
    const QTransform remaining = painter->deviceTransform();
    if (remaining.type() > QTransform::TxTranslate) {
        painter->restore();
        return false;
    }
    const QPoint offset(qRound(remaining.dx()), qRound(remaining.dy()));
    // A rendered view clips to its viewport through a path; as a rectangle it keeps the blits
    // on their fast paths.
    if (painter->hasClipping()) {
        const QRegion clip = painter->clipRegion();
        if (clip.rectCount() == 1) {
            painter->setClipRect(clip.boundingRect(), Qt::ReplaceClip);
        }
    }
    painter->setRenderHint(QPainter::Antialiasing, false);

    QColor hairline = pen.color();
    hairline.setAlphaF(hairline.alphaF() * float(width));
    const QRgb premultiplied = qPremultiply(hairline.rgba());

    // Vertical lines: one row holding every line's column, blitted down the grid in bands.
    constexpr int BandRows = 32;
    QImage band(area.width(), BandRows, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    auto* row = reinterpret_cast<QRgb*>(band.scanLine(0));
    for (double i = lines.left; i <= lines.right; ++i) {
        const int column = int(std::floor(device.map(QPointF(i * s, 0)).x())) - area.left();
        if (column >= 0 && column < area.width()) {
            // Lines closer than a pixel share a column: blend them as the strokes would.
            row[column] = blendOver(premultiplied, row[column]);
        }
    }
    for (int y = 1; y < BandRows; ++y) {
        std::memcpy(band.scanLine(y), row, size_t(area.width()) * sizeof(QRgb));
    }
    const QRect target = area.translated(-offset);
    for (int y = target.top(); y <= target.bottom(); y += BandRows) {
        const int rows = std::min(BandRows, target.bottom() + 1 - y);
        painter->drawImage(QPoint(target.left(), y), band, QRect(0, 0, area.width(), rows));
    }
    // Horizontal lines: one device row each.
    for (double j = lines.bottom; j <= lines.top; ++j) {
        const int y = int(std::floor(device.map(QPointF(0, j * s)).y())) - offset.y();
        painter->fillRect(QRect(target.left(), y, target.width(), 1), hairline);
    }
    painter->restore();
    return true;
}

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
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setBackgroundBrush(StyleCollection::flowViewStyle().BackgroundColor);
    setScaleRange(0.3, 2.0);
    // A fixed, large scene rectangle lets panning move freely past the items.
    setSceneRect(-32767, -32767, 65534, 65534);
    // Nodes that come into view at a readable scale get their widgets before the next frame.
    const auto buildShown = [this] {
        if (BasicGraphicsScene* graphScene = nodeScene()) {
            graphScene->scheduleWidgetBuild();
        }
    };
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, buildShown);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, buildShown);
    connect(this, &GraphicsView::scaleChanged, this, buildShown);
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
    // The widgets of the nodes shown are built before the first frame is painted.
    if (BasicGraphicsScene* graphScene = nodeScene()) {
        graphScene->scheduleWidgetBuild();
    }
}

void GraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (BasicGraphicsScene* graphScene = nodeScene()) {
        graphScene->scheduleWidgetBuild();
    }
}

void GraphicsView::paintEvent(QPaintEvent* event)
{
    QGraphicsView::paintEvent(event);
    // A change of the transform repaints the whole viewport, so the mode chosen here holds
    // for the updates that follow at this zoom.
    followScale();
}

void GraphicsView::followScale()
{
    const ViewportUpdateMode mode = getScale() < kReadableScale
        ? QGraphicsView::BoundingRectViewportUpdate
        : QGraphicsView::SmartViewportUpdate;
    if (viewportUpdateMode() != mode) {
        setViewportUpdateMode(mode);
    }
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
    const QPen pen(color, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    const QPointF tl = mapToScene(0, 0);
    const QPointF br = mapToScene(width() - 1, height() - 1);
    const GridLines lines { std::floor(tl.x() / gridStep - 0.5),
        std::floor(br.x() / gridStep + 1.0), std::floor(tl.y() / gridStep - 0.5),
        std::floor(br.y() / gridStep + 1.0), gridStep };
    if (drawHairlineGrid(painter, lines, pen)) {
        return;
    }
    for (double i = lines.left; i <= lines.right; ++i) {
        painter->drawLine(
            QLineF(i * gridStep, lines.bottom * gridStep, i * gridStep, lines.top * gridStep));
    }
    for (double j = lines.bottom; j <= lines.top; ++j) {
        painter->drawLine(
            QLineF(lines.left * gridStep, j * gridStep, lines.right * gridStep, j * gridStep));
    }
}

} // namespace QtNodes
