#pragma once

#include "sapla_types.h"

#include <QTabWidget>

#include <functional>

class QDropEvent;

/// One pane of the split tab area. It recognises the tab and tree drags (formats
/// "sapla/tab_index" and "sapla/TreeID"), highlights where a drop would land and reports what
/// should happen by signals; the split tab area carries it out.
class SplitTabWidget : public QTabWidget
{
    Q_OBJECT
    Q_PROPERTY(bool move_internal_tabs_ondemand READ move_internal_tabs_ondemand WRITE
            setMove_internal_tabs_ondemand NOTIFY move_internal_tabs_ondemandChanged)
    Q_PROPERTY(bool accept_split READ acceptSplit WRITE setAcceptSplit NOTIFY acceptSplitChanged)

public:
    /// The drag format of a tab: its index in its pane, as decimal Latin-1 digits.
    static constexpr const char* TabIndexFormat = "sapla/tab_index";
    /// The drag format of a tree: a data stream of two variants, file path and tree name.
    static constexpr const char* TreeIdFormat = "sapla/TreeID";
    /// Tells the drag source of a drag event; events carry it only while this program's own
    /// drag runs, so tests that send events themselves replace it.
    using DragSourceLookup = std::function<QObject*(const QDropEvent* event)>;

    explicit SplitTabWidget(QWidget* parent = nullptr);
    ~SplitTabWidget() override;

    bool acceptSplit() const { return _accept_split; }
    void setAcceptSplit(bool newAccept_split);
    bool move_internal_tabs_ondemand() const { return _move_internal_tabs_ondemand; }
    void setMove_internal_tabs_ondemand(bool newMove_internal_tabs_ondemand);

    /** Deletes the pane later, but not before a drag of one of its tabs has ended. */
    void deleteLaterWhenIdle();
    /** The highlight window (for inspection). */
    QWidget* overlay() const { return _translucent_overlay; }

    /** Encodes a tree for the "sapla/TreeID" format. */
    static QByteArray encodeTreeId(const TreeID& treeId);
    /** Decodes the "sapla/TreeID" format; false for data that does not hold two texts. */
    static bool decodeTreeId(const QByteArray& data, TreeID& treeId);
    /** Replaces how drag sources are told; an empty function restores the real lookup. */
    static void setDragSourceLookup(DragSourceLookup lookup);

signals:
    void splitRequested(int mode, int tab);
    void mergeRequested();
    void moveTabRequested(SplitTabWidget* source, int sourceIndex, int index);
    void move_internal_tabs_ondemandChanged();
    void acceptSplitChanged();
    void treeShowRequested(SplitTabWidget* self, TreeID treeID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void tabRemoved(int index) override;

    void updateOverlay();
    void initOverlay();

private:
    /** The pane whose tab bar started the drag, or null for any other drag. */
    static SplitTabWidget* sourcePane(const QDropEvent* event);
    /** The tab under a point of the pane, or -1. */
    int tabAtPanePoint(const QPoint& panePos) const;
    void clearDropState();

    bool dropR = false;
    bool dropL = false;
    bool dropT = false;
    int indexT = -1;
    QWidget* _translucent_overlay = nullptr;
    bool _move_internal_tabs_ondemand = false;
    bool _accept_split = true;
    // A pane merged away while its tab is being dragged must outlive the drag loop, which still
    // runs inside this pane's mouseMoveEvent.
    bool _drag_running = false;
    bool _delete_after_drag = false;
};
