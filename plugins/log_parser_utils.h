#pragma once

#include <sapla2/base.h>
#include <sapla2/bt_types.h>
#include <sapla2/logging.h>

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace sapla {

/** Stable-sorts by time when a log stored its transitions out of order; players bisect. */
inline void SortByTime(std::vector<LogTransition>& transitions)
{
    const auto earlier
        = [](const LogTransition& a, const LogTransition& b) { return a.timestamp < b.timestamp; };
    if (!std::is_sorted(transitions.begin(), transitions.end(), earlier))
        std::stable_sort(transitions.begin(), transitions.end(), earlier);
}

/** Reads the whole of an open file into `data`, refusing one above `max_size` before anything is
 *  allocated. A file cut short while it is read (by another process) reads as the shorter
 *  file: it is copied, not mapped, so that cannot fault. May throw std::bad_alloc. */
inline Valid ReadWholeFile(
    QFile& file, qint64 max_size, const std::string& too_large, QByteArray& data)
{
    const qint64 size = file.size();
    if (size > max_size)
        return Unexpected(too_large);
    data = QByteArray(size, Qt::Uninitialized);
    const qint64 got = size > 0 ? file.read(data.data(), size) : 0;
    if (got < 0)
        return Unexpected("Can't open file");
    data.truncate(got);
    return {};
}

/// One decoded record of a log that stores each status in a byte.
struct RawTransition
{
    std::int64_t time = 0;
    std::uint16_t uid = 0;
    std::uint8_t status = 0;
};

namespace detail {

/// What the decoding pass learns on the way, for the fix-ups after it.
struct DecodeState
{
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    bool sorted = true;
};

/// Decodes record i when dereferenced, so that the vector is filled in one pass with no
/// value-initialisation before it.
template <typename Decode> class DecodingIterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = LogTransition;
    using difference_type = std::ptrdiff_t;
    using pointer = const LogTransition*;
    using reference = LogTransition;

    DecodingIterator(std::size_t index, const Decode* decode, DecodeState* state)
        : _index(index)
        , _decode(decode)
        , _state(state)
    {
    }

    LogTransition operator*() const
    {
        const RawTransition raw = (*_decode)(_index);
        _state->sorted &= raw.time >= _state->last;
        _state->last = raw.time;
        return { Microseconds(raw.time), raw.uid, static_cast<BT::NodeStatus>(raw.status) };
    }
    DecodingIterator& operator++()
    {
        ++_index;
        return *this;
    }
    DecodingIterator operator++(int)
    {
        DecodingIterator old = *this;
        ++_index;
        return old;
    }
    DecodingIterator& operator--()
    {
        --_index;
        return *this;
    }
    DecodingIterator& operator+=(difference_type n)
    {
        _index = static_cast<std::size_t>(static_cast<difference_type>(_index) + n);
        return *this;
    }
    DecodingIterator& operator-=(difference_type n) { return *this += -n; }
    DecodingIterator operator+(difference_type n) const { return DecodingIterator(*this) += n; }
    DecodingIterator operator-(difference_type n) const { return DecodingIterator(*this) -= n; }
    bool operator<(const DecodingIterator& other) const { return _index < other._index; }
    difference_type operator-(const DecodingIterator& other) const
    {
        return static_cast<difference_type>(_index) - static_cast<difference_type>(other._index);
    }
    bool operator==(const DecodingIterator& other) const { return _index == other._index; }
    bool operator!=(const DecodingIterator& other) const { return _index != other._index; }

private:
    std::size_t _index = 0;
    const Decode* _decode = nullptr;
    DecodeState* _state = nullptr;
};

} // namespace detail

/** Appends `count` records, `decode(i)` giving record i, to `out`, and tells whether `out` is
 *  still in time order. Statuses are kept as recorded: the enumeration has a fixed underlying
 *  type and its consumers switch over it. */
template <typename Decode>
[[nodiscard]] bool AppendRecords(std::vector<LogTransition>& out, std::size_t count, Decode decode)
{
    detail::DecodeState state;
    if (!out.empty())
        state.last = out.back().timestamp.count();
    using Iterator = detail::DecodingIterator<Decode>;
    out.insert(out.end(), Iterator(0, &decode, &state), Iterator(count, &decode, &state));
    return state.sorted;
}

} // namespace sapla
