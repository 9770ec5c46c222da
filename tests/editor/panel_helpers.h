#pragma once

#include "widgets/project_widget.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

/// Access to the panel's own view and models, as the user sees them.
struct Panel
{
    ProjectWidget widget;

    QTreeView* view() { return widget.findChild<QTreeView*>("treeView"); }
    QSortFilterProxyModel* proxy() { return qobject_cast<QSortFilterProxyModel*>(view()->model()); }
    QStandardItemModel* model()
    {
        return qobject_cast<QStandardItemModel*>(proxy()->sourceModel());
    }
    QStandardItem* project() { return model()->item(0); }

    /** The view index of a row: the project row for an empty file, a file row for an empty tree. */
    QModelIndex at(const QString& file = {}, const QString& tree = {})
    {
        QStandardItem* item = project();
        if (!file.isEmpty())
            item = widget.fileItem(file);
        if (item && !tree.isEmpty())
            item = widget.treeItem({ file, tree });
        return item ? proxy()->mapFromSource(item->index()) : QModelIndex();
    }
    /** The texts of the shown children of a view row, in view order. */
    QStringList shownChildren(const QModelIndex& parent)
    {
        QStringList texts;
        for (int row = 0; row < proxy()->rowCount(parent); ++row)
            texts.append(proxy()->index(row, 0, parent).data().toString());
        return texts;
    }
};

/// One entry of a context menu as shown.
struct MenuEntry
{
    QString text; ///< empty for a separator
    bool enabled = false;
    bool hasIcon = false;
};

/// Opens the context menu of a view row as a right click would, reads its entries while it is
/// shown, and clicks the entry `choose` (none: the menu is closed). An invalid index clicks
/// below the rows.
inline std::vector<MenuEntry> RunViewMenu(
    QTreeView* view, const QModelIndex& index, const QString& choose = {}, QPixmap* shot = nullptr)
{
    std::vector<MenuEntry> entries;
    int clicks = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (!choose.isEmpty() && action->text() == choose)
                chosen = action;
        }
        if (entries.empty()) {
            if (shot)
                *shot = menu->grab();
            for (QAction* action : menu->actions()) {
                entries.push_back({ action->isSeparator() ? QString() : action->text(),
                    action->isEnabled(), !action->icon().isNull() });
            }
        }
        if (chosen && chosen->isEnabled()) {
            // The mouse goes onto the entry before it clicks, as a hand does: a menu takes a
            // release where the pointer has not moved since it opened for a dismissal. A click
            // the menu did not act on is tried again on the next tick.
            bool fired = false;
            const auto watch
                = QObject::connect(chosen, &QAction::triggered, [&fired] { fired = true; });
            const QPoint at = menu->actionGeometry(chosen).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            QObject::disconnect(watch);
            if (!fired && ++clicks < 100)
                return;
        }
        poll.stop();
        if (menu->isVisible())
            menu->close();
    });
    poll.start();
    if (index.isValid())
        view->scrollTo(index);
    const QPoint pos = index.isValid() ? view->visualRect(index).center()
                                       : QPoint(5, view->viewport()->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
    return entries;
}

/// The same on a row of the project panel.
inline std::vector<MenuEntry> RunMenu(
    Panel& panel, const QModelIndex& index, const QString& choose = {}, QPixmap* shot = nullptr)
{
    return RunViewMenu(panel.view(), index, choose, shot);
}

inline QStringList Texts(const std::vector<MenuEntry>& entries)
{
    QStringList texts;
    for (const MenuEntry& entry : entries)
        texts.append(entry.text.isEmpty() ? QStringLiteral("-") : entry.text);
    return texts;
}

inline bool EnabledOf(const std::vector<MenuEntry>& entries, const QString& text)
{
    for (const MenuEntry& entry : entries) {
        if (entry.text == text)
            return entry.enabled;
    }
    return false;
}
