#include "name_pattern.h"

#include <QChar>

namespace {

char32_t Fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

std::u32string CodePoints(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

} // namespace

NamePattern::NamePattern(const QString& pattern)
    : _match_all(pattern == QStringLiteral("*"))
{
    if (_match_all || parse(pattern))
        return;
    _use_regex = true;
    _regex = QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    _regex.optimize();
}

// The glob's sets follow the conversion to a regular expression: "!" or "^" first negates, a
// "]" right after the opening (or the negation) is a member, "a-z" is a range and a "-" first or
// last is a member. What that conversion passes on for the expression engine to interpret (a
// "\", a "[" or a "/" inside the brackets), and every set that is not closed or not well formed,
// is left to it: false.
bool NamePattern::parse(const QString& pattern)
{
    const std::u32string text = CodePoints(pattern);
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char32_t c = text[i];
        Token token;
        if (c == U'*') {
            if (!_tokens.empty() && _tokens.back().kind == Token::AnyRun)
                continue; // "**" matches what "*" matches
            token.kind = Token::AnyRun;
        } else if (c == U'?') {
            token.kind = Token::AnyOne;
        } else if (c == U'[') {
            token.kind = Token::Set;
            std::size_t j = i + 1;
            if (j < size && (text[j] == U'!' || text[j] == U'^')) {
                token.negated = true;
                ++j;
            }
            const std::size_t first = j;
            bool closed = false;
            while (j < size) {
                const char32_t member = text[j];
                if (member == U']' && j != first) {
                    closed = true;
                    break;
                }
                if (member == U'\\' || member == U'[' || member == U'/')
                    return false;
                if (j + 2 < size && text[j + 1] == U'-' && text[j + 2] != U']') {
                    const char32_t last = text[j + 2];
                    if (last == U'\\' || last == U'[' || last == U'/' || last < member)
                        return false;
                    token.ranges.emplace_back(member, last);
                    j += 3;
                } else {
                    token.ranges.emplace_back(member, member);
                    ++j;
                }
            }
            if (!closed)
                return false;
            i = j;
        } else {
            token.folded = Fold(c);
        }
        _tokens.push_back(std::move(token));
    }
    return true;
}

bool NamePattern::inSet(const Token& set, char32_t c)
{
    // Regardless of case: a character is a member when a character of the same case folding
    // is (a Kelvin sign is in "[A-Z]", a dotless i is not).
    const char32_t folded = Fold(c);
    const char32_t forms[] = { c, QChar::toLower(c), QChar::toUpper(c), folded,
        QChar::toUpper(folded), QChar::toLower(folded) };
    bool member = false;
    for (const auto& [low, high] : set.ranges) {
        for (const char32_t form : forms) {
            if (form >= low && form <= high && Fold(form) == folded) {
                member = true;
                break;
            }
        }
        if (member)
            break;
    }
    return member != set.negated;
}

bool NamePattern::matchesCodePoints(const std::u32string& name) const
{
    const std::size_t count = _tokens.size();
    // reached[j]: the name read so far can be matched by the first j tokens.
    std::vector<char> reached(count + 1, 0), next(count + 1, 0);
    const auto close = [this, count](std::vector<char>& states) {
        // A "*" may match nothing: reaching it reaches the token after it too.
        for (std::size_t j = 0; j < count; ++j) {
            if (states[j] && _tokens[j].kind == Token::AnyRun)
                states[j + 1] = 1;
        }
    };
    reached[0] = 1;
    close(reached);
    for (const char32_t c : name) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        const char32_t folded = Fold(c);
        for (std::size_t j = 0; j < count; ++j) {
            if (!reached[j])
                continue;
            const Token& token = _tokens[j];
            switch (token.kind) {
            case Token::Literal:
                if (token.folded == folded)
                    next[j + 1] = any = true;
                break;
            case Token::AnyOne:
                if (c != U'/')
                    next[j + 1] = any = true;
                break;
            case Token::AnyRun:
                if (c != U'/')
                    next[j] = any = true;
                break;
            case Token::Set:
                if (inSet(token, c))
                    next[j + 1] = any = true;
                break;
            }
        }
        if (!any)
            return false;
        close(next);
        reached.swap(next);
    }
    return reached[count] != 0;
}

// A pattern the glob conversion cannot turn into a valid expression (an unclosed "[") matches
// nothing; it is not run, since every match of an invalid expression logs a warning.
bool NamePattern::matches(const QString& name) const
{
    if (_match_all)
        return true;
    if (_use_regex)
        return _regex.isValid() && _regex.match(name).hasMatch();
    return matchesCodePoints(CodePoints(name));
}

bool NamePattern::matches(const std::string& name) const
{
    return _match_all || matches(QString::fromStdString(name));
}
