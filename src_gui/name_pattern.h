#pragma once

#include <QRegularExpression>
#include <QString>

#include <string>
#include <vector>

/// A name pattern of the tree and node searches: a file-name glob that matches the whole name
/// regardless of case and whose "*" and "?" stop at "/"; "*" alone matches every name.
///
/// The glob is matched in one pass over the name, keeping the set of pattern positions reached,
/// so that no pattern can make a match backtrack: the work is at most the name's length times
/// the pattern's. Only a set written in a form that the regular-expression conversion treats
/// specially (a "/" or "\" or "[" inside the brackets) is left to that conversion.
class NamePattern
{
public:
    explicit NamePattern(const QString& pattern);

    /** True when `name` matches the pattern. */
    bool matches(const QString& name) const;
    /** The same for a UTF-8 name. */
    bool matches(const std::string& name) const;

private:
    /// One element of the glob: a character, "?", "*" or a bracketed set.
    struct Token
    {
        enum Kind { Literal, AnyOne, AnyRun, Set } kind = Literal;
        char32_t folded = 0; ///< a literal, case-folded
        bool negated = false; ///< a set written "[!...]" or "[^...]"
        std::vector<std::pair<char32_t, char32_t>> ranges; ///< a set's members, as ranges
    };

    bool parse(const QString& pattern);
    bool matchesCodePoints(const std::u32string& name) const;
    static bool inSet(const Token& set, char32_t c);

    bool _match_all = false;
    bool _use_regex = false;
    std::vector<Token> _tokens;
    QRegularExpression _regex;
};
