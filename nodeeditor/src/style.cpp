/*
 * Turns style JSON from bytes, text, a file or the built-in resource into a QJsonObject and hands
 * it to the style's loadJson. The text and file loaders go through loadJsonFromByteArray, while
 * the default style comes from one object that is parsed on first use and shared by later calls.
 */
#include "style.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>

#include <optional>

// The resource initialiser must be called from the global namespace.
static void initFrameworkResources()
{
    Q_INIT_RESOURCE(qtnodes_resources);
}

namespace QtNodes {

namespace {

const QString DefaultStyleFile = QStringLiteral(":DefaultStyle.json");

QJsonObject parseDocument(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Malformed JSON gives a null document, so it ends up as an empty object, just like a
    // top-level array.
    return document.isObject() ? document.object() : QJsonObject();
}

// Painting builds default styles often; the built-in document is read and parsed once.
const std::optional<QJsonObject>& defaultDocument()
{
    // The initialiser runs once, even with several threads calling, and must register the
    // resources before it opens the file.
    static const std::optional<QJsonObject> document = []() -> std::optional<QJsonObject> {
        initFrameworkResources();
        QFile file(DefaultStyleFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return parseDocument(file.readAll());
    }();
    return document;
}

} // namespace

void Style::loadJsonFromByteArray(const QByteArray& byteArray)
{
    loadJson(parseDocument(byteArray));
}

void Style::loadJsonText(QString jsonText)
{
    loadJsonFromByteArray(jsonText.toUtf8());
}

void Style::loadJsonFile(QString fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Couldn't open file " << fileName;
        return;
    }
    loadJsonFromByteArray(file.readAll());
}

void Style::loadDefaultStyle()
{
    if (const auto& document = defaultDocument()) {
        loadJson(*document);
    } else {
        loadJsonFile(DefaultStyleFile);
    }
}

} // namespace QtNodes
