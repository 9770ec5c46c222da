#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

/// Colours the parts of an XML text: tags, attribute names and values, entities, comments and
/// processing instructions.
class XmlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit XmlHighlighter(QTextDocument* document = nullptr);

    /** Switches to the colours that read well on a dark (or light) background. */
    void setDarkBackground(bool dark);

    /** The format used for element names. */
    QTextCharFormat tagFormat() const { return _tag_format; }
    /** The format used for attribute names. */
    QTextCharFormat attributeFormat() const { return _attribute_format; }
    /** The format used for quoted attribute values. */
    QTextCharFormat valueFormat() const { return _value_format; }
    /** The format used for comments. */
    QTextCharFormat commentFormat() const { return _comment_format; }

protected:
    void highlightBlock(const QString& text) override;

private:
    struct Rule
    {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

    void setColours(bool dark);
    void highlightComments(const QString& text);

    std::vector<Rule> _rules;
    QTextCharFormat _tag_format;
    QTextCharFormat _attribute_format;
    QTextCharFormat _value_format;
    QTextCharFormat _entity_format;
    QTextCharFormat _comment_format;
    QTextCharFormat _declaration_format;
    bool _dark_background = false;
};
