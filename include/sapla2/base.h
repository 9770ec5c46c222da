#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

namespace sapla {

using UID = std::uint32_t;
inline constexpr UID InvalidUID = std::numeric_limits<UID>::max();

/// An inclusive range of child counts; max == Range::MAX has no upper bound.
struct Range
{
    static constexpr int MAX = std::numeric_limits<int>::max();
    static constexpr int MIN = std::numeric_limits<int>::min();

    int min = 0;
    int max = 0;

    bool operator==(const Range&) const = default;
};

/// A value of type T, or the text of what went wrong.
template <typename T> using Expected = std::expected<T, std::string>;

/// Success, or the text of what went wrong.
using Valid = Expected<std::monostate>;

/** The error alternative of any Expected. */
inline std::unexpected<std::string> Unexpected(const std::string& error_msg)
{
    return std::unexpected<std::string>(error_msg);
}

/// A non-owning reference: the uid always, the object itself where known.
template <typename T> struct ObjRef
{
    UID uid = InvalidUID;
    std::weak_ptr<T> ptr;
};

/** A fresh node uid: 1000 for the first call of a process, then counting up. */
UID GetUID();

namespace detail {

template <typename T> std::uint64_t HashOf(const T& v)
{
    if constexpr (std::is_enum_v<T>) {
        // Enumerations are zero-extended.
        using U = std::make_unsigned_t<std::underlying_type_t<T>>;
        return static_cast<std::uint64_t>(static_cast<U>(v));
    } else if constexpr (std::is_integral_v<T>) {
        // Signed integers are sign-extended, unsigned ones zero-extended.
        if constexpr (std::is_signed_v<T>)
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
        else
            return static_cast<std::uint64_t>(v);
    } else {
        return static_cast<std::uint64_t>(std::hash<T> {}(v));
    }
}

} // namespace detail

/** Folds each value, left to right, into `seed`. */
template <typename T, typename... Rest>
void HashCombine(std::size_t& seed, const T& v, Rest... rest)
{
    std::uint64_t s = seed;
    s ^= detail::HashOf(v) + 0x9e3779b9ULL + (s << 6) + (s >> 2);
    seed = static_cast<std::size_t>(s);
    (HashCombine(seed, rest), ...);
}

} // namespace sapla
