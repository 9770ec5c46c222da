#include "theme.h"

#include "data_prompts.h"
#include "stylesheet.h"
#include "utils/tree_node_style.h"

#include <QtNodes/internal/style_collection.h>

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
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

QString TooLarge(const QString& what)
{
    return QObject::tr("%1 is larger than %2 MiB, too large for a theme.")
        .arg(what)
        .arg(kMaxThemeBytes >> 20);
}

/// What a member of the built-in theme holds, and so what a theme must hold there.
enum class Kind { Object, Colour, Number, Bool, Text };

Kind KindOf(const QJsonValue& value)
{
    if (value.isObject())
        return Kind::Object;
    if (value.isDouble())
        return Kind::Number;
    if (value.isBool())
        return Kind::Bool;
    return Kind::Colour; // the colour texts and [r, g, b] arrays
}

QString KindName(Kind kind)
{
    switch (kind) {
    case Kind::Object:
        return QObject::tr("an object");
    case Kind::Colour:
        return QObject::tr("a colour");
    case Kind::Number:
        return QObject::tr("a number");
    case Kind::Bool:
        return QObject::tr("true or false");
    case Kind::Text:
        return QObject::tr("a text");
    }
    return {};
}

/** [r, g, b] of three integers 0 to 255, or a colour text; `styleSheetForms` also takes the
    rgb() and rgba() forms that a style sheet reads (the widget palette goes into one). */
bool IsColour(const QJsonValue& value, bool styleSheetForms)
{
    if (value.isArray()) {
        const QJsonArray rgb = value.toArray();
        if (rgb.size() != 3)
            return false;
        for (const QJsonValue& channel : rgb) {
            const double number = channel.toDouble(-1);
            if (!channel.isDouble() || number != static_cast<int>(number) || number < 0
                || number > 255)
                return false;
        }
        return true;
    }
    if (!value.isString())
        return false;
    const QString text = value.toString();
    if (QColor::fromString(text).isValid())
        return true;
    static const QRegularExpression styleSheetColour(QStringLiteral(
        "^rgb\\(\\s*\\d{1,3}\\s*(,\\s*\\d{1,3}\\s*){2}\\)$|"
        "^rgba\\(\\s*\\d{1,3}\\s*(,\\s*\\d{1,3}\\s*){2},\\s*(\\d{1,3}|\\d*\\.\\d+)\\s*\\)$"));
    return styleSheetForms && styleSheetColour.match(text).hasMatch();
}

bool HasKind(const QJsonValue& value, Kind kind, bool styleSheetForms)
{
    switch (kind) {
    case Kind::Object:
        return value.isObject();
    case Kind::Colour:
        return IsColour(value, styleSheetForms);
    case Kind::Number:
        return value.isDouble();
    case Kind::Bool:
        return value.isBool();
    case Kind::Text:
        return value.isString();
    }
    return false;
}

/** A short picture of a wrong value for the box. */
QString Shown(const QJsonValue& value)
{
    if (value.isString()) {
        const QString text = value.toString();
        return QStringLiteral("\"%1\"").arg(
            text.size() > 40 ? text.left(40) + QStringLiteral("...") : text);
    }
    const QJsonDocument wrapped(QJsonArray { value });
    QString text = QString::fromUtf8(wrapped.toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    return text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
}

/** The first member of `theme` whose kind differs from the built-in theme's, or that it lacks;
    empty when there is none. */
QString CheckMemberKinds(const QJsonObject& theme)
{
    static const QJsonObject builtIn = QJsonDocument::fromJson(
        ThemeJsonText(QStringLiteral("dark"), kStyleResourcePrefix).toUtf8())
                                           .object();
    for (auto object = builtIn.constBegin(); object != builtIn.constEnd(); ++object) {
        const QJsonValue own = theme.value(object.key());
        if (!object.value().isObject()) {
            if (!own.isUndefined() && !own.isString())
                return QObject::tr("the member \"%1\" is not %2 but %3")
                    .arg(object.key(), KindName(Kind::Text), Shown(own));
            continue;
        }
        if (!own.isObject())
            return QObject::tr("the member \"%1\" is not %2 but %3")
                .arg(object.key(), KindName(Kind::Object), Shown(own));
        const bool styleSheetForms = object.key() == QLatin1String("EmbeddedWidgetStyle");
        const QJsonObject members = own.toObject();
        const QJsonObject expected = object.value().toObject();
        for (auto member = expected.constBegin(); member != expected.constEnd(); ++member) {
            const QString name = QStringLiteral("\"%1\".\"%2\"").arg(object.key(), member.key());
            const QJsonValue value = members.value(member.key());
            if (value.isUndefined())
                return QObject::tr("it has no member %1").arg(name);
            const Kind kind = KindOf(member.value());
            if (!HasKind(value, kind, styleSheetForms))
                return QObject::tr("the member %1 is not %2 but %3")
                    .arg(name, KindName(kind), Shown(value));
        }
    }
    return {};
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
    // A custom theme over the bound (stored by an older build) would cost every start its
    // parsing; it goes, and the start goes on as without one.
    if (applied.theme == QLatin1String("custom")
        && Keys::UserCustomStyle.read().size() > kMaxThemeBytes) {
        Keys::UserCustomStyle.remove();
        Report(QObject::tr("The stored custom theme is removed: %1\nThe dark theme is used "
                           "instead.")
                   .arg(TooLarge(QObject::tr("it"))));
    }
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
    return CheckMemberKinds(theme);
}

std::expected<QByteArray, QString> ReadThemeFile(const QString& path)
{
    // A pipe blocks in the open until a writer comes and a device never ends: only regular
    // files, looked at before they are opened.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return std::unexpected(QObject::tr("%1 is not a regular file.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    if (file.size() > kMaxThemeBytes)
        return std::unexpected(TooLarge(path));
    // One byte over the bound at most, also from a file that grows while it is read.
    QByteArray bytes = file.read(kMaxThemeBytes + 1);
    if (bytes.size() > kMaxThemeBytes)
        return std::unexpected(TooLarge(path));
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(file.errorString());
    return bytes;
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
        if (!own.isUndefined() && !own.isObject())
            continue; // of the wrong kind: kept, for the check to name it
        QJsonObject members = own.toObject();
        const QJsonObject baseMembers = it.value().toObject();
        for (auto member = baseMembers.constBegin(); member != baseMembers.constEnd(); ++member) {
            if (!members.contains(member.key()))
                members.insert(member.key(), member.value());
        }
        document.insert(it.key(), members);
    }
    return document;
}
