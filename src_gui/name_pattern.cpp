#include "name_pattern.h"

NamePattern::NamePattern(const QString& pattern)
    : _match_all(pattern == QStringLiteral("*"))
{
    if (!_match_all) {
        _regex = QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
        _regex.optimize();
    }
}

// A pattern the glob conversion cannot turn into a valid expression (an unclosed "[") matches
// nothing; it is not run, since every match of an invalid expression logs a warning.
bool NamePattern::matches(const QString& name) const
{
    return _match_all || (_regex.isValid() && _regex.match(name).hasMatch());
}

bool NamePattern::matches(const std::string& name) const
{
    return _match_all
        || (_regex.isValid() && _regex.match(QString::fromStdString(name)).hasMatch());
}
