/*
 * Feeds a four-column table of node status changes from compact rows that hold a time, a 16-bit
 * key cut from the uid and two statuses. The key leads to two name maps, short and full, filled
 * before the uid's first row goes in, so the display code can look names up without a fallback.
 * Live rows are announced to the views, bulk rows are not. setTimeRange turns a time window into a
 * half-open row range by binary search, which counts on the rows being in time order.
 */
#include "transitions_model.h"

#include "data_controller.h"

#include <QColor>
#include <QDateTime>
#include <QTime>

namespace {

// An unlisted status gives an invalid colour, which data() turns into an empty variant, so the
// view keeps its own text colour.
QColor StatusColor(BT::NodeStatus status)
{
    switch (status) {
    case BT::IDLE:
        return QColor(222, 222, 222);
    case BT::RUNNING:
        return QColor(250, 160, 20);
    case BT::SUCCESS:
        return QColor(22, 180, 22);
    case BT::FAILURE:
        return QColor(255, 22, 22);
    default:
        return QColor();
    }
}

QVariant StatusText(BT::NodeStatus status)
{
    // A null text becomes an empty string, so the cell is blank but still holds a string.
    const char* text = BT::toStr(status);
    return text ? QString::fromLatin1(text) : QString();
}

// The first index in [from, size) for which `after` holds; `after` must be false then true
// along the rows. Written out so that rows out of time order give some index, never harm.
template <typename Pred>
int PartitionPoint(const std::vector<TransitionsModel::TransitionRow>& rows, int from, Pred after)
{
    std::size_t lo = static_cast<std::size_t>(from);
    std::size_t hi = rows.size();
    // Rows below `lo` are taken as failing `after`, rows from `hi` on as passing it. With 5 rows
    // of which 3 and 4 pass, the probes are 2 (lo = 3), 4 (hi = 4) and 3 (hi = 3), giving 3. If no
    // row passes, the result is the row count.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (after(rows[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    return static_cast<int>(lo);
}

} // namespace

TransitionsModel::TransitionsModel(DataController* controller, QObject* parent)
    : QAbstractTableModel(parent)
    , _data_controller(controller)
{
}

int TransitionsModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: Qt asks with a valid parent for the children of a cell, and there are
    // none.
    return parent.isValid() ? 0 : static_cast<int>(_transitions.size());
}

int TransitionsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant TransitionsModel::headerData(int section, Qt::Orientation, int role) const
{
    static const char* const display[] = { "Time", "Node Name", "Prev", "Status" };
    static const char* const tooltip[] = { "Timestamp in seconds, relative to the first transition",
        "Node Name", "Previous Status", "Current Status" };
    if (section < 0 || section > 3)
        return {};
    if (role == Qt::DisplayRole)
        return tr(display[section]);
    if (role == Qt::ToolTipRole)
        return tr(tooltip[section]);
    return {};
}

// Null for an index outside the rows or the four columns, so callers may rely on a column of 0 to
// 3. The pointer goes into the vector and must not be kept across an append or a reserve.
const TransitionsModel::TransitionRow* TransitionsModel::row(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.column() > 3
        || static_cast<std::size_t>(index.row()) >= _transitions.size())
        return nullptr;
    return &_transitions[static_cast<std::size_t>(index.row())];
}

QVariant TransitionsModel::data(const QModelIndex& index, int role) const
{
    const TransitionRow* r = row(index);
    if (!r)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // front() exists here, since row() has just found a row.
        if (column == 0)
            return TimeText(r->timestamp, _transitions.front().timestamp);
        // getFullRow picks the short or the full name by the current setting.
        if (column == 1)
            return *getFullRow(index.row()).name;
        return StatusText(column == 2 ? r->prevStatus : r->status);
    case Qt::ToolTipRole:
        // A name that the column elides reads whole in its tip.
        if (column == 1)
            return *getFullRow(index.row()).name;
        return column == 0 ? QVariant(timeTooltip(*r)) : QVariant();
    case Qt::ForegroundRole: {
        if (column < 2)
            return {};
        const QColor color = StatusColor(column == 2 ? r->prevStatus : r->status);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case RawValueRole:
        if (column == 0)
            return QVariant::fromValue(r->timestamp);
        // The raw value is the short name even while full names are shown.
        if (column == 1)
            return _node_names.at(r->uid);
        return QVariant::fromValue(column == 2 ? r->prevStatus : r->status);
    default:
        return {};
    }
}

// Shows only the units the time needs: 5.25 s gives "05.250", 60 s gives "01:00.000", 3725.004 s
// gives "01:02:05.004". A time before `first` gives an empty text.
QString TransitionsModel::TimeText(Microseconds timestamp, Microseconds first)
{
    const std::int64_t d = (timestamp - first).count();
    if (d < 0)
        return {};
    const std::int64_t msec = d / 1000;
    const std::int64_t seconds = d / 1'000'000;
    // QTime holds less than 24 hours, so whole days are split off first: 90,061.5 s is 1 day and
    // 3,661,500 ms, shown as "1d, 01:01:01.500". The remainder also keeps the cast to int in
    // range.
    if (seconds > 86'399) {
        const QTime inDay = QTime(0, 0).addMSecs(static_cast<int>(msec % 86'400'000));
        return QStringLiteral("%1d, %2").arg(
            QString::number(seconds / 86'400), inDay.toString(QStringLiteral("hh:mm:ss.zzz")));
    }
    // The format grows leftwards, so minutes must be prepended before hours.
    QString format = QStringLiteral("ss.zzz");
    if (seconds > 59)
        format.prepend(QStringLiteral("mm:"));
    if (seconds >= 3600)
        format.prepend(QStringLiteral("hh:"));
    return QTime(0, 0).addMSecs(static_cast<int>(msec)).toString(format);
}

QString TransitionsModel::timeTooltip(const TransitionRow& r) const
{
    // Needs at least one row; data() calls this only after finding one. The first row alone
    // decides whether all tips show a date or seconds.
    const Microseconds first = _transitions.front().timestamp;
    // Times above 1e15 us are taken as microseconds since the epoch.
    if (static_cast<double>(first.count()) > 1e15) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(r.timestamp.count() / 1000);
        return when.toLocalTime().toString(QStringLiteral("ddd MMM d HH:mm:ss.zzz, yyyy"));
    }
    // Six decimals keep every microsecond: 1,500,000 us gives "1.500000".
    return QString::number(static_cast<double>((r.timestamp - first).count()) * 1e-6, 'f', 6);
}

TransitionsModel::NodeNames TransitionsModel::ReadNodeNames(
    const DataController* controller, int uid, const QString& name)
{
    // Without a controller, or for a uid it doesn't find, the given name serves as the full name
    // too.
    NodeNames names { name, name };
    if (!controller)
        return names;
    const auto found = controller->getNodeWithUID(static_cast<sapla::UID>(uid));
    if (found) {
        // Only the full name is taken; the short one stays as the caller gave it.
        names.fullName = NamesOf(
            found->first.treeName, QString::fromStdString(found->second), uid, controller->format())
                             .fullName;
    }
    return names;
}

TransitionsModel::NodeNames TransitionsModel::NamesOf(
    const QString& tree, const QString& instance, int uid, BT::BTFormat format)
{
    // Instance "Move" with uid 7 in tree "Main" gives "Move::7" for KSTRN_3 and "Main/Move" for
    // other formats.
    return { instance,
        format == BT::KSTRN_3
            ? QStringLiteral("%1::%2").arg(instance, QString::number(uid & 0xFFFF))
            : QStringLiteral("%1/%2").arg(tree, instance) };
}

// The bit in _named promises that both maps hold the key. The at() lookups and the fast path of
// addTransition rely on that, so the three must change together.
void TransitionsModel::storeNames(std::uint16_t key, NodeNames names)
{
    _node_names.emplace(key, std::move(names.name));
    _node_full_names.emplace(key, std::move(names.fullName));
    _named.set(key);
}

void TransitionsModel::setNodeNames(int uid, NodeNames names)
{
    // Only the low 16 bits count: uids 5 and 65541 share one key, and so one pair of names.
    const auto key = static_cast<std::uint16_t>(uid & 0xFFFF);
    if (!_named[key])
        storeNames(key, std::move(names));
}

// Asks the controller, so a fill that runs off the GUI thread must have called setNodeNames for
// its uids beforehand.
void TransitionsModel::cacheNames(std::uint16_t key, int uid, const QString& nodeName)
{
    storeNames(key, ReadNodeNames(_data_controller, uid, nodeName));
}

// The slower path of addTransition, for live rows and for bulk rows whose uid has no names yet.
// Names go in before the row, because a view may read the new cell as soon as the insert is
// announced.
void TransitionsModel::appendRow(Microseconds timestamp, int uid, const QString& nodeName,
    BT::NodeStatus status, BT::NodeStatus statusPrev, bool live)
{
    const auto key = static_cast<std::uint16_t>(uid & 0xFFFF);
    // A uid's names are fixed by its first row (or set beforehand).
    if (!_named[key])
        cacheNames(key, uid, nodeName);
    if (!live) {
        _transitions.push_back(TransitionRow { timestamp, key, status, statusPrev });
        return;
    }
    // The old row count is the new row's index. The push must stay between the begin and end
    // calls, which let views and proxies keep their own row mapping in step.
    const int at = static_cast<int>(_transitions.size());
    beginInsertRows(QModelIndex(), at, at);
    _transitions.push_back(TransitionRow { timestamp, key, status, statusPrev });
    endInsertRows();
}

void TransitionsModel::reserveMemory(std::size_t size)
{
    _transitions.reserve(size);
}

void TransitionsModel::clear()
{
    // The names outlive the reset, so a uid seen before keeps its first names when the table is
    // filled again.
    beginResetModel();
    _transitions.clear();
    endResetModel();
}

void TransitionsModel::setShowFullname(bool show)
{
    _show_fullname = show;
    // Only the name column changes. An empty table has no last row to build the range from.
    if (!_transitions.empty())
        emit dataChanged(index(0, 1), index(rowCount() - 1, 1), { Qt::DisplayRole });
}

bool TransitionsModel::setTimeRange(Microseconds start, Microseconds duration)
{
    // The search runs only for a new window; a repeated one keeps the stored range and reports no
    // change.
    if (start == _start_time && duration == _duration)
        return false;
    _start_time = start;
    _duration = duration;
    const int oldStart = _start_index;
    const int oldEnd = _end_index;
    if (_transitions.empty()) {
        _start_index = _end_index = 0;
    } else {
        const Microseconds first = _transitions.front().timestamp;
        // The start is compared in microseconds, the end in whole milliseconds after the first
        // row, so that a row in the window's last millisecond is inside it.
        const std::int64_t endMs = (start + duration - first).count() / 1000;
        _start_index = PartitionPoint(
            _transitions, 0, [start](const TransitionRow& r) { return r.timestamp >= start; });
        // Searching from _start_index keeps the end from falling before the start. With the first
        // row at 0, a start of 1000 us and a duration of 2000 us, endMs is 3: a row at 3999 us is
        // inside, one at 4000 us is not.
        _end_index = PartitionPoint(_transitions, _start_index,
            [&](const TransitionRow& r) { return (r.timestamp - first).count() / 1000 > endMs; });
    }
    return _start_index != oldStart || _end_index != oldEnd;
}

TransitionsModel::FullRow TransitionsModel::getFullRow(int rowIndex) const
{
    // Static, so that the name pointer of an out-of-range row is not null and outlives the call.
    static const QString kNoName;
    if (rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= _transitions.size())
        return FullRow { Microseconds(0), 0, &kNoName, BT::IDLE };
    const TransitionRow& r = _transitions[static_cast<std::size_t>(rowIndex)];
    const auto& names = _show_fullname ? _node_full_names : _node_names;
    return FullRow { r.timestamp, r.uid, &names.at(r.uid), r.status };
}

Microseconds TransitionsModel::timestamp(const QModelIndex& index) const
{
    const TransitionRow* r = row(index);
    return r ? r->timestamp : Microseconds(0);
}

std::uint16_t TransitionsModel::uid(const QModelIndex& index) const
{
    const TransitionRow* r = row(index);
    // An invalid index gives 0, which a real row may hold too.
    return r ? r->uid : std::uint16_t(0);
}
