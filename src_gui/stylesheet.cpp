/*
 * Expands "${key}" style-sheet templates from a palette block and fills such a block from a
 * theme's JSON. The two public functions form a chain: PaletteFromTemplate() turns the "key;"
 * lines of the embedded template into "key: value" lines, and ApplyPaletteToStyleSheet() reads
 * these and substitutes them in the rules below. A key the theme lacks passes the first step
 * unnoticed and throws in the second, if a rule uses it. Missing palette markers do not throw.
 */
#include "stylesheet.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <stdexcept>

namespace {

const QString kPaletteStart = QStringLiteral("PALETTE START");
const QString kPaletteEnd = QStringLiteral("PALETTE END");
const QString kEmbeddedTemplate = QStringLiteral(":/resources/embedded_stylesheet_template.qss");

[[noreturn]] void Fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

/** The index of the first line from `from` on that contains `marker`, or -1. */
qsizetype FindLine(const QStringList& lines, const QString& marker, qsizetype from)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lines[i].contains(marker))
            return i;
    }
    // Callers test for a negative result before using it as an index.
    return -1;
}

/** One palette line: "key : value" defines an entry when it has exactly one colon. */
void ReadPaletteLine(const QString& line, QMap<QString, QString>& palette)
{
    const QStringList pieces = line.split(QLatin1Char(':'));
    // Lines without a colon, such as an unfilled "key;", are passed over, and so is a value that
    // holds a colon itself.
    if (pieces.size() != 2)
        return;
    QString key = pieces[0];
    key.remove(QLatin1Char(' '));
    // The first definition of a key wins; later ones are ignored.
    if (palette.contains(key))
        return;
    QString value = pieces[1];
    // Inner spaces go too, so "rgb(1, 2, 3)" becomes "rgb(1,2,3)". The carriage return of a CRLF
    // file would otherwise land in the middle of a rule.
    value.remove(QLatin1Char(' ')).remove(QLatin1Char('\r'));
    palette.insert(key, value);
}

/** The line with its first placeholder replaced from the palette. */
QString ExpandLine(const QString& line, const QMap<QString, QString>& palette)
{
    const qsizetype open = line.indexOf(QLatin1String("${"));
    if (open < 0)
        return line;
    const qsizetype close = line.indexOf(QLatin1Char('}'), open + 2);
    if (close < 0)
        Fail(QStringLiteral("problem loading stylesheet. Unclosed ${}"));
    // In "color: ${bg};" the opening is at 7 and the brace at 11, so the key is the 2 characters
    // from 9 and the replacement covers 5. Spaces inside the braces stay in the key, while palette
    // keys have theirs removed.
    const QString key = line.mid(open + 2, close - open - 2);
    const auto value = palette.constFind(key);
    if (value == palette.constEnd())
        Fail(QStringLiteral("Problem loading stylesheet: can't find palette id: ") + key);
    QString expanded = line;
    return expanded.replace(open, close - open + 1, *value);
}

/** The theme's member `name` as an object; empty when absent, not an object or not JSON. */
QJsonObject ThemeObject(const QString& json_text, const QString& name)
{
    return QJsonDocument::fromJson(json_text.toUtf8()).object().value(name).toObject();
}

QString ReadText(const QString& path)
{
    QFile file(path);
    // An unreadable file gives the same empty text as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString ApplyPaletteToStyleSheet(QString stylesheet)
{
    const QStringList lines = stylesheet.split(QLatin1Char('\n'));
    const qsizetype start = FindLine(lines, kPaletteStart, 0);
    if (start < 0)
        return {};
    const qsizetype end = FindLine(lines, kPaletteEnd, start + 1);
    if (end < 0)
        return {};

    QMap<QString, QString> palette;
    // The end marker's own line is read as well, so an entry may share it; the start marker's line
    // is not.
    for (qsizetype i = start + 1; i <= end; ++i)
        ReadPaletteLine(lines[i], palette);

    QString output;
    for (qsizetype i = end + 1; i < lines.size(); ++i) {
        output += ExpandLine(lines[i], palette);
        // Each line gets a newline, the last one included, so the output ends with one even if the
        // template does not.
        output += QLatin1Char('\n');
    }
    return output;
}

QString PaletteFromTemplate(const QString& json_text)
{
    const QJsonObject style = ThemeObject(json_text, QStringLiteral("EmbeddedWidgetStyle"));
    if (style.isEmpty())
        Fail(QStringLiteral("Error in JSON file"));

    QStringList lines = ReadText(kEmbeddedTemplate).split(QLatin1Char('\n'));
    const qsizetype start = FindLine(lines, kPaletteStart, 0);
    if (start < 0)
        return lines.join(QLatin1Char('\n'));
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        // Tested before the line can be rewritten, since the rewriting may drop the marker and the
        // loop would run on into the rules.
        const bool last = lines[i].contains(kPaletteEnd);
        QString line = lines[i];
        line.remove(QLatin1Char('\r'));
        if (line.endsWith(QLatin1Char(';'))) {
            // "bg;" becomes "bg: " and the theme's text, without the semicolon. Indentation counts
            // as part of the key.
            const QString key = line.left(line.indexOf(QLatin1Char(';')));
            if (style.contains(key))
                lines[i] = QStringLiteral("%1: %2").arg(key, style.value(key).toString());
        }
        if (last)
            break;
    }
    return lines.join(QLatin1Char('\n'));
}
