/*
 * Shows tabs in a pane that can be split and can pass tabs to other panes by drag and drop.
 * Left-button mouse events of the tab bar are posted on to the pane, where a move starts the drag.
 * The pane under the cursor then records the drop area in dropL, dropR or dropT and shows it with
 * the overlay, and dropEvent acts on that state. A pane reorders only its own tabs; splitting,
 * merging, moving between panes and showing a tree are requested by signals.
 */
#include "split_tab_widget.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTabBar>
#include <QVariant>

namespace {

// One lookup serves all panes; as a local static it is constructed at the first call, whatever the
// order of static initialization.
SplitTabWidget::DragSourceLookup& SourceLookup()
{
    static SplitTabWidget::DragSourceLookup lookup;
    return lookup;
}

bool IsMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseMove
        || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
}

} // namespace

SplitTabWidget::SplitTabWidget(QWidget* parent)
    : QTabWidget(parent)
{
    setMinimumWidth(280);
    setAcceptDrops(true);
    setTabsClosable(true);
    tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    tabBar()->installEventFilter(this);
    initOverlay();
}

SplitTabWidget::~SplitTabWidget() = default;

void SplitTabWidget::setAcceptSplit(bool newAccept_split)
{
    if (_accept_split == newAccept_split)
        return;
    _accept_split = newAccept_split;
    emit acceptSplitChanged();
}

void SplitTabWidget::setMove_internal_tabs_ondemand(bool newMove_internal_tabs_ondemand)
{
    if (_move_internal_tabs_ondemand == newMove_internal_tabs_ondemand)
        return;
    _move_internal_tabs_ondemand = newMove_internal_tabs_ondemand;
    emit move_internal_tabs_ondemandChanged();
}

void SplitTabWidget::deleteLaterWhenIdle()
{
    // The drag runs a nested event loop inside mouseMoveEvent. A deferred delete requested there
    // could run before that method returns, so it is only noted and carried out after the drag.
    if (_drag_running)
        _delete_after_drag = true;
    else
        deleteLater();
}

QByteArray SplitTabWidget::encodeTreeId(const TreeID& treeId)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Path first, then name, each as a QVariant: decodeTreeId must read the same types in the same
    // order.
    out << QVariant(treeId.filePath) << QVariant(treeId.treeName);
    return data;
}

bool SplitTabWidget::decodeTreeId(const QByteArray& data, TreeID& treeId)
{
    QDataStream in(data);
    QVariant filePath;
    QVariant treeName;
    in >> filePath >> treeName;
    // Truncated or empty data ends here, and the caller's treeId stays untouched.
    if (in.status() != QDataStream::Ok)
        return false;
    treeId = TreeID { filePath.toString(), treeName.toString() };
    return true;
}

void SplitTabWidget::setDragSourceLookup(DragSourceLookup lookup)
{
    // Replaces the lookup for every pane; an empty function brings back event->source().
    SourceLookup() = std::move(lookup);
}

SplitTabWidget* SplitTabWidget::sourcePane(const QDropEvent* event)
{
    const auto& lookup = SourceLookup();
    // The drag source is a tab bar, whose parent is the pane. A drag from another program has no
    // source object here, so the result is null.
    QObject* source = lookup ? lookup(event) : event->source();
    auto* widget = qobject_cast<QWidget*>(source);
    return widget ? qobject_cast<SplitTabWidget*>(widget->parentWidget()) : nullptr;
}

int SplitTabWidget::tabAtPanePoint(const QPoint& panePos) const
{
    // Gives -1 when no tab lies under the point, for example in the empty stretch beside the last
    // tab.
    return tabBar()->tabAt(tabBar()->mapFrom(this, panePos));
}

bool SplitTabWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Presses and moves on the tab bar reach the pane too, after the tab bar has handled them:
    // the split area makes the pane current on a press, and a move starts a tab drag.
    if (watched == tabBar() && IsMouseEvent(event->type())) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button alone counts, so hovering and the release of that button are not
        // passed on. postEvent takes ownership of its event, which is why a clone is sent.
        if (mouse->buttons() == Qt::LeftButton)
            QCoreApplication::postEvent(this, mouse->clone());
    }
    return QTabWidget::eventFilter(watched, event);
}

void SplitTabWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A forwarded move still has the tab bar's coordinates, so tabAt can use the position without
    // mapping.
    const QPoint pos = event->position().toPoint();
    const int index = tabBar()->tabAt(pos);
    if (index < 0)
        return;

    // sourcePane depends on the tab bar being the source: it takes the parent of that widget as
    // the pane.
    auto* drag = new QDrag(tabBar());
    auto* mime = new QMimeData;
    // The index travels as decimal text, so the third tab is sent as "2"; the drop reads it
    // against the source pane's tabs.
    mime->setData(TabIndexFormat, QByteArray::number(index));
    drag->setMimeData(mime);

    const QRect rect = tabBar()->tabRect(index);
    if (!rect.isEmpty()) {
        QPixmap picture(rect.size());
        picture.fill(Qt::transparent);
        tabBar()->render(&picture, QPoint(), QRegion(rect));
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setOpacity(0.4);
        painter.drawPixmap(0, 0, picture);
        painter.end();
        drag->setPixmap(QPixmap::fromImage(image));
        // Keeps the picture where the tab was grabbed: a press at (130, 10) on a tab starting at
        // (100, 0) gives the hot spot (30, 10).
        drag->setHotSpot(pos - rect.topLeft());
    }

    // The pane can be destroyed while exec() runs, so no member may be touched afterwards until
    // this guard has been checked.
    QPointer<SplitTabWidget> self(this);
    _drag_running = true;
    drag->exec(Qt::MoveAction);
    if (!self)
        return;
    _drag_running = false;
    if (_delete_after_drag)
        deleteLater();
}

void SplitTabWidget::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(TabIndexFormat) || mime->hasFormat(TreeIdFormat))
        event->acceptProposedAction();
}

void SplitTabWidget::dragMoveEvent(QDragMoveEvent* event)
{
    SplitTabWidget* source = sourcePane(event);
    if (!source)
        return; // a tree, or data from outside: keeps what its drag enter decided

    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Starting from a clean state on every move leaves at most one of the three flags set.
    dropR = dropL = dropT = false;

    const QPoint pos = event->position().toPoint();
    // Splitting or reordering a pane's single tab within itself would change nothing, so no drop
    // area is offered.
    const bool onlyTabHere = source == this && count() == 1;
    if (!onlyTabHere) {
        if (_accept_split && pos.y() > tabBar()->height()) {
            // Below the tab bar the halves decide: in a pane 400 wide, x = 200 still means left
            // and 201 means right.
            dropR = pos.x() > width() / 2;
            dropL = !dropR;
        } else {
            const int destination = tabAtPanePoint(pos);
            bool ok = false;
            const int index
                = QString::fromLatin1(event->mimeData()->data(TabIndexFormat)).toInt(&ok);
            // With this option on, the tab moves during the drag itself, so no marker is needed.
            if (source == this && destination != -1 && _move_internal_tabs_ondemand && ok) {
                tabBar()->moveTab(index, destination);
                // The drag data follows the moved tab.
                const_cast<QMimeData*>(event->mimeData())
                    ->setData(TabIndexFormat, QByteArray::number(destination));
            } else {
                // A value of -1 is kept on purpose: updateOverlay then marks the space after the
                // tabs.
                indexT = destination;
                dropT = true;
            }
        }
    }
    updateOverlay();
}

void SplitTabWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    clearDropState();
    QTabWidget::dragLeaveEvent(event);
}

void SplitTabWidget::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(TreeIdFormat)) {
        // Only names a tree: the view hub decides whether the store holds it.
        TreeID treeId;
        if (decodeTreeId(mime->data(TreeIdFormat), treeId))
            emit treeShowRequested(this, treeId);
        return;
    }
    if (!mime->hasFormat(TabIndexFormat))
        return;
    SplitTabWidget* source = sourcePane(event);
    if (!source)
        return; // a tab of another program, or of a widget outside the panes

    event->setDropAction(Qt::MoveAction);
    event->accept();
    bool ok = false;
    int index = QString::fromLatin1(mime->data(TabIndexFormat)).toInt(&ok);
    if (!ok)
        index = 0;
    // The flags left by the last move are read here, because clearDropState resets them before
    // they are used.
    const bool splitDrop = _accept_split && (dropL || dropR);
    const bool left = dropL;
    clearDropState();
    // The source pane may have lost tabs during the drag, so the index is checked against its
    // present count.
    if (index < 0 || index >= source->count())
        return;

    if (splitDrop) {
        // The sign gives the side of the new pane: -1 for left, 1 for right.
        emit splitRequested(left ? -1 : 1, index);
        return;
    }
    int destination = tabAtPanePoint(event->position().toPoint());
    if (source == this) {
        // A drop beside the tabs means the last place: with four tabs the destination is 3. For a
        // tab from another pane, -1 goes to the receiver unchanged.
        if (destination == -1)
            destination = count() - 1;
        tabBar()->moveTab(index, destination);
    } else {
        emit moveTabRequested(source, index, destination);
    }
}

void SplitTabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    // QTabWidget calls this after the removal, so a count of zero means the last tab has gone.
    if (count() == 0)
        emit mergeRequested();
}

void SplitTabWidget::updateOverlay()
{
    const int w = width();
    const int h = height();
    const int half = w / 2;
    const int tbh = tabBar()->height();
    const int tbw = tabBar()->width();

    QRect rect;
    // Both corners belong to the rectangle. For a pane of 400 by 300 with a tab bar 30 high, left
    // covers x 1 to 198, right covers 201 to 398, and both cover y 31 to 298. Over a tab, the mark
    // is that tab's rectangle grown by 5 on each side.
    if (dropL)
        rect = QRect(QPoint(1, tbh + 1), QPoint(w - half - 2, h - 2));
    else if (dropR)
        rect = QRect(QPoint(half + 1, tbh + 1), QPoint(w - 2, h - 2));
    else if (dropT && indexT >= 0)
        rect = tabBar()->tabRect(indexT).translated(tabBar()->pos()).adjusted(-5, -5, 5, 5);
    else if (dropT)
        rect = QRect(QPoint(tbw - 6, 0), QPoint(w - 1, tbh + 4));
    else {
        _translucent_overlay->hide();
        return;
    }
    // The overlay is a window of its own, so the pane's local rectangle must be shifted to global
    // coordinates.
    _translucent_overlay->setGeometry(rect.translated(mapToGlobal(QPoint(0, 0))));
    _translucent_overlay->showNormal();
    _translucent_overlay->repaint();
    _translucent_overlay->update();
}

void SplitTabWidget::initOverlay()
{
    // Being transparent for input keeps the overlay from catching the drag it lies over; the pane
    // beneath goes on receiving the moves. As its parent, the pane also deletes it.
    _translucent_overlay
        = new QDialog(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    _translucent_overlay->setWindowOpacity(0.2);
    _translucent_overlay->setAttribute(Qt::WA_TranslucentBackground);

    auto* grid = new QGridLayout(_translucent_overlay);
    grid->setContentsMargins(5, 5, 5, 5);
    auto* fill = new QWidget(_translucent_overlay);
    fill->setStyleSheet(QStringLiteral("Background-color:rgb(0, 50, 0)"));
    fill->setAutoFillBackground(true);
    auto* shadow = new QGraphicsDropShadowEffect(fill);
    shadow->setBlurRadius(15);
    shadow->setColor(Qt::white);
    shadow->setOffset(0, 0);
    fill->setGraphicsEffect(shadow);
    grid->addWidget(fill);

    // Must come after the overlay is created, since it hides it.
    clearDropState();
}

void SplitTabWidget::clearDropState()
{
    // indexT may keep an old value, because it is read only while dropT is set.
    dropR = false;
    dropL = false;
    dropT = false;
    _translucent_overlay->hide();
}
