#include "sapla2/validation.h"

#include "port_name.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace sapla {

namespace {

// A full match of \w+ in the classic locale: ASCII letters, digits and underscore only;
// no byte of a multi-byte UTF-8 character qualifies.
bool IsWord(std::string_view text)
{
    if (text.empty())
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_';
    });
}

// The fixed node attributes and every node-attribute key a port would collide with.
constexpr std::array<std::string_view, 13> ReservedPortNames = {
    "ID",
    "name",
    "_description",
    "_skipIf",
    "_successIf",
    "_failureIf",
    "_while",
    "_onSuccess",
    "_onFailure",
    "_onHalted",
    "_post",
    "_autoremap",
    "__shared_blackboard",
};

// Every reserved word starts with one of these, so most names need no look-up in the list.
constexpr bool MayBeReserved(char first)
{
    return first == 'I' || first == 'n' || first == '_';
}

static_assert(std::all_of(ReservedPortNames.begin(), ReservedPortNames.end(),
    [](std::string_view word) { return MayBeReserved(word.front()); }));

} // namespace

bool detail::IsPortName(std::string_view name)
{
    if (name.empty() || (name.front() >= '0' && name.front() <= '9') || !IsWord(name))
        return false;
    return !MayBeReserved(name.front())
        || std::find(ReservedPortNames.begin(), ReservedPortNames.end(), name)
        == ReservedPortNames.end();
}

Valid CheckModelName(const std::string& name)
{
    if (name.empty())
        return Unexpected("Model name can not be empty");
    // The canvas draws its synthetic root node under this name.
    if (name == "Root")
        return Unexpected("The name 'Root' is forbidden");
    if (!IsWord(name))
        return Unexpected("Invalid model name: use only letters, digits and underscores.");
    return {};
}

Valid CheckPortName(const std::string& name)
{
    if (name.empty())
        return Unexpected("Can not be empty.");
    if (std::find(ReservedPortNames.begin(), ReservedPortNames.end(), name)
        != ReservedPortNames.end())
        return Unexpected("Reserved value: the words \"name\" and \"ID\" should not be used.");
    if (!IsWord(name))
        return Unexpected("Use only letters, digits and underscore.");
    if (name.front() >= '0' && name.front() <= '9')
        return Unexpected("Must not start with digits.");
    return {};
}

Valid CheckPortValue(const std::string& value)
{
    if (value.empty())
        return {};
    const bool opens = value.front() == '{';
    const bool closes = value.back() == '}';
    if (opens != closes)
        return Unexpected("Blackboard values should start with '{' and end with '}'.");
    if (!opens)
        return {};

    // Both braces hold, so the value has at least two characters.
    std::string inner = value.substr(1, value.size() - 2);
    std::erase(inner, '\n');
    if (inner == "=" || inner == "_name" || inner == "_ID")
        return {};

    std::string prefix;
    if (!inner.empty() && (inner.front() == '_' || inner.front() == '@')) {
        prefix = inner.substr(0, 1);
        inner.erase(0, 1);
    }
    Valid name_check = CheckPortName(inner);
    if (name_check)
        return {};
    std::string message = "Invalid port value:\n";
    if (!prefix.empty())
        message += "Value after `" + prefix + "`: ";
    return Unexpected(message + name_check.error());
}

} // namespace sapla
