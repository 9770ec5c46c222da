/*
 * Holds the node, connection and view styles in one object created on first use, and passes a JSON
 * style document on to all three style classes. The getters return references into that object, so
 * a later setter call changes what an earlier reference shows. applyStyleDocument checks the
 * document before using it and returns an empty string on success, or a message that tells what is
 * wrong.
 */
#include "style_collection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace QtNodes {

StyleCollection& StyleCollection::instance()
{
    static StyleCollection collection;
    return collection;
}

const NodeStyle& StyleCollection::nodeStyle()
{
    return instance()._nodeStyle;
}

const ConnectionStyle& StyleCollection::connectionStyle()
{
    return instance()._connectionStyle;
}

const GraphicsViewStyle& StyleCollection::flowViewStyle()
{
    return instance()._flowViewStyle;
}

void StyleCollection::setNodeStyle(NodeStyle nodeStyle)
{
    instance()._nodeStyle = nodeStyle;
}

void StyleCollection::setConnectionStyle(ConnectionStyle connectionStyle)
{
    instance()._connectionStyle = connectionStyle;
}

void StyleCollection::setGraphicsViewStyle(GraphicsViewStyle flowViewStyle)
{
    instance()._flowViewStyle = flowViewStyle;
}

QString StyleCollection::applyStyleDocument(const QByteArray& document)
{
    // The records read a broken document as an empty one, which would leave every colour
    // invalid and every size 0 (no port could be hit with the mouse): check it first.
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("The style document is not valid JSON: %1 (at offset %2)")
            .arg(error.errorString())
            .arg(error.offset);
    if (!json.isObject())
        return QStringLiteral("The style document is not a JSON object");
    const QJsonObject root = json.object();
    // All three members are checked before the first setter runs, so a document that lacks one of
    // them changes no style. A member that is present but holds an array or a number fails too.
    for (const char* member : { "NodeStyle", "ConnectionStyle", "GraphicsViewStyle" }) {
        if (!root.value(QLatin1String(member)).isObject())
            return QStringLiteral("The style document has no object \"%1\"")
                .arg(QLatin1String(member));
    }
    const QString text = QString::fromUtf8(document);
    NodeStyle::setNodeStyle(text);
    ConnectionStyle::setConnectionStyle(text);
    GraphicsViewStyle::setStyle(text);
    return {};
}

} // namespace QtNodes
