/*
 * Drives widgets with simulated mouse and key events and lets the event loop run after each of
 * them. CommitField joins the others together: Focus clicks the field, ClearField empties it,
 * TypeText fills it, and Return or a click elsewhere leaves it. Click alone deals with widgets
 * embedded in a graphics scene.
 */
#include "typing.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>
#include <QWidget>

namespace typing {

namespace {

// Only the topmost embedded widget knows its proxy, so the search climbs through the parents; null
// means that no ancestor lies in a scene.
QGraphicsProxyWidget* ProxyOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (QGraphicsProxyWidget* proxy = w->graphicsProxyWidget())
            return proxy;
    }
    return nullptr;
}

void Activate(QWidget* window)
{
    if (!window->isVisible())
        window->show();
    if (QApplication::activeWindow() != window) {
        QApplication::setActiveWindow(window);
        ProcessEvents();
    }
}

} // namespace

void ProcessEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
}

void Click(QWidget* target, QPoint pos)
{
    // QPoint(0, 0) is null as well, so asking for the exact top left corner clicks the centre.
    if (pos.isNull())
        pos = target->rect().center();
    if (QGraphicsProxyWidget* proxy = ProxyOf(target); proxy && proxy->scene()) {
        const QPointF local = target->mapTo(proxy->widget(), pos);
        const QPointF scenePos = proxy->mapToScene(local);
        // The first visible view gets the click; when none is visible, the target is clicked
        // directly below.
        for (QGraphicsView* view : proxy->scene()->views()) {
            if (!view->isVisible())
                continue;
            Activate(view->window());
            // Scrolling comes before mapFromScene(), whose result depends on the scroll position
            // and could otherwise lie outside the viewport.
            view->ensureVisible(QRectF(scenePos, QSizeF(1, 1)), 10, 10);
            QTest::mouseClick(
                view->viewport(), Qt::LeftButton, Qt::NoModifier, view->mapFromScene(scenePos));
            ProcessEvents();
            return;
        }
    }
    Activate(target->window());
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, pos);
    ProcessEvents();
}

QPoint EmptySpot(QGraphicsView* view)
{
    const QRect area = view->viewport()->rect();
    // Tries a grid of points 10 pixels apart, beginning 5 pixels in, row by row, so a narrower gap
    // between items can be passed over.
    for (int y = area.top() + 5; y < area.bottom(); y += 10) {
        for (int x = area.left() + 5; x < area.right(); x += 10) {
            if (!view->itemAt(QPoint(x, y)))
                return QPoint(x, y);
        }
    }
    return area.bottomRight() - QPoint(1, 1);
}

void Focus(QWidget* field)
{
    Click(field);
}

void TypeText(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        // A plain Return is what CommitField uses to leave a field, so a line break needs the
        // Shift key.
        if (c == QLatin1Char('\n'))
            QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        else
            QTest::keyClicks(field, QString(c));
        ProcessEvents();
    }
}

void ClearField(QWidget* field)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    ProcessEvents();
    QTest::keyClick(field, Qt::Key_Delete);
    ProcessEvents();
}

void CommitField(QWidget* field, const QString& text, Leave leave, QWidget* elsewhere, QPoint at)
{
    Focus(field);
    ClearField(field);
    TypeText(field, text);
    if (leave == Leave::Return)
        QTest::keyClick(field, Qt::Key_Return);
    else
        Click(elsewhere ? elsewhere : field->window(), at);
    ProcessEvents();
}

} // namespace typing
