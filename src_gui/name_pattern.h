#pragma once

#include <QRegularExpression>
#include <QString>

#include <string>

/// A name pattern of the tree and node searches: a file-name glob that matches the whole name
/// regardless of case and whose "*" and "?" stop at "/"; "*" alone matches every name.
class NamePattern
{
public:
    explicit NamePattern(const QString& pattern);

    /** True when `name` matches the pattern. */
    bool matches(const QString& name) const;
    /** The same for a UTF-8 name. */
    bool matches(const std::string& name) const;

private:
    bool _match_all = false;
    QRegularExpression _regex;
};
