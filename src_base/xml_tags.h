#pragma once

#include <cstring>

namespace sapla::xml {

/// The element names the reader and the verifier treat specially.
enum class Tag {
    Other,
    Action,
    Condition,
    Control,
    Decorator,
    SubTree,
    Subtree,
    SubTreePlus,
    BehaviorTree,
};

/** Classifies an element name; the first byte decides which names are compared at all. */
inline Tag TagOf(const char* name)
{
    const auto is = [name](const char* text) { return std::strcmp(name, text) == 0; };
    switch (name[0]) {
    case 'A':
        return is("Action") ? Tag::Action : Tag::Other;
    case 'B':
        return is("BehaviorTree") ? Tag::BehaviorTree : Tag::Other;
    case 'C':
        return is("Condition") ? Tag::Condition : is("Control") ? Tag::Control : Tag::Other;
    case 'D':
        return is("Decorator") ? Tag::Decorator : Tag::Other;
    case 'S':
        return is("SubTree")    ? Tag::SubTree
            : is("Subtree")     ? Tag::Subtree
            : is("SubTreePlus") ? Tag::SubTreePlus
                                : Tag::Other;
    default:
        return Tag::Other;
    }
}

/** Byte-wise equality of two texts. */
inline bool Equals(const char* a, const char* b)
{
    return a[0] == b[0] && std::strcmp(a, b) == 0;
}

} // namespace sapla::xml
