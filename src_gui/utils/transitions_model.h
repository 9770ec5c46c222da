#pragma once

#include <sapla2/bt_types.h>

#include <QAbstractTableModel>
#include <QString>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class DataController;

/// The rows of a transitions table: one status change of one node per row, in insertion (time)
/// order. Rows hold no strings; node names are looked up once per uid and shared.
class TransitionsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// The raw value of a cell: the time, the short name or the status itself.
    static constexpr int RawValueRole = Qt::UserRole + 1;

    struct TransitionRow
    {
        Microseconds timestamp { 0 };
        std::uint16_t uid = 0;
        BT::NodeStatus status = BT::IDLE;
        BT::NodeStatus prevStatus = BT::IDLE;
    };

    /// A row as the table filter reads it; `name` stays valid while the model lives.
    struct FullRow
    {
        Microseconds timestamp { 0 };
        std::uint16_t uid = 0;
        const QString* name = nullptr;
        BT::NodeStatus status = BT::IDLE;
    };

    /// The two names of a uid: the one the caller gave and the full one (tree and node).
    struct NodeNames
    {
        QString name;
        QString fullName;
    };

    /** A model whose full node names come from `controller` (may be null). */
    TransitionsModel(DataController* controller, QObject* parent);

    /** The names of `uid` with `name` as its short name, the full one read from `controller`
        (may be null). It reads the data hub, so it runs on the GUI thread. */
    static NodeNames ReadNodeNames(const DataController* controller, int uid, const QString& name);
    /** The names of `uid` when tree `tree` holds it as the node `instance` (the first tree that
        holds it), for the format generation `format`. */
    static NodeNames NamesOf(
        const QString& tree, const QString& instance, int uid, BT::BTFormat format);
    /** Fixes the names of `uid` before its first row: a bulk fill on a task then reads nothing
        but the rows it is given. A uid that already has names keeps them. */
    void setNodeNames(int uid, NodeNames names);
    ~TransitionsModel() override = default;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    /** Appends a row; `live` announces it to the views, a bulk fill does not. */
    // Flattened so that the push itself is inlined into a fill's loop.
    [[gnu::flatten]] void addTransition(Microseconds timestamp, int uid, const QString& nodeName,
        BT::NodeStatus status, BT::NodeStatus statusPrev, bool live)
    {
        // A bulk row of a named uid, the common case of a fill, is one bit test and a push.
        const auto key = static_cast<std::uint16_t>(uid & 0xFFFF);
        if (!live && _named[key]) [[likely]] {
            _transitions.push_back(TransitionRow { timestamp, key, status, statusPrev });
            return;
        }
        appendRow(timestamp, uid, nodeName, status, statusPrev, live);
    }
    /** Reserves room for `size` rows before a bulk fill. */
    void reserveMemory(std::size_t size);
    /** Removes all rows; the cached names, the name setting and the cut range stay. */
    void clear();
    /** Shows full names (tree and node) in column 1 and to the filter. */
    void setShowFullname(bool show);
    bool showFullname() const { return _show_fullname; }

    /** Sets the cut window; true when the cut row range changed. */
    bool setTimeRange(Microseconds start, Microseconds duration);
    /** The cut window as a half-open row range. */
    std::pair<int, int> cutRange() const { return { _start_index, _end_index }; }

    FullRow getFullRow(int row) const;
    int transitionCount() const { return static_cast<int>(_transitions.size()); }
    /** Row `row`, which must exist: the filter's per-row read, without the name lookup. */
    const TransitionRow& transitionRow(int row) const
    {
        return _transitions[static_cast<std::size_t>(row)];
    }
    /** The names column 1 shows now (full or short), by uid. */
    const std::unordered_map<std::uint16_t, QString>& shownNames() const
    {
        return _show_fullname ? _node_full_names : _node_names;
    }
    Microseconds timestamp(const QModelIndex& index) const;
    std::uint16_t uid(const QModelIndex& index) const;

    /** The time text of column 0 for `timestamp`, relative to the first row's time. */
    static QString TimeText(Microseconds timestamp, Microseconds first);

private:
    void appendRow(Microseconds timestamp, int uid, const QString& nodeName, BT::NodeStatus status,
        BT::NodeStatus statusPrev, bool live);
    void cacheNames(std::uint16_t key, int uid, const QString& nodeName);
    void storeNames(std::uint16_t key, NodeNames names);
    const TransitionRow* row(const QModelIndex& index) const;
    QString timeTooltip(const TransitionRow& row) const;

    // Node-based maps: FullRow keeps pointers to their values across later inserts.
    std::unordered_map<std::uint16_t, QString> _node_names;
    std::unordered_map<std::uint16_t, QString> _node_full_names;
    // The uids with names, so that an append tests one bit rather than hashing.
    std::bitset<0x10000> _named;
    std::vector<TransitionRow> _transitions;
    bool _show_fullname = false;
    DataController* _data_controller = nullptr;
    int _start_index = 0;
    int _end_index = 0;
    Microseconds _start_time { 0 };
    Microseconds _duration { 0 };
};
