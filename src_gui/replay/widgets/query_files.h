#pragma once

#include "sapla2/query.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <string>
#include <vector>

/// The query files (".btquery") and statistics files (".btstats") of the query panel: JSON
/// printed with 2-space indentation and sorted keys; an empty table gives the document null.
namespace QueryFiles {

/// Bounds on what a query file may hold, so that a hostile file cannot exhaust memory or
/// flood the user with boxes.
inline constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxQueries = 1000;
inline constexpr int kMaxDepth = 32;

/// A warning for the user: box title and text.
struct Problem
{
    QString title;
    QString text;
};

/// One element of a query file: a query to evaluate (null when the element is refused) and the
/// warnings to show for it first.
struct Entry
{
    sapla::LogQuery::Ptr query;
    std::vector<Problem> warnings;
};

/** The query file text of the rows, in row order. */
std::string QueriesDocument(const std::vector<sapla::LogQuery::Ptr>& rows);
/** The statistics file text of the rows, in row order. */
std::string StatisticsDocument(const std::vector<sapla::LogQuery::Ptr>& rows);
/** The queries of a query file's bytes, each with a fresh uid; the problem that refuses the
 *  whole file otherwise. */
std::expected<std::vector<Entry>, Problem> ReadQueries(const QByteArray& bytes);

} // namespace QueryFiles
