#pragma once

#include "sapla2/models.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sapla::xml {

/// The first `count` ports of a model by name, so that matching a node's attributes against
/// them is linear in the attributes (a subtree node may carry thousands of remappings). Ports
/// may share a name; a look-up visits each of them in port order.
/// One flat open-addressing table, sized once: no allocation per port, and a few bytes per
/// port, so that a node of many ports keeps its table in the cache.
class PortIndex
{
public:
    PortIndex(const std::vector<PortModel>& ports, std::size_t count)
        : _ports(ports)
        , _count(count)
    {
        if (_count <= kLinear)
            return;
        std::size_t size = 16;
        while (size < 2 * _count)
            size <<= 1;
        _mask = size - 1;
        _slots.assign(size, Slot {});
        _next.assign(_count, kNone);
        // From the last port to the first, so that each chain runs in port order.
        for (std::size_t i = _count; i-- > 0;) {
            const std::string_view name = _ports[i].name;
            const std::uint32_t hash = Hash(name);
            for (std::size_t s = hash & _mask;; s = (s + 1) & _mask) {
                Slot& slot = _slots[s];
                if (slot.first == kNone) {
                    slot = { hash, static_cast<std::uint32_t>(i) };
                    break;
                }
                if (slot.hash == hash && _ports[slot.first].name == name) {
                    _next[i] = slot.first;
                    slot.first = static_cast<std::uint32_t>(i);
                    break;
                }
            }
        }
    }

    /** Calls `visit(index)` for each port named `name`; true when there was one. */
    template <typename Visit> bool forEach(std::string_view name, Visit visit) const
    {
        if (_count <= kLinear) {
            bool found = false;
            for (std::size_t i = 0; i < _count; ++i) {
                if (_ports[i].name == name) {
                    visit(i);
                    found = true;
                }
            }
            return found;
        }
        const std::uint32_t hash = Hash(name);
        std::uint32_t first = kNone;
        for (std::size_t s = hash & _mask;; s = (s + 1) & _mask) {
            const Slot& slot = _slots[s];
            if (slot.first == kNone)
                return false;
            if (slot.hash == hash && _ports[slot.first].name == name) {
                first = slot.first;
                break;
            }
        }
        for (std::uint32_t i = first; i != kNone; i = _next[i])
            visit(i);
        return true;
    }

    bool contains(std::string_view name) const
    {
        return forEach(name, [](std::size_t) {});
    }

private:
    static constexpr std::size_t kLinear = 8; // below this a scan beats hashing
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t first = kNone; ///< the first port of the name, kNone when free
    };

    /** FNV-1a with a final mix: port names are short words. */
    static std::uint32_t Hash(std::string_view name)
    {
        std::uint64_t h = 14695981039346656037ull;
        for (const char c : name)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 32;
        return static_cast<std::uint32_t>(h);
    }

    const std::vector<PortModel>& _ports;
    std::size_t _count = 0;
    std::size_t _mask = 0;
    std::vector<Slot> _slots;
    std::vector<std::uint32_t> _next;
};

} // namespace sapla::xml
