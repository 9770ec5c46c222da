// One reader for the JSON and MessagePack documents that come from files and from the wire.
#include "sapla2/json_reader.h"

#include <cstdint>

namespace sapla {

namespace {

using Json = nlohmann::json;

/// Builds the document like the library's own DOM builder, but gives up at the first level
/// beyond the bound: the library's MessagePack reader recurses once per level, and no document
/// the program reads nests deeply.
class BoundedSax
{
public:
    BoundedSax(Json& result, int maxDepth)
        : _dom(result, false)
        , _max_depth(maxDepth)
    {
    }

    bool null() { return _dom.null(); }
    bool boolean(bool v) { return _dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return _dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return _dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s)
    {
        return _dom.number_float(v, s);
    }
    bool string(Json::string_t& v) { return _dom.string(v); }
    bool binary(Json::binary_t& v) { return _dom.binary(v); }
    bool key(Json::string_t& v) { return _dom.key(v); }
    bool start_object(std::size_t n) { return enter() && _dom.start_object(n); }
    bool end_object()
    {
        --_depth;
        return _dom.end_object();
    }
    bool start_array(std::size_t n) { return enter() && _dom.start_array(n); }
    bool end_array()
    {
        --_depth;
        return _dom.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t byte, const std::string&, const Exception& ex)
    {
        _error.message = ex.what();
        _error.byte = byte;
        return false;
    }

    const JsonReadError& error() const { return _error; }

private:
    bool enter()
    {
        if (++_depth <= _max_depth)
            return true;
        _error.tooDeep = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    int _max_depth = 0;
    int _depth = 0;
    JsonReadError _error;
};

} // namespace

std::expected<Json, JsonReadError> ReadJson(
    std::string_view bytes, int maxDepth, JsonEncoding encoding)
{
    Json result;
    BoundedSax sax(result, maxDepth);
    bool read = false;
    try {
        if (encoding == JsonEncoding::MessagePack) {
            const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
            read = Json::sax_parse(
                first, first + bytes.size(), &sax, Json::input_format_t::msgpack, true);
        } else {
            read = Json::sax_parse(bytes.begin(), bytes.end(), &sax);
        }
    } catch (const std::exception& e) {
        return std::unexpected(JsonReadError { e.what() });
    }
    if (!read)
        return std::unexpected(sax.error());
    return result;
}

} // namespace sapla
