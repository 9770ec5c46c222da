/*
 * Edits a theme, held as a JSON document, through colour swatches. Loading copies one member of
 * the document into each swatch; in the other direction themeJson writes the swatch colours, and
 * shades computed from them, back into the held document and returns its text. A swatch change, a
 * reset or an import ends in the changed signal with that text, while plain loading stays silent
 * through the _loading flag. The _swatches table ties widgets to members and is indexed by
 * SwatchIndex, so the constructor fills it before connecting or loading.
 */
#include "theme_editor_widget.h"

#include "color_selector_widget.h"
#include "data_prompts.h"
#include "theme.h"
#include "ui_theme_editor_widget.h"
#include "utils/save_file.h"
#include "utils/tree_node_style.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// The swatches, in the order of the form.
enum SwatchIndex {
    // Each value is an index into _swatches, so this list and the table in the constructor must
    // keep the same order. NodeLocked is 2, for example, and the third row there is color_locked.
    // A new swatch needs an entry at the same place in both.
    Background,
    NodeFill,
    NodeLocked,
    NodeBorder,
    NodeSelected,
    Connection,
    ConnectionSelected,
    ConnectionHover,
    TitleDefault,
    TitleControl,
    TitleDecorator,
    ConditionsFill,
    ConditionsText,
    StatusRunning,
    StatusSuccess,
    StatusFailure,
    Comment,
    Highlight,
};

const QString kGraphicsView = QStringLiteral("GraphicsViewStyle");
const QString kNode = QStringLiteral("NodeStyle");
const QString kConnection = QStringLiteral("ConnectionStyle");
const QString kTreeNode = QStringLiteral("BehaviorTreeNodeStyle");
const QString kEmbedded = QStringLiteral("EmbeddedWidgetStyle");
const QString kThemeFilter = QStringLiteral("theme JSON file (*.btthm)");

/** A colour member: [r, g, b] of integers 0 to 255, or a colour text; anything else is an
    invalid colour. */
QColor ReadColor(const QJsonValue& value)
{
    if (value.isArray()) {
        const QJsonArray rgb = value.toArray();
        if (rgb.size() < 3)
            return {};
        const int r = rgb[0].toInt(), g = rgb[1].toInt(), b = rgb[2].toInt();
        for (int channel : { r, g, b }) {
            if (channel < 0 || channel > 255)
                return {};
        }
        return QColor(r, g, b);
    }
    return QColor::fromString(value.toString());
}

QString ColorText(const QColor& color)
{
    // Alpha comes first and is written even for an opaque colour: QColor(255, 0, 0) gives
    // "#ffff0000", which ReadColor takes back through its text branch.
    return color.name(QColor::HexArgb);
}

} // namespace

ThemeEditorWidget::ThemeEditorWidget(const QString& theme, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ThemeEditorWidget)
{
    ui->setupUi(this);
    _swatches = {
        { ui->color_background, kGraphicsView, QStringLiteral("BackgroundColor") },
        { ui->color_node_background, kNode, QStringLiteral("GradientColor0") },
        { ui->color_locked, kTreeNode, BT::LockedBackground },
        { ui->color_node_boundary, kNode, QStringLiteral("NormalBoundaryColor") },
        { ui->color_node_selected, kNode, QStringLiteral("SelectedBoundaryColor") },
        { ui->color_connection, kConnection, QStringLiteral("NormalColor") },
        { ui->color_connection_selected, kConnection, QStringLiteral("SelectedColor") },
        { ui->color_connection_hover, kConnection, QStringLiteral("HoveredColor") },
        { ui->color_titles, kEmbedded, QStringLiteral("text_color") },
        { ui->color_control, kEmbedded, QStringLiteral("control_type") },
        { ui->color_decorator, kEmbedded, QStringLiteral("decorator_type") },
        { ui->color_conditions, kEmbedded, QStringLiteral("conditions_background") },
        { ui->color_conditions_text, kEmbedded, QStringLiteral("conditions_text") },
        { ui->color_running, kTreeNode, BT::RunningColor },
        { ui->color_success, kTreeNode, BT::SuccessColor },
        { ui->color_failure, kTreeNode, BT::FailureColor },
        { ui->color_comment, kTreeNode, BT::CommentColor },
        { ui->color_highlight, kNode, QStringLiteral("WarningColor") },
    };
    connectForm();
    setTheme(theme);
}

ThemeEditorWidget::~ThemeEditorWidget()
{
    delete ui;
}

void ThemeEditorWidget::connectForm()
{
    // setupUi has connected the two on_..._clicked slots by name already. They must run after
    // the connections below (so that a click on "Reset (Dark)" ends with the dark theme), so
    // they are taken off and connected again last.
    disconnect(ui->buttonResetDark, &QPushButton::clicked, this, nullptr);
    // With a null slot, disconnect removes all connections from that signal to this widget. Both
    // calls must therefore stay above the connects below, or they would take those off too.
    disconnect(ui->buttonResetLight, &QPushButton::clicked, this, nullptr);

    for (const Swatch& swatch : _swatches)
        connect(swatch.widget, &ColorSelectorWidget::colorChanged, this,
            &ThemeEditorWidget::onColorChanged);
    connect(ui->buttonResetLight, &QPushButton::toggled, this, &ThemeEditorWidget::onColorChanged);
    // Qt calls slots in the order they were connected. With a light base, a click first reloads
    // and announces the light theme here; the slot connected further down then loads and announces
    // the dark one.
    connect(ui->buttonResetDark, &QPushButton::clicked, this, &ThemeEditorWidget::onResetRequested);
    connect(ui->buttonImport, &QPushButton::clicked, this, &ThemeEditorWidget::onImportRequested);
    connect(ui->buttonExport, &QPushButton::clicked, this, &ThemeEditorWidget::onExportRequested);

    connect(ui->buttonResetDark, &QPushButton::clicked, this,
        &ThemeEditorWidget::on_buttonResetDark_clicked);
    connect(ui->buttonResetLight, &QPushButton::clicked, this,
        &ThemeEditorWidget::on_buttonResetLight_clicked);
}

void ThemeEditorWidget::setTheme(const QString& theme)
{
    setThemeJson(ThemeJsonText(theme, QStringLiteral(":/resources")));
}

void ThemeEditorWidget::setThemeJson(const QString& json)
{
    // The loop below reads _json while it sets the swatches. If setColor reports a change, an
    // unguarded onColorChanged would write swatches not yet loaded into _json, and the loop would
    // then read those old colours back.
    _loading = true;
    _json = QJsonDocument::fromJson(json.toUtf8()).object();
    // A base other than "dark", or none at all, counts as light, and themeJson then writes "light"
    // into the document.
    _is_base_theme_dark = _json.value(QStringLiteral("theme")).toString() == QLatin1String("dark");
    for (const Swatch& swatch : _swatches)
        swatch.widget->setColor(ReadColor(_json.value(swatch.object).toObject().value(swatch.key)));
    _loading = false;
}

QColor ThemeEditorWidget::swatchColor(int index) const
{
    return _swatches[static_cast<size_t>(index)].widget->color();
}

QColor ThemeEditorWidget::fadeColor(QColor from, QColor to, float ratio)
{
    // The F values run from 0 to 1, so the factor 255 brings their difference back to channel
    // units. Red going from 100 to 9 at ratio 0.5 gives 100 - 45.5 = 54.5, cut to 54. A ratio from
    // 0 to 1 keeps the result between the two channels.
    const float step = 255.0f * ratio;
    const auto channel = [step](int from_value, float from_f, float to_f) {
        return static_cast<int>(static_cast<float>(from_value) + (to_f - from_f) * step);
    };
    QColor result(channel(from.red(), from.redF(), to.redF()),
        channel(from.green(), from.greenF(), to.greenF()),
        channel(from.blue(), from.blueF(), to.blueF()));
    result.setAlpha(from.alpha());
    return result;
}

// More than a getter: it changes _json, and derived members are recomputed even if no swatch was
// touched. A loaded GradientColor1 that differs from GradientColor0 is therefore replaced by the
// node fill colour.
QString ThemeEditorWidget::themeJson()
{
    // The colour the node fill is faded towards in the gradient: almost black on a dark base,
    // almost white on a light one.
    const QColor fade = _is_base_theme_dark ? QColor(0x09, 0x09, 0x14) : QColor(0xfb, 0xee, 0xee);
    const QColor fill = swatchColor(NodeFill);
    const QColor connection = swatchColor(Connection);
    const QColor titles = swatchColor(TitleDefault);
    const auto update = [this](const QString& object, const auto& fill_members) {
        // value() returns a copy, so the edited members have to be inserted again. An object
        // missing from the document starts empty and is created by that insert.
        QJsonObject members = _json.value(object).toObject();
        fill_members(members);
        _json.insert(object, members);
    };

    update(kGraphicsView, [&](QJsonObject& view) {
        // One swatch drives all three members, which gives the grid lines the colour of the
        // background.
        for (const char* key : { "BackgroundColor", "FineGridColor", "CoarseGridColor" })
            view.insert(QLatin1String(key), ColorText(swatchColor(Background)));
    });
    update(kNode, [&](QJsonObject& node) {
        node.insert(QStringLiteral("GradientColor0"), ColorText(fill));
        node.insert(QStringLiteral("GradientColor1"), ColorText(fill));
        node.insert(QStringLiteral("GradientColor2"), ColorText(fadeColor(fill, fade, 0.5f)));
        node.insert(QStringLiteral("GradientColor3"), ColorText(fadeColor(fill, fade, 0.5f)));
        // On a light base this colour is moved 30 percent towards the node fill, while
        // FilledConnectionPointColor keeps the plain connection colour. On a dark base the two are
        // equal.
        node.insert(QStringLiteral("ConnectionPointColor"),
            ColorText(_is_base_theme_dark ? connection : fadeColor(connection, fill, 0.3f)));
        node.insert(QStringLiteral("FilledConnectionPointColor"), ColorText(connection));
        node.insert(QStringLiteral("NormalBoundaryColor"), ColorText(swatchColor(NodeBorder)));
        node.insert(QStringLiteral("SelectedBoundaryColor"), ColorText(swatchColor(NodeSelected)));
        node.insert(QStringLiteral("WarningColor"), ColorText(swatchColor(Highlight)));
    });
    update(kConnection, [&](QJsonObject& style) {
        style.insert(QStringLiteral("NormalColor"), ColorText(connection));
        style.insert(QStringLiteral("SelectedColor"), ColorText(swatchColor(ConnectionSelected)));
        style.insert(QStringLiteral("HoveredColor"), ColorText(swatchColor(ConnectionHover)));
    });
    update(kTreeNode, [&](QJsonObject& colours) {
        colours.insert(BT::CommentColor, ColorText(swatchColor(Comment)));
        colours.insert(BT::FailureColor, ColorText(swatchColor(StatusFailure)));
        colours.insert(BT::SuccessColor, ColorText(swatchColor(StatusSuccess)));
        colours.insert(BT::RunningColor, ColorText(swatchColor(StatusRunning)));
        colours.insert(BT::LockedBackground, ColorText(swatchColor(NodeLocked)));
    });
    update(kEmbedded, [&](QJsonObject& palette) {
        // The title swatch feeds three members: text_color and general_type take it as it is, and
        // text_faded lies 10 percent of the way to the node fill.
        palette.insert(QStringLiteral("text_color"), ColorText(titles));
        palette.insert(QStringLiteral("text_faded"), ColorText(fadeColor(titles, fill, 0.1f)));
        palette.insert(QStringLiteral("general_type"), ColorText(titles));
        palette.insert(QStringLiteral("control_type"), ColorText(swatchColor(TitleControl)));
        palette.insert(QStringLiteral("decorator_type"), ColorText(swatchColor(TitleDecorator)));
        palette.insert(
            QStringLiteral("conditions_background"), ColorText(swatchColor(ConditionsFill)));
        palette.insert(QStringLiteral("conditions_text"), ColorText(swatchColor(ConditionsText)));
        palette.insert(QStringLiteral("port_line_highlight"), ColorText(swatchColor(Highlight)));
    });
    _json.insert(QStringLiteral("theme"),
        _is_base_theme_dark ? QStringLiteral("dark") : QStringLiteral("light"));
    return QString::fromUtf8(QJsonDocument(_json).toJson(QJsonDocument::Indented));
}

void ThemeEditorWidget::onColorChanged()
{
    if (!_loading)
        emit changed(themeJson());
}

void ThemeEditorWidget::onResetRequested()
{
    setTheme(_is_base_theme_dark ? QStringLiteral("dark") : QStringLiteral("light"));
    emit changed(themeJson());
}

void ThemeEditorWidget::on_buttonResetDark_clicked()
{
    // setThemeJson sets this flag again from the "theme" member of the document it loads, so the
    // loaded document has the last word.
    _is_base_theme_dark = true;
    setTheme(QStringLiteral("dark"));
    emit changed(themeJson());
}

void ThemeEditorWidget::on_buttonResetLight_clicked()
{
    _is_base_theme_dark = false;
    setTheme(QStringLiteral("light"));
    emit changed(themeJson());
}

void ThemeEditorWidget::onImportRequested()
{
    const QString path = DataPrompts::current().openFile(
        this, tr("Load Custom Theme"), kThemeFilter, Keys::ThemeFolder.key);
    if (path.isEmpty())
        return;
    const auto bytes = ReadThemeFile(path);
    if (!bytes) {
        DataPrompts::warn(this, tr("Error reading file"), bytes.error());
        return;
    }
    // A file that is not a theme is refused; one that lacks members gets them from the
    // built-in theme it derives from, so that the preview never meets a theme it can't apply.
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parse);
    QString error;
    if (parse.error != QJsonParseError::NoError)
        error = tr("the file is not valid JSON (%1 at offset %2)")
                    .arg(parse.errorString())
                    .arg(parse.offset);
    else if (!document.isObject())
        error = tr("the file does not hold a JSON object");
    // This also runs after a failed parse, where object() is empty. The result is then unused,
    // because the error set above leads to the return below.
    const QString json = QString::fromUtf8(
        QJsonDocument(CompleteThemeDocument(document.object())).toJson(QJsonDocument::Indented));
    if (error.isEmpty())
        error = CheckThemeDocument(json);
    if (!error.isEmpty()) {
        // Both values go into one arg call, so a path that itself contains "%2" is not filled in
        // with the error text.
        DataPrompts::warn(this, tr("Invalid theme file"),
            tr("%1 can't be used as a theme: %2.\nThe theme is not changed.").arg(path, error));
        return;
    }
    setThemeJson(json);
    // Announces themeJson() and not the imported text: the derived colours are recomputed from the
    // swatches, so the two can differ.
    emit changed(themeJson());
}

void ThemeEditorWidget::onExportRequested()
{
    const QString path = DataPrompts::current().saveFile(this, tr("Save Custom Theme"),
        kThemeFilter, Keys::ThemeFolder.key, QStringLiteral("btthm"));
    if (path.isEmpty())
        return;
    // themeJson() first brings the held document up to date from the swatches, so the file gets
    // the colours now shown. Exporting emits no change.
    const sapla::Valid written = sapla::WriteFileAtomically(path, themeJson().toUtf8());
    if (!written)
        DataPrompts::warn(this, tr("Error writing file"), QString::fromStdString(written.error()));
}
