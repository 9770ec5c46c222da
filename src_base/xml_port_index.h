#pragma once

#include "sapla2/models.h"

#include <cstddef>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sapla::xml {

/// The first `count` ports of a model by name, so that matching a node's attributes against
/// them is linear in the attributes (a subtree node may carry thousands of remappings). Ports
/// may share a name; a look-up visits each of them in port order.
class PortIndex
{
public:
    PortIndex(const std::vector<PortModel>& ports, std::size_t count)
        : _ports(ports)
        , _count(count)
    {
        if (_count <= kLinear)
            return;
        _next.assign(_count, kNone);
        _first.reserve(_count);
        for (std::size_t i = _count; i-- > 0;) {
            const auto [it, fresh] = _first.try_emplace(std::string_view(_ports[i].name), i);
            if (!fresh) {
                _next[i] = it->second;
                it->second = i;
            }
        }
    }

    /** Calls `visit(index)` for each port named `name`; true when there was one. */
    template <typename Visit> bool forEach(std::string_view name, Visit visit) const
    {
        bool found = false;
        if (_count <= kLinear) {
            for (std::size_t i = 0; i < _count; ++i) {
                if (_ports[i].name == name) {
                    visit(i);
                    found = true;
                }
            }
            return found;
        }
        const auto it = _first.find(name);
        for (std::size_t i = it == _first.end() ? kNone : it->second; i != kNone; i = _next[i]) {
            visit(i);
            found = true;
        }
        return found;
    }

    bool contains(std::string_view name) const
    {
        return forEach(name, [](std::size_t) {});
    }

private:
    static constexpr std::size_t kLinear = 8; // below this a scan beats hashing
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    const std::vector<PortModel>& _ports;
    std::size_t _count = 0;
    std::unordered_map<std::string_view, std::size_t> _first;
    std::vector<std::size_t> _next;
};

} // namespace sapla::xml
