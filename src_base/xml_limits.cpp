// The attribute bound checked before the XML library sees a document. Needs fmt alone, so that
// log plug-ins without the rest of the core can carry it.
#include "sapla2/xml_parsing.h"

#include <fmt/format.h>

#include <algorithm>

namespace sapla {

namespace {

/// Where `end` is found after `from`, just past it; the end of the text when it is missing.
std::size_t SkipPast(std::string_view xml, std::size_t from, std::string_view end)
{
    const std::size_t at = xml.find(end, from);
    return at == std::string_view::npos ? xml.size() : at + end.size();
}

/// Counts the attributes of the tag opening at `lt`: every '=' outside a quoted value. Ends
/// just past its '>' (or at the end of the text), or at the first '=' over the bound.
std::size_t ScanTag(std::string_view xml, std::size_t lt, std::size_t& count)
{
    count = 0;
    char quote = 0;
    std::size_t i = lt + 1;
    for (; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '=') {
            if (++count > MaxElementAttributes)
                return i;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return i;
}

} // namespace

Valid CheckAttributeCounts(std::string_view xml)
{
    std::size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(i);
        if (rest.starts_with("<!--")) {
            i = SkipPast(xml, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = SkipPast(xml, i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = SkipPast(xml, i + 2, "?>");
        } else if (rest.starts_with("<!") || rest.starts_with("</")) {
            i = SkipPast(xml, i + 2, ">");
        } else {
            std::size_t count = 0;
            const std::size_t next = ScanTag(xml, i, count);
            if (count > MaxElementAttributes) {
                const auto line = 1 + std::count(xml.begin(), xml.begin() + i, '\n');
                return Unexpected(fmt::format("Error parsing the XML:\nthe element at line {} has "
                                              "more than {} attributes",
                    line, MaxElementAttributes));
            }
            i = next;
        }
    }
    return {};
}

} // namespace sapla
