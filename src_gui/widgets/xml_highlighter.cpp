/*
 * Colours XML text one line at a time through Qt's syntax highlighter. The constructor and
 * setDarkBackground choose a colour set by way of setColours, which rebuilds the formats and the
 * ordered rule list. For each line, highlightBlock applies the rules in that order and then runs
 * the comment pass, which paints over whatever the rules matched inside a comment. The block state
 * is the one thing handed from line to line.
 */
#include "xml_highlighter.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

enum BlockState { Normal = 0, InComment = 1 };

struct Scheme
{
    QColor tag, attribute, value, entity, comment, declaration;
};

const Scheme kDarkScheme { QColor(0x56, 0x9c, 0xd6), QColor(0x9c, 0xdc, 0xfe),
    QColor(0xce, 0x91, 0x78), QColor(0xd7, 0xba, 0x7d), QColor(0x6a, 0x99, 0x55),
    QColor(0xc5, 0x86, 0xc0) };
const Scheme kLightScheme { QColor(0x1f, 0x5f, 0xa8), QColor(0xa3, 0x36, 0x2b),
    QColor(0x2a, 0x7a, 0x2a), QColor(0x8a, 0x5d, 0x00), QColor(0x5f, 0x67, 0x70),
    QColor(0x7a, 0x3e, 0x9d) };

QTextCharFormat MakeFormat(const QColor& color, bool bold = false, bool italic = false)
{
    QTextCharFormat format;
    format.setForeground(color);
    if (bold)
        format.setFontWeight(QFont::Bold);
    format.setFontItalic(italic);
    return format;
}

} // namespace

XmlHighlighter::XmlHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    // Lightness runs from 0 to 255, so a base colour in the lower half counts as a dark
    // background.
    setColours(QGuiApplication::palette().color(QPalette::Base).lightness() < 128);
}

void XmlHighlighter::setDarkBackground(bool dark)
{
    // rehighlight() goes through the whole document again, so an unchanged setting returns early.
    if (dark == _dark_background)
        return;
    setColours(dark);
    rehighlight();
}

void XmlHighlighter::setColours(bool dark)
{
    // Pale colours vanish on white and dark ones on black, so each background gets its own set.
    _dark_background = dark;
    const Scheme& scheme = dark ? kDarkScheme : kLightScheme;
    _tag_format = MakeFormat(scheme.tag, true);
    _attribute_format = MakeFormat(scheme.attribute);
    _value_format = MakeFormat(scheme.value);
    _entity_format = MakeFormat(scheme.entity);
    _comment_format = MakeFormat(scheme.comment, false, true);
    _declaration_format = MakeFormat(scheme.declaration);

    // Later rules win where they overlap, so values come after attribute names.
    _rules.clear();
    _rules.push_back({ QRegularExpression(R"(<\?[^?]*\?>)"), _declaration_format });
    // The bracket is painted with the name: in <a:b x="1"/> this matches "<a:b" and "/>".
    _rules.push_back({ QRegularExpression(R"(</?[\w:.\-]+|/?>)"), _tag_format });
    // The lookahead leaves the equals sign uncoloured: in id = "5" only "id" matches.
    _rules.push_back({ QRegularExpression(R"([\w:.\-]+(?=\s*=))"), _attribute_format });
    _rules.push_back({ QRegularExpression(R"("[^"]*"|'[^']*')"), _value_format });
    // Last, so that &amp; within a quoted value keeps the entity colour.
    _rules.push_back({ QRegularExpression(R"(&[\w#]+;)"), _entity_format });
}

void XmlHighlighter::highlightBlock(const QString& text)
{
    for (const Rule& rule : _rules) {
        auto it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const auto match = it.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), rule.format);
        }
    }
    highlightComments(text);
}

void XmlHighlighter::highlightComments(const QString& text)
{
    // Comments may span lines; the block state carries an open comment to the next line.
    setCurrentBlockState(Normal);
    // The first block's previous state is -1, which is not InComment, so it searches for an
    // opening mark.
    qsizetype start = previousBlockState() == InComment ? 0 : text.indexOf("<!--");
    while (start >= 0) {
        const qsizetype end = text.indexOf("-->", start);
        qsizetype length = 0;
        if (end < 0) {
            // Qt goes on to the next block when this state changes, so opening a comment also
            // recolours the lines below.
            setCurrentBlockState(InComment);
            length = text.length() - start;
        } else {
            // The 3 takes in the closing mark: in "a <!-- b --> c" start is 2 and end is 9, so 10
            // characters are painted and the search resumes at 12.
            length = end - start + 3;
        }
        setFormat(int(start), int(length), _comment_format);
        start = text.indexOf("<!--", start + length);
    }
}
