/*
 * Turns the query panel's rows into JSON text and reads such text back into queries. Both writers
 * build a JSON value row by row and hand it to Print, which fixes the layout. ReadQueries judges
 * the document as a whole first and refuses it with a single Problem; after that ReadEntry judges
 * each element alone, so one bad element costs only itself and its warnings travel with the
 * result. Nothing here opens a file or shows a box, and no state is kept between calls.
 */
#include "query_files.h"

#include <sapla2/json_reader.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace QueryFiles {

namespace {

using nlohmann::json;

const QString kFilteringTitle = QStringLiteral("Error in filtering...");
const QString kInvalidText = QStringLiteral("The filter is not valid, can't create a query.");
const QString kEmptyText = QStringLiteral("The filter is empty, can't create a query.");

std::string Print(const json& document)
{
    // Replace rather than throw on text that is not UTF-8: a save must not fail over it.
    return document.dump(2, ' ', false, json::error_handler_t::replace);
}

/** Milliseconds of a time, truncated toward zero. */
std::int64_t Ms(Microseconds t)
{
    // Integer division drops the rest: 1999 us gives 1, and -1999 us gives -1.
    return t.count() / 1000;
}

json Statistics(const sapla::QueryResults& results)
{
    // Made an array up front, so that a query without transitions prints [] and not null.
    json transitions = json::array();
    for (const sapla::QueryTransition& t : results.transitions) {
        // May be null, which a JSON string can't be built from; an empty text takes its place
        // below.
        const char* status = BT::toStr(t.transition.status);
        transitions.push_back({ { "duration_ms", Ms(t.duration) },
            { "transition",
                { { "node_uid", t.transition.node_uid }, { "status", status ? status : "" },
                    { "timestamp_ms_epoch", Ms(t.transition.timestamp) } } } });
    }
    return { { "failure_count", results.failure_count },
        { "running_duration_ms", Ms(results.running_duration) },
        { "success_count", results.success_count }, { "transitions", transitions },
        { "transitions_count", static_cast<std::uint64_t>(results.transitions.size()) } };
}

/** A refusal of the JSON reader in the user's words: the library's reason without the id it
 *  puts in brackets before it. */
std::string ReadErrorText(const sapla::JsonReadError& error)
{
    // Names kMaxDepth, so it holds only while ReadQueries passes that same limit to the reader.
    if (error.tooDeep)
        return "the document is nested deeper than " + std::to_string(kMaxDepth) + " levels";
    std::string text = error.message;
    // Skips the bracket and the space after it: "[a.101] bad" becomes "bad". Text that doesn't
    // start with a bracket stays whole.
    if (const auto close = text.find("] "); text.starts_with("[") && close != std::string::npos)
        text.erase(0, close + 2);
    return text;
}

/** The query type of a "type" value: a boolean or a number taken toward zero; nothing when it
 *  is neither or lies outside the int range. */
std::optional<int> TypeValue(const json& type)
{
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    if (type.is_boolean())
        return type.get<bool>() ? 1 : 0;
    // Must come before the signed test, which also accepts unsigned numbers: 18446744073709551615
    // read as signed 64-bit would turn into -1 and pass the range check.
    if (type.is_number_unsigned()) {
        const auto v = type.get<std::uint64_t>();
        return v <= static_cast<std::uint64_t>(hi) ? std::optional<int>(static_cast<int>(v))
                                                   : std::nullopt;
    }
    if (type.is_number_integer()) {
        const auto v = type.get<std::int64_t>();
        return v >= lo && v <= hi ? std::optional<int>(static_cast<int>(v)) : std::nullopt;
    }
    if (type.is_number_float()) {
        // Truncated before the range check, so 2147483647.5 still fits. NaN fails both comparisons
        // and gives nothing, which keeps the cast defined.
        const double v = std::trunc(type.get<double>());
        return v >= lo && v <= hi ? std::optional<int>(static_cast<int>(v)) : std::nullopt;
    }
    return std::nullopt;
}

Entry ReadEntry(const json& element)
{
    Entry entry;
    // The order matters: looking up a key that is absent from a const JSON object is undefined, so
    // contains() has to guard each lookup.
    if (!element.is_object() || !element.contains("type") || !element.contains("filter")
        || !element["filter"].is_string()) {
        entry.warnings.push_back({ kFilteringTitle, kInvalidText });
        return entry;
    }
    const std::optional<int> type = TypeValue(element["type"]);
    if (!type) {
        entry.warnings.push_back({ kFilteringTitle, kInvalidText });
        return entry;
    }
    const std::string& filter = element["filter"].get_ref<const std::string&>();
    if (filter.empty()) {
        entry.warnings.push_back({ kFilteringTitle, kEmptyText });
        return entry;
    }

    // Reached only with a usable type and filter; each return above leaves the entry's query null.
    // From here on a bad optional field can't refuse the element.
    auto query = std::make_shared<sapla::LogQuery>();
    query->info.type = static_cast<sapla::QueryInfo::Type>(*type);
    query->info.filter = filter;
    bool defaults = false;
    if (const auto it = element.find("color"); it != element.end()) {
        if (it->is_string())
            query->color = it->get<std::string>();
        else
            defaults = true;
    }
    if (const auto it = element.find("visible"); it != element.end()) {
        if (it->is_boolean())
            query->visible = it->get<bool>();
        else
            defaults = true;
    }
    // One flag serves both fields, so an element with both wrong warns once. A field that is
    // merely absent keeps its default without a warning.
    if (defaults) {
        entry.warnings.push_back({ kFilteringTitle,
            QStringLiteral("The query \"%1\" has a color or visibility that is not valid;\n"
                           "the default is used.")
                .arg(QString::fromStdString(filter)) });
    }
    entry.query = std::move(query);
    return entry;
}

} // namespace

std::string QueriesDocument(const std::vector<sapla::LogQuery::Ptr>& rows)
{
    // Starts as null; the first row turns it into an object and its "Queries" into an array.
    json document;
    for (const auto& q : rows) {
        document["Queries"].push_back({ { "color", q->color }, { "filter", q->info.filter },
            { "type", static_cast<std::uint64_t>(static_cast<unsigned>(q->info.type)) },
            { "visible", q->visible } });
    }
    return Print(document);
}

std::string StatisticsDocument(const std::vector<sapla::LogQuery::Ptr>& rows)
{
    json document;
    for (const auto& q : rows) {
        // The type is written as a name here, while the query file holds its number.
        json info = { { "color", q->color }, { "filter", q->info.filter },
            { "type", q->info.type == sapla::QueryInfo::NodeType ? "NodeType" : "InstanceName" },
            { "visible", q->visible } };
        // The fields sit one level down under "info", so ReadEntry, which wants "type" and
        // "filter" at the top of an element, refuses these elements.
        document["Queries"].push_back(
            { { "info", std::move(info) }, { "statistics", Statistics(q->results) } });
    }
    return Print(document);
}

std::expected<std::vector<Entry>, Problem> ReadQueries(const QByteArray& bytes)
{
    const auto read = sapla::ReadJson(
        std::string_view(bytes.constData(), std::size_t(bytes.size())), kMaxDepth);
    if (!read) {
        return std::unexpected(Problem { QStringLiteral("Error parsing file"),
            QStringLiteral("Not a valid file:\n%1")
                .arg(QString::fromStdString(ReadErrorText(read.error()))) });
    }
    // The root and the queries pointer below refer into the read result, which must live until the
    // last element is converted.
    const json& root = *read;

    const json* queries = nullptr;
    if (root.is_object()) {
        if (const auto it = root.find("Queries"); it != root.end() && it->is_array())
            queries = &*it;
    }
    if (!queries || queries->empty()) {
        return std::unexpected(Problem { kFilteringTitle,
            QStringLiteral("The file does not contain any queries.\nMake sure this is a "
                           "Behavior Tree queries file!.") });
    }
    // Checked before any entry is built, and counts elements that would be refused too: 1000 pass,
    // 1001 don't.
    if (queries->size() > kMaxQueries) {
        return std::unexpected(Problem { kFilteringTitle,
            QStringLiteral("The file holds %1 queries; at most %2 can be loaded at once.")
                .arg(QString::number(queries->size()), QString::number(kMaxQueries)) });
    }

    std::vector<Entry> entries;
    entries.reserve(queries->size());
    for (const json& element : *queries)
        entries.push_back(ReadEntry(element));
    return entries;
}

} // namespace QueryFiles
