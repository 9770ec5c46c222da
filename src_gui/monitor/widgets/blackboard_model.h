#pragma once

#include <sapla2/monitor_protocol.h>

#include <QStandardItemModel>

/// The blackboards of the monitored trees as rows of keys and values. Each received value is
/// merged into the rows in place, so rows keep their place and expansion while values change.
class BlackboardModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit BlackboardModel(QObject* parent = nullptr);

    /** Merges a received value: rows whose key is gone go, new keys are appended, values change
        in place. */
    void setBlackboard(sapla::Monitor::Blackboard blackboard);
    /** The hidden parent of the tree rows (the view's root). */
    QStandardItem* rootItem() const { return _root_item; }

private:
    void merge(
        QStandardItem* parent, const sapla::Monitor::Blackboard& value, bool first, int depth);

    QStandardItem* _root_item = nullptr;
};
