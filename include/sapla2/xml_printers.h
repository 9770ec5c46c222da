#pragma once

#include <tinyxml2.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace sapla {

/// tinyxml2's plain layout, printing into memory, with every line feed inside a value or a
/// text written as "&#10;" so that it survives the trip through a file.
/// The text collects in a string of its own (not in the base's buffer), so that it can be
/// handed out without a copy; attributes are escaped in one pass instead of byte by byte. The
/// string is kept at its full capacity and written through a count of the bytes printed, so
/// that each piece is one copy without the string's own bookkeeping.
class BaseXmlPrinter : public tinyxml2::XMLPrinter
{
public:
    BaseXmlPrinter();
    ~BaseXmlPrinter() override;

    bool VisitEnter(const tinyxml2::XMLDocument& doc) override;
    bool VisitEnter(
        const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override;

    /** What has been printed so far. */
    const std::string& text() const
    {
        _text.resize(_size);
        return _text;
    }
    /** Makes room for about `size` bytes of text up front. */
    void reserve(std::size_t size)
    {
        if (size > _size)
            room(size - _size);
    }
    /** Hands the printed text out and leaves the printer empty. */
    std::string takeText()
    {
        _text.resize(_size);
        _size = 0;
        return std::move(_text);
    }

protected:
    void Write(const char* data, size_t size) override;
    void Putc(char ch) override;
    void PrintSpace(int depth) override;

    /** Opens the element as the base does, in its layout's compact mode. */
    void openElement(const tinyxml2::XMLElement& element);
    /** ` name="value"`, escaped exactly as the base escapes attribute values. */
    void pushAttribute(const char* name, const char* value);
    /** Appends `count` spaces. */
    void appendSpaces(std::size_t count);
    /** Makes sure `more` bytes fit without the text moving on every doubling. */
    void room(std::size_t more)
    {
        if (_text.size() - _size < more)
            grow(more);
    }
    void grow(std::size_t more);
    /** Appends `size` bytes as they are; room() must have been made for them. */
    void put(const char* data, std::size_t size)
    {
        std::memcpy(_text.data() + _size, data, size);
        _size += size;
    }
    void put(char ch) { _text[_size++] = ch; }

    /// The printed bytes are the first `_size`; the rest up to its size is room to write into.
    /// text() and takeText() cut it to the printed bytes, after which the next piece regrows it.
    mutable std::string _text;
    std::size_t _size = 0;
    bool _entities = true; ///< the document's entity processing, as the base keeps it
};

/// The program's layout: two spaces per level, every further attribute on a line of its own
/// under the first one, and an empty line after each child of <root>. Where the first attribute
/// would start past MaxAttributeColumn (a pathological tag), the further ones start at that
/// column, which bounds the printed size by the document's size.
class CustomXmlPrinter : public BaseXmlPrinter
{
public:
    /// The widest alignment of further attributes, far beyond any real tree's layout.
    static constexpr std::size_t MaxAttributeColumn = 256;

    CustomXmlPrinter();
    ~CustomXmlPrinter() override;

    bool VisitEnter(
        const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override;
    bool VisitExit(const tinyxml2::XMLElement& element) override;

protected:
    void PrintSpace(int depth) override;

private:
    /// Bytes on the line being printed, from its start to the end of the text.
    std::size_t currentLineLength() const;
};

} // namespace sapla
