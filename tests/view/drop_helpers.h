#pragma once

#include "canvas/split_tab_widget.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTabBar>

#include <memory>

/// Makes every drag event look as if `source` had started the drag. Outside a real drag loop
/// Qt tells no source at all, so the tests name it.
class ScopedDragSource
{
public:
    explicit ScopedDragSource(QObject* source)
        : _source(source)
    {
        SplitTabWidget::setDragSourceLookup(
            [this](const QDropEvent*) -> QObject* { return _source.data(); });
    }
    ~ScopedDragSource() { SplitTabWidget::setDragSourceLookup({}); }
    ScopedDragSource(const ScopedDragSource&) = delete;
    ScopedDragSource& operator=(const ScopedDragSource&) = delete;

private:
    QPointer<QObject> _source;
};

/** Drag data of a tab, as a pane writes it. */
inline std::unique_ptr<QMimeData> TabMime(const QByteArray& index)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QStringLiteral("sapla/tab_index"), index);
    return mime;
}

/** Drag data of a tree, as the project panel writes it. */
inline std::unique_ptr<QMimeData> TreeMime(const TreeID& treeId)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(SplitTabWidget::TreeIdFormat, SplitTabWidget::encodeTreeId(treeId));
    return mime;
}

/** Hands a drag event straight to the widget. The application's own dispatch of drag events
    expects a drag in progress, which a test does not have. */
inline void Deliver(QWidget* widget, QEvent* event)
{
    static_cast<QObject*>(widget)->event(event);
}

/** Sends a drag enter; true when the pane accepted it. */
inline bool DragEnter(QWidget* pane, const QPoint& pos, const QMimeData* mime)
{
    QDragEnterEvent event(
        pos, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    Deliver(pane, &event);
    return event.isAccepted();
}

/** Sends a drag move; true when the pane accepted it. */
inline bool DragMove(QWidget* pane, const QPoint& pos, const QMimeData* mime)
{
    QDragMoveEvent event(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    Deliver(pane, &event);
    return event.isAccepted();
}

/** Sends a drop; true when the pane accepted it. */
inline bool Drop(QWidget* pane, const QPoint& pos, const QMimeData* mime)
{
    QDropEvent event(QPointF(pos), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    Deliver(pane, &event);
    return event.isAccepted();
}

/** A point in a pane's coordinates over tab `index` of its tab bar. */
inline QPoint OverTab(SplitTabWidget* pane, int index)
{
    return pane->tabBar()->mapTo(pane, pane->tabBar()->tabRect(index).center());
}
