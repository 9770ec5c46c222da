/*
 * Keeps the theme's behavior-tree colours in one map for the whole process and finds the JSON text
 * of a theme. loadJSON merges a text into that map, so loads build on one another.
 */
#include "utils/tree_node_style.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

TreeNodeStyle& TreeNodeStyle::Global()
{
    static TreeNodeStyle style;
    return style;
}

void TreeNodeStyle::loadJSON(const QString& json_text)
{
    // Malformed JSON, a missing key and a value that is no object all end as an empty object, so
    // the one check below covers them.
    const QJsonObject colours = QJsonDocument::fromJson(json_text.toUtf8())
                                    .object()
                                    .value("BehaviorTreeNodeStyle")
                                    .toObject();
    if (colours.isEmpty())
        throw std::runtime_error("Error in JSON file");
    for (auto it = colours.begin(); it != colours.end(); ++it)
        _params.insert(it.key(), it.value().toString());
}

QString ThemeJsonText(QString theme, QString prefix)
{
    QString text;
    if (theme == "custom")
        text = Keys::UserCustomStyle.read();
    if (!text.isEmpty())
        return text;
    if (theme != "dark" && theme != "light")
        theme = "dark";
    QFile file(QString("%1/editor_style_%2.json").arg(prefix, theme));
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    return text;
}
