#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace QtNodes {

/** Base of the style records: one way of reading a record from a style document. */
class Style
{
public:
    virtual ~Style() = default;

    /** Reads the record's own member of the document. */
    virtual void loadJson(const QJsonObject& json) = 0;
    /** A document holding only the record's own member. */
    virtual QJsonObject toJson() const = 0;

    /** Parses the bytes; a parse error or a non-object counts as an empty document. */
    virtual void loadJsonFromByteArray(const QByteArray& byteArray);
    /** loadJsonFromByteArray of the UTF-8 text. */
    virtual void loadJsonText(QString jsonText);
    /** Reads the file; a file that can't be opened is warned about and leaves the record. */
    virtual void loadJsonFile(QString fileName);

protected:
    Style() = default;
    Style(const Style&) = default;
    Style& operator=(const Style&) = default;

    /** Loads the built-in style document (read once per process). */
    void loadDefaultStyle();
};

} // namespace QtNodes
