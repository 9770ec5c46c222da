#include "sapla2/xml_printers.h"

#include "sapla2/xml_parsing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace sapla {

namespace {

constexpr char Spaces[] = "                                                                ";
constexpr std::size_t SpacesSize = sizeof(Spaces) - 1;

/// What an attribute value byte becomes: the XML library's five entities, and the line feed.
struct Escapes
{
    std::array<const char*, 256> text {};
    std::array<unsigned char, 256> size {};

    constexpr Escapes(bool entities)
    {
        set('\n', LF);
        if (!entities)
            return;
        set('"', "&quot;");
        set('&', "&amp;");
        set('\'', "&apos;");
        set('<', "&lt;");
        set('>', "&gt;");
    }

    constexpr void set(char ch, const char* replacement)
    {
        const auto index = static_cast<unsigned char>(ch);
        text[index] = replacement;
        size[index] = static_cast<unsigned char>(std::char_traits<char>::length(replacement));
    }
};

constexpr Escapes WithEntities(true);
constexpr Escapes WithoutEntities(false);

} // namespace

BaseXmlPrinter::BaseXmlPrinter()
    : tinyxml2::XMLPrinter(nullptr, false, 0)
{
    room(16 * 1024);
}

BaseXmlPrinter::~BaseXmlPrinter() = default;

bool BaseXmlPrinter::VisitEnter(const tinyxml2::XMLDocument& doc)
{
    _entities = doc.ProcessEntities();
    return tinyxml2::XMLPrinter::VisitEnter(doc);
}

bool BaseXmlPrinter::VisitEnter(
    const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute)
{
    openElement(element);
    for (; attribute; attribute = attribute->Next())
        pushAttribute(attribute->Name(), attribute->Value());
    return true;
}

void BaseXmlPrinter::openElement(const tinyxml2::XMLElement& element)
{
    const tinyxml2::XMLNode* parent = element.Parent();
    const tinyxml2::XMLElement* parentElement = parent ? parent->ToElement() : nullptr;
    OpenElement(element.Name(), CompactMode(parentElement ? *parentElement : element));
}

void BaseXmlPrinter::pushAttribute(const char* name, const char* value)
{
    room(1);
    put(' ');
    // The name as any other piece (a line feed in it is escaped too), without the virtual call.
    BaseXmlPrinter::Write(name, std::strlen(name));
    room(2);
    put("=\"", 2);
    const Escapes& escapes = _entities ? WithEntities : WithoutEntities;
    const char* run = value;
    const char* p = value;
    for (; *p; ++p) {
        const auto index = static_cast<unsigned char>(*p);
        if (!escapes.text[index])
            continue;
        room(static_cast<std::size_t>(p - run) + 8);
        put(run, static_cast<std::size_t>(p - run));
        put(escapes.text[index], escapes.size[index]);
        run = p + 1;
    }
    const auto rest = static_cast<std::size_t>(p - run);
    room(rest + 1);
    put(run, rest);
    put('"');
}

void BaseXmlPrinter::Write(const char* data, size_t size)
{
    room(size);
    // Line breaks between elements come through Putc; a line feed seen here is content.
    // Most pieces are a few bytes long, where a plain loop beats a call to memchr.
    const char* nl = nullptr;
    if (size <= 16) {
        for (std::size_t i = 0; i < size && !nl; ++i)
            nl = data[i] == '\n' ? data + i : nullptr;
    } else {
        nl = static_cast<const char*>(std::memchr(data, '\n', size));
    }
    if (!nl) {
        put(data, size);
        return;
    }
    const char* end = data + size;
    while (nl) {
        room(static_cast<std::size_t>(end - data) + LF_Size);
        put(data, static_cast<std::size_t>(nl - data));
        put(LF, LF_Size);
        data = nl + 1;
        nl = static_cast<const char*>(
            std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    }
    put(data, static_cast<std::size_t>(end - data));
}

void BaseXmlPrinter::Putc(char ch)
{
    room(1);
    put(ch);
}

void BaseXmlPrinter::grow(std::size_t more)
{
    // Large steps while the text is small: a tree file is printed in one go, and every step
    // copies what is there. Beyond a few megabytes the usual doubling keeps the spare room low.
    // The string keeps its bytes past the printed ones; they are overwritten as printing goes on.
    const std::size_t capacity = _text.size();
    const std::size_t step = capacity < (std::size_t { 8 } << 20) ? capacity * 8 : capacity * 2;
    _text.resize_and_overwrite(
        std::max(step, _size + more), [](char*, std::size_t size) { return size; });
}

void BaseXmlPrinter::PrintSpace(int depth)
{
    // The base's layout, four spaces per level, without a call per level.
    appendSpaces(depth > 0 ? 4 * static_cast<std::size_t>(depth) : 0);
}

void BaseXmlPrinter::appendSpaces(std::size_t count)
{
    room(count);
    while (count > 0) {
        const std::size_t chunk = std::min(count, SpacesSize);
        put(Spaces, chunk);
        count -= chunk;
    }
}

CustomXmlPrinter::CustomXmlPrinter() = default;

CustomXmlPrinter::~CustomXmlPrinter() = default;

bool CustomXmlPrinter::VisitEnter(
    const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute)
{
    OpenElement(element.Name(), false);
    if (!attribute)
        return true;
    // Further attributes start under the first one: the indentation, "<" and the name. An
    // element that starts beyond the widest real layout aligns at that column instead, so that
    // a tag name of any length costs at most that many spaces per attribute line.
    const std::size_t column
        = attribute->Next() ? std::min(currentLineLength(), MaxAttributeColumn) : 0;
    pushAttribute(attribute->Name(), attribute->Value());
    for (attribute = attribute->Next(); attribute; attribute = attribute->Next()) {
        Putc('\n');
        appendSpaces(column);
        pushAttribute(attribute->Name(), attribute->Value());
    }
    return true;
}

bool CustomXmlPrinter::VisitExit(const tinyxml2::XMLElement& element)
{
    tinyxml2::XMLPrinter::VisitExit(element);
    const tinyxml2::XMLNode* parent = element.Parent();
    const tinyxml2::XMLElement* parentElement = parent ? parent->ToElement() : nullptr;
    const char* parentName = parentElement ? parentElement->Name() : nullptr;
    if (parentName && parentName[0] == 'r' && std::strcmp(parentName, "root") == 0)
        Putc('\n');
    return true;
}

void CustomXmlPrinter::PrintSpace(int depth)
{
    appendSpaces(depth > 0 ? 2 * static_cast<std::size_t>(depth) : 0);
}

std::size_t CustomXmlPrinter::currentLineLength() const
{
    const std::size_t nl = std::string_view(_text.data(), _size).rfind('\n');
    return nl == std::string_view::npos ? _size : _size - nl - 1;
}

} // namespace sapla
