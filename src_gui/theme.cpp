#include "theme.h"

#include "data_prompts.h"
#include "stylesheet.h"
#include "utils/tree_node_style.h"

#include <QtNodes/internal/style_collection.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QWidget>

#include <exception>

namespace {

const QStringList kFrameworkObjects = { QStringLiteral("GraphicsViewStyle"),
    QStringLiteral("NodeStyle"), QStringLiteral("ConnectionStyle") };

/// What stays from one UpdateStyle to the next: the document in effect and the texts the user
/// has seen, so that a live preview does not repeat the same box every 20 ms.
struct StyleState
{
    QString json;
    QSet<QString> reported;
};

StyleState& State()
{
    static StyleState state;
    return state;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void Report(const QString& text)
{
    qWarning("Theme: %s", qUtf8Printable(text));
    if (State().reported.contains(text))
        return;
    State().reported.insert(text);
    DataPrompts::current().warning(QApplication::activeWindow(), QObject::tr("Theme not applied"),
        text, QMessageBox::Ok, QMessageBox::Ok);
}

/** The application template expanded; on failure the style sheet in place stays. */
void ApplyApplicationStyleSheet(const QString& prefix)
{
    const QString path = QStringLiteral("%1/stylesheet_light.qss").arg(prefix);
    try {
        // The same sheet again (a theme switch, the second call at start-up) would only
        // polish every widget once more.
        const QString sheet = ApplyPaletteToStyleSheet(ReadText(path));
        if (sheet != qApp->styleSheet())
            qApp->setStyleSheet(sheet);
    } catch (const std::exception& error) {
        Report(QObject::tr("The style sheet %1 can't be used: %2")
                   .arg(path, QString::fromUtf8(error.what())));
    }
}

/** The document used in place of one that can't be applied. */
QString FallbackDocument(const QString& prefix)
{
    if (!State().json.isEmpty())
        return State().json;
    const QString dark = ThemeJsonText(QStringLiteral("dark"), prefix);
    if (CheckThemeDocument(dark).isEmpty())
        return dark;
    return ThemeJsonText(QStringLiteral("dark"), kStyleResourcePrefix);
}

/** Applies a checked document to the framework records and the behavior-tree colours. */
QString ApplyDocument(const QString& json)
{
    try {
        const QString error = QtNodes::StyleCollection::applyStyleDocument(json.toUtf8());
        if (!error.isEmpty())
            return error;
        TreeNodeStyle::Global().loadJSON(json);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    State().json = json;
    return {};
}

} // namespace

QString StyleSourceFolder()
{
#ifdef SAPLA_STYLE_SOURCE_DIR
    return QStringLiteral(SAPLA_STYLE_SOURCE_DIR);
#else
    return kStyleResourcePrefix;
#endif
}

AppliedStyle UpdateStyle(bool useResource)
{
    const QString prefix = useResource ? kStyleResourcePrefix : StyleSourceFolder();
    ApplyApplicationStyleSheet(prefix);

    AppliedStyle applied;
    applied.theme = Keys::NodeEditorTheme.read();
    applied.json = ThemeJsonText(applied.theme, prefix);
    applied.error = CheckThemeDocument(applied.json);
    if (!applied.error.isEmpty()) {
        const bool first = State().json.isEmpty();
        applied.json = FallbackDocument(prefix);
        Report(QObject::tr("The theme \"%1\" can't be used: %2\n%3")
                   .arg(applied.theme, applied.error,
                       first ? QObject::tr("The dark theme is used instead.")
                             : QObject::tr("The previous colours are kept.")));
    }
    if (const QString error = ApplyDocument(applied.json); !error.isEmpty())
        Report(error); // only a broken built-in theme gets here
    return applied;
}

QString CheckThemeDocument(const QString& json_text)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(json_text.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError)
        return QObject::tr("the document is not valid JSON (%1 at offset %2)")
            .arg(parse.errorString())
            .arg(parse.offset);
    if (!document.isObject())
        return QObject::tr("the document is not a JSON object");
    const QJsonObject theme = document.object();
    for (const QString& name : kFrameworkObjects) {
        if (!theme.value(name).isObject())
            return QObject::tr("it has no object \"%1\"").arg(name);
    }
    if (theme.value(QStringLiteral("BehaviorTreeNodeStyle")).toObject().isEmpty())
        return QObject::tr("it has no colours in \"BehaviorTreeNodeStyle\"");
    if (theme.value(QStringLiteral("EmbeddedWidgetStyle")).toObject().isEmpty())
        return QObject::tr("it has no colours in \"EmbeddedWidgetStyle\"");
    try {
        ApplyPaletteToStyleSheet(PaletteFromTemplate(json_text));
    } catch (const std::exception& error) {
        return QObject::tr("its \"EmbeddedWidgetStyle\" is incomplete (%1)")
            .arg(QString::fromUtf8(error.what()));
    }
    return {};
}

QJsonObject CompleteThemeDocument(QJsonObject document)
{
    const bool dark = document.value(QStringLiteral("theme")).toString() == QLatin1String("dark");
    const QString baseText = ThemeJsonText(
        dark ? QStringLiteral("dark") : QStringLiteral("light"), kStyleResourcePrefix);
    const QJsonObject base = QJsonDocument::fromJson(baseText.toUtf8()).object();
    for (auto it = base.constBegin(); it != base.constEnd(); ++it) {
        const QJsonValue own = document.value(it.key());
        if (!it.value().isObject()) {
            if (own.isUndefined())
                document.insert(it.key(), it.value());
            continue;
        }
        QJsonObject members = own.toObject(); // missing or not an object: the base's members
        const QJsonObject baseMembers = it.value().toObject();
        for (auto member = baseMembers.constBegin(); member != baseMembers.constEnd(); ++member) {
            if (!members.contains(member.key()))
                members.insert(member.key(), member.value());
        }
        document.insert(it.key(), members);
    }
    return document;
}
