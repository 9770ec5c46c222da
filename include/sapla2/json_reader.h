#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace sapla {

/// Why a document was refused by ReadJson.
struct JsonReadError
{
    /** The library's message, empty when the document is too deep. */
    std::string message;
    /** The byte at which the text stopped making sense (a syntax error only). */
    std::size_t byte = 0;
    /** The document nests deeper than the bound. */
    bool tooDeep = false;
};

/// The two encodings that the program reads.
enum class JsonEncoding { Text, MessagePack };

/** Reads an untrusted document (JSON text or MessagePack) into a value, as the library's own
    reader does, but refuses one nested deeper than `maxDepth` arrays and objects before
    building any deeper level. */
std::expected<nlohmann::json, JsonReadError> ReadJson(
    std::string_view bytes, int maxDepth, JsonEncoding encoding = JsonEncoding::Text);

} // namespace sapla
