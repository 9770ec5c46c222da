/*
 * Holds NamePattern to the answers of QRegularExpression::fromWildcard: each pattern row is run on
 * each entry of Names(), once as QString and once as std::string. The last test needs no
 * expression, since it bounds the time of one pattern with many stars.
 */
#include "test_classes.h"

#include "name_pattern.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

namespace {

/// Names with separators, cases, set characters and letters whose case forms differ.
const QStringList& Names()
{
    static const QStringList names { "", "Main", "main", "MAIN", "MainTree", "Main/Sub",
        "Main/Sub/Leaf", "a", "ab", "aXb", "a/b", "a//b", "x-y", "xay", "xby", "x/y", "b/cx", "[x]",
        "]", "-", "e", "d", "Straße", "STRASSE", QString::fromUtf8("\xc3\x89mile"),
        QString::fromUtf8("\xc3\xa9mile"), QString::fromUtf8("\xe2\x84\xaa"), "k", "K",
        QString::fromUtf8("\xc4\xb1"), "I", "i", "tree?", "a*b", "a\\b", "\\", "!", "^",
        QString::fromUtf8("\xf0\x9f\x8c\xb3"), QString::fromUtf8("x\xf0\x9f\x8c\xb3y"),
        "Main/aaaaaaab", "Main/aaaaaaa", "Main/ab/ab" };
    return names;
}

} // namespace

void TestNamePattern::sameResultsAsTheExpression_data()
{
    QTest::addColumn<QString>("pattern");
    const char* patterns[] = { "", "Main", "main", "M*", "*Tree", "M?in", "Main/*", "*/*", "*/*/*",
        "Main*", "?", "??", "*a*", "a*b", "**b", "*?*", "a?b", "x?y", "[Mm]ain", "[!M]ain",
        "[^M]ain", "[a-z]*", "[A-Z]*", "[]]", "[!]]", "[-x]", "[x-]", "[a-c-e]", "x[!a]y", "x[ab]y",
        "*[!a]*x", "[+-0]", "[!+-0]", "[/]", "[a/b]", "[", "a[b", "[!]", "[z-a]", "[[:alpha:]]*",
        "[a\\]", "a\\b", "\\", "\xc3\xa9*", "\xc3\x89*", "k", "K", "[k]", "[K]", "[j-l]", "I", "i",
        "[i]", "?mile", "tree?", "tree[?]", "a[*]b", "[!!]", "[!^]", "x?y", "*\xf0\x9f\x8c\xb3*",
        "Main/*a*a*a*b", "Main/*a*a*a*", "*/ab", "]", "-" };
    for (const char* pattern : patterns)
        QTest::newRow(pattern[0] ? pattern : "(empty)") << QString::fromUtf8(pattern);
}

void TestNamePattern::sameResultsAsTheExpression()
{
    QFETCH(QString, pattern);
    const NamePattern glob(pattern);
    const QRegularExpression expression
        = QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    for (const QString& name : Names()) {
        // A lone star is the exception to the expression, whose star stops at a slash: "*" has to
        // match "Main/Sub" as well. A pattern that gives an invalid expression is expected to
        // match no name.
        const bool expected
            = pattern == "*" || (expression.isValid() && expression.match(name).hasMatch());
        QVERIFY2(glob.matches(name) == expected,
            qPrintable(QStringLiteral("\"%1\" on \"%2\": expected %3")
                           .arg(pattern, name, expected ? "a match" : "none")));
        // The std::string holds UTF-8, so one letter may take several bytes. "?mile" still has to
        // match the names where a two-byte letter stands before "mile".
        QCOMPARE(glob.matches(name.toStdString()), expected);
    }
}

void TestNamePattern::manyStarsStayFast()
{
    // regression: an expression with many stars backtracked over every way to split the name
    // (25 s for these 240 names)
    const NamePattern glob(QStringLiteral("Main/*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    QStringList names;
    // The lengths run from 24 to 31 letters. The closing "x" makes each match fail at the very
    // end, which is the costly case for a matcher that backtracks.
    for (int i = 0; i < 240; ++i)
        names << QStringLiteral("Main/") + QString(24 + i % 8, QLatin1Char('a')) + "bx";
    QElapsedTimer clock;
    clock.start();
    int matched = 0;
    for (const QString& name : names)
        matched += glob.matches(name) ? 1 : 0;
    QCOMPARE(matched, 0);
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(glob.matches(QStringLiteral("Main/") + QString(40, QLatin1Char('a')) + "b"));
    // The last star would have to cross the slash to reach the "b", so this name fails where the
    // one above matches.
    QVERIFY(!glob.matches(QStringLiteral("Main/") + QString(40, QLatin1Char('a')) + "/b"));
}
