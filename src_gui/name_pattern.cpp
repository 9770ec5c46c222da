#include "name_pattern.h"

NamePattern::NamePattern(const QString& pattern)
    : _match_all(pattern == QStringLiteral("*"))
{
    if (!_match_all) {
        _regex = QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
        _regex.optimize();
    }
}

bool NamePattern::matches(const QString& name) const
{
    return _match_all || _regex.match(name).hasMatch();
}

bool NamePattern::matches(const std::string& name) const
{
    return _match_all || _regex.match(QString::fromStdString(name)).hasMatch();
}
