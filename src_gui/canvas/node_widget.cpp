/*
 * Shows one tree node as a widget: a header with icons and names, a grid of port editors, and
 * sections for conditions and subtree content. The update methods fill these sections from the
 * shared node instance, using style settings cached in members; committed port text goes back into
 * the instance and is announced as an undoable change. While _building is set, size work is put
 * off to the end of construction. changeStyle later compares the cached settings with the stored
 * ones and rebuilds the sections they affect.
 */
#include "node_widget.h"

#include "canvas/port_edit.h"
#include "canvas/ports_dictionary.h"
#include "stylesheet.h"
#include "utils/tree_node_style.h"
#include "utils/utils.h"

#include <sapla2/validation.h>

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QVBoxLayout>

namespace QtNodes {

// Finished style sheets by theme name, shared by the node widgets. The "dark" and "light" sheets
// have to be registered before the first widget looks them up: reading with [] leaves an empty
// entry behind, and SetThemeStylesheet takes any entry of those two for registered.
QMap<QString, QString> NodeWidget::embeddedStylesheets;

namespace {

// Stands in for a missing model, so that model() can return a reference in either case; being
// static, it outlives the call.
const sapla::NodeModel& EmptyModel()
{
    static const sapla::NodeModel model;
    return model;
}

QString ToQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// Document text shown as a tool tip must not be read as rich text (it could load files).
QString PlainToolTip(const QString& text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

// Decorations come from hook files: render only resources and existing SVG files.
bool IsRenderableDecoration(const QString& path)
{
    if (path.startsWith(":/"))
        return true;
    // isFile() turns away missing paths and directories, and the suffix is compared without regard
    // to case, so "ok.SVG" passes.
    const QFileInfo info(path);
    return info.isFile() && info.suffix().compare("svg", Qt::CaseInsensitive) == 0;
}

// A widget not polished yet takes its properties into account when it is; one whose
// properties did not change looks the same after a polish.
} // namespace

/// Room below the text of a label that shows a name: an underscore lies on the font's last
/// pixel row, and a label exactly as high as the font loses it when the node is scaled.
void KeepUnderscoresVisible(QLabel* label)
{
    label->setContentsMargins(0, 0, 0, 2);
}

namespace {

void Repolish(QWidget* widget)
{
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    // Style sheet rules that depend on a dynamic property are worked out when a widget is
    // polished, so a changed property shows only after this round trip.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Reports whether the value really changed, which lets the caller skip a needless repolish.
bool SetProperty(QWidget* widget, const char* name, const QVariant& value)
{
    if (widget->property(name) == value)
        return false;
    widget->setProperty(name, value);
    return true;
}

// The icons come from the resources and are the same for every node of a model under one
// theme: one tinted renderer per file and colour serves every node widget.
QSvgRenderer* SharedSvgRenderer(const QString& filename, const QColor& colour)
{
    static QHash<QString, QPointer<QSvgRenderer>> renderers;
    // The colour comes first in its fixed-length #AARRGGBB form, so two different pairs of colour
    // and file cannot share a key.
    const QString key = colour.name(QColor::HexArgb) + filename;
    // The application object owns the renderers. The QPointer turns null when one is deleted, and
    // the entry is then made anew instead of dangling.
    QPointer<QSvgRenderer>& renderer = renderers[key];
    if (!renderer)
        renderer = GetSvgRendered(filename, colour, QCoreApplication::instance());
    return renderer;
}

} // namespace

// A null instance is replaced by an empty one, so the members can read _instance without a null
// check.
NodeWidget::NodeWidget(sapla::NodeInstance::Ptr instance, QWidget* parent)
    : QWidget(parent)
    , _instance(instance ? std::move(instance) : std::make_shared<sapla::NodeInstance>())
{
    // The flags the style update at the end of construction will read: the port and condition
    // rows are then built once, in their final layout, instead of being built and rebuilt.
    _style_show_ports = Keys::PortsShow.read();
    _style_split_ports = Keys::MultirowPorts.read();
    _style_show_prepost = Keys::PrepostShow.read();
    _style_split_adaptive = Keys::MultirowAdaptive.read();

    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    setMouseTracking(true);
    // The theme's sheet goes on before the children exist, so that each child is polished
    // once, under it, instead of once without it and again when it arrives.
    _previous_theme = ::Keys::NodeEditorTheme.read();
    if (const QString sheet = embeddedStylesheets[_previous_theme]; !sheet.isEmpty())
        setStyleSheet(sheet);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(6, 6, 6, 6);

    _pre_section = new QWidget(this);
    _pre_section->setObjectName("embeddedConditionsPre");
    _pre_layout = new QGridLayout(_pre_section);

    _header_section = new QWidget(this);
    _header_layout = new QVBoxLayout(_header_section);
    _header_layout->setContentsMargins(0, 0, 0, 0);

    // Gets its layout in updatePortsSection, because cleanupPortSection deletes that layout
    // whenever the rows have to be arranged differently.
    _ports_section = new QWidget(this);

    _subtree_section = new QWidget(this);
    _subtree_layout = new QHBoxLayout(_subtree_section);
    _subtree_layout->setContentsMargins(0, 0, 0, 0);

    _post_section = new QWidget(this);
    _post_section->setObjectName("embeddedConditionsPost");
    _post_layout = new QGridLayout(_post_section);

    mainLayout->addWidget(_pre_section);
    mainLayout->addWidget(_header_section);
    mainLayout->addWidget(_ports_section);
    mainLayout->addWidget(_subtree_section);
    mainLayout->addWidget(_post_section);

    // Creates the labels and icons that the calls below fill in. changeStyle has to follow
    // updateHeaderSection, since it tints the icon file chosen there.
    setupHeaderSection();
    updateHeaderSection();
    updateConditionSections();
    updatePortsSection();
    updateSubtreeSection();
    // The settings were read a moment ago, so normally nothing is rebuilt here; the call is needed
    // for the tinted icons. With false it leaves the sizing to updateSize.
    changeStyle(false);
    // Has to be cleared before updateSize, which returns at once while it is set.
    _building = false;
    updateSize();
    // Also sets the "locked" property for the first time; a Root node comes out locked in spite of
    // the false.
    lock(false);
}

NodeWidget::~NodeWidget()
{
    // An editor that has the focus commits when the window goes; by then this widget's
    // members are gone, so the editors must not reach it any more.
    for (const PortWidgets& widgets : _ports_widgets) {
        if (widgets.value)
            widgets.value->disconnect(this);
    }
}

const sapla::NodeModel& NodeWidget::model() const
{
    return _instance->model ? *_instance->model : EmptyModel();
}

bool NodeWidget::isSubTree() const
{
    return model().type == BT::SUBTREE;
}

void NodeWidget::setupHeaderSection()
{
    _type_label = new QLabel(_header_section);
    _type_label->setTextFormat(Qt::PlainText);
    const BT::NodeType type = model().type;
    // The object name selects the look: control and decorator nodes have their own, the other
    // types share one.
    _type_label->setObjectName(type == BT::CONTROL ? "embeddedTypeControl"
            : type == BT::DECORATOR                ? "embeddedTypeDecorator"
                                                   : "embeddedType");
    QFont font = _type_label->font();
    font.setWeight(QFont::Bold);
    font.setPointSize(font.pointSize() + 2);
    _type_label->setFont(font);
    _type_label->setAlignment(Qt::AlignCenter);
    KeepUnderscoresVisible(_type_label);

    _name_label = new QLabel(_header_section);
    _name_label->setObjectName("embeddedNameLabel");
    _name_label->setTextFormat(Qt::PlainText);
    _name_label->setAlignment(Qt::AlignCenter);
    KeepUnderscoresVisible(_name_label);

    // The icon widgets are plain and draw nothing themselves. The event filter installed on them
    // paints the picture.
    _model_icon = new QWidget(_header_section);
    _model_icon->setFixedSize(26, 26);
    _model_icon->setFocusPolicy(Qt::NoFocus);
    _model_icon->installEventFilter(this);

    _comment_icon = new QWidget(_header_section);
    _comment_icon->setFixedSize(16, 16);
    _comment_icon->installEventFilter(this);
    auto* commentLayout = new QHBoxLayout(_comment_icon);
    commentLayout->setContentsMargins(0, 0, 0, 0);
    _comment_button = new QPushButton(_comment_icon);
    _comment_button->setObjectName("embeddedCommentButton");
    _comment_button->setFlat(true);
    _comment_button->setFixedSize(22, 22);
    _comment_button->setFocusPolicy(Qt::NoFocus);
    commentLayout->addWidget(_comment_button);
    // The -1 says that no particular condition row is meant.
    connect(_comment_button, &QPushButton::clicked, this,
        [this]() { emit configRequested(ClickedArea::kDescription, -1); });

    _decoration_icon = new QWidget(_header_section);
    _decoration_icon->setFixedSize(16, 16);
    _decoration_icon->installEventFilter(this);

    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    row->addWidget(_model_icon);
    row->addWidget(_type_label, 0, Qt::AlignCenter);
    row->addWidget(_comment_icon);
    row->addWidget(_decoration_icon);

    _header_layout->setSpacing(2);
    _header_layout->addLayout(row);
    _header_layout->addWidget(_name_label, 0, Qt::AlignCenter);
}

void NodeWidget::updateHeaderSection()
{
    const sapla::NodeModel& nodeModel = model();
    const QString modelName = ToQString(nodeModel.name);
    const QString instanceName = ToQString(_instance->instance_name);
    _type_label->setText(modelName);
    _name_label->setText(instanceName);
    // A node that still bears its model's name would show the same text twice, so the second line
    // is hidden.
    _name_label->setVisible(instanceName != modelName);

    // Plain concatenation keeps every candidate inside the resources.
    _model_icon_filename.clear();
    // Candidates run from the most to the least specific, and the first that exists wins: the icon
    // the model names, a file called after the model, then one for the node type. A model "Wait"
    // of type Action without an icon name tries Wait.svg before Action.svg.
    QStringList candidates;
    if (!nodeModel.icon_name.empty())
        candidates << modelIconsFolder + ToQString(nodeModel.icon_name);
    candidates << modelIconsFolder + modelName + ".svg";
    if (const char* typeText = BT::toStr(nodeModel.type))
        candidates << modelIconsFolder + QString::fromUtf8(typeText) + ".svg";
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            _model_icon_filename = candidate;
            break;
        }
    }
    if (!_model_icon_filename.isEmpty()) {
        // Polishing applies the style sheet; before it, the palette may not yet hold the text
        // colour that the icon is tinted with.
        _type_label->ensurePolished();
        _model_rendered = SharedSvgRenderer(
            _model_icon_filename, _type_label->palette().color(_type_label->foregroundRole()));
    } else {
        _model_icon->hide();
    }

    const auto comment = _instance->attributes.find(sapla::comment);
    // The presence of the attribute counts, not its text: an empty comment still shows the icon,
    // but without a tool tip.
    _comment_icon->setVisible(comment != _instance->attributes.end());
    _comment_icon->setToolTip(
        comment != _instance->attributes.end() ? PlainToolTip(ToQString(comment->second)) : "");

    // Unlike the shared icons, this renderer belongs to this widget alone and is made anew on each
    // header update. Setting the pointer to null lets the event filter skip the painting when no
    // new one follows.
    delete _decoration_rendered;
    _decoration_rendered = nullptr;
    const bool decorated
        = !_decoration_icon_filename.isEmpty() && IsRenderableDecoration(_decoration_icon_filename);
    _decoration_icon->setVisible(decorated);
    if (decorated) {
        _decoration_icon->setToolTip(PlainToolTip(_decoration_tooltip));
        // While _measuring is set, the icon still takes its fixed space, but its file is not
        // loaded.
        if (!_measuring)
            _decoration_rendered = GetSvgRendered(_decoration_icon_filename, Qt::red, this);
    }

    _header_layout->update();
    if (!_building)
        _header_section->adjustSize();
}

// Paints the matching icon when one of the icon widgets is due for painting; a null renderer
// leaves it blank. The event then goes on to the widget, whose default paint handler draws nothing
// over the picture.
bool NodeWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        QSvgRenderer* renderer = watched == _model_icon ? _model_rendered
            : watched == _comment_icon                  ? _comment_rendered
            : watched == _decoration_icon               ? _decoration_rendered
                                                        : nullptr;
        if (renderer) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainter painter(widget);
            renderer->render(&painter, QRectF(widget->rect()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NodeWidget::updatePortsSection()
{
    // Missing on the first call and again after cleanupPortSection.
    if (!_ports_layout) {
        _ports_layout = new QGridLayout();
        _ports_layout->setContentsMargins(0, 0, 0, 0);
        _ports_layout->setHorizontalSpacing(0);
        _ports_layout->setVerticalSpacing(2);
        _ports_section->setLayout(_ports_layout);
    }
    const std::vector<sapla::PortModel>& ports = model().ports;
    // One value per model port; a mismatch must not read past either list.
    const size_t n = std::min(_instance->port_values.size(), ports.size());
    // A port owns three grid items: direction, name and editor. For two ports, whatever lies
    // beyond the sixth item is removed from the end. takeAt hands over the layout item without
    // deleting its widget, so both are deleted here.
    while (_ports_layout->count() > static_cast<int>(3 * n)) {
        QLayoutItem* item = _ports_layout->takeAt(_ports_layout->count() - 1);
        delete item->widget();
        delete item;
    }
    // Shrinks together with the grid, so that no row keeps pointers to deleted widgets.
    if (_ports_widgets.size() > n)
        _ports_widgets.resize(n);
    // Goes upwards, because modifyPort appends a missing row at the end of the list.
    for (size_t i = 0; i < n; ++i)
        modifyPort(static_cast<int>(i), ports[i], ToQString(_instance->port_values[i]));
    _ports_section->setVisible(_style_show_ports && !ports.empty());
}

// Removes all rows together with their layout. updatePortsSection has to follow to build the grid
// again, in the arrangement then set, from the values in the instance.
void NodeWidget::cleanupPortSection()
{
    if (_ports_layout) {
        while (QLayoutItem* item = _ports_layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    _ports_widgets.clear();
    delete _ports_layout;
    _ports_layout = nullptr;
}

// Creates the row if it is new, then brings labels, tool tips, checks and text in line with the
// model and the value. Labels and value are compared before they are set, so a refresh without
// changes causes no resizing. Rows have to be created in ascending order, or the resize would
// leave rows without widgets in between.
void NodeWidget::modifyPort(int row, const sapla::PortModel& port, const QString& value)
{
    // One completer serves all editors of this node, and a node without ports makes none.
    if (!_completer) {
        _completer = new QCompleter(PortsDictionary::Instance()->completerDictionary(), this);
        _completer->setWrapAround(true);
        _completer->setCompletionMode(QCompleter::PopupCompletion);
        _completer->setCaseSensitivity(Qt::CaseInsensitive);
    }
    const bool built = row >= static_cast<int>(_ports_widgets.size());
    if (built) {
        _ports_widgets.resize(row + 1);
        PortWidgets& widgets = _ports_widgets[row];
        widgets.value = new PortEdit();
        PortEdit* edit = widgets.value;
        edit->setCompleter(_completer);
        // A row built after lock() has to take over the present state, which is kept in the
        // dynamic property.
        edit->setReadOnly(property("locked").toBool());
        connect(
            edit, &PortEdit::highlightPortsRequested, this, &NodeWidget::highlightPortsRequested);
        connect(edit, &PortEdit::selectNodeRequested, this, &NodeWidget::selectNodeRequested);
        // The editor reports the rectangle in its own coordinates; the corner is mapped to this
        // widget and the size stays.
        connect(edit, &PortEdit::showCompleter, this, [this, edit](QRect rect) {
            emit showCompleter(_completer, QRect(edit->mapTo(this, rect.topLeft()), rect.size()));
        });
        connect(edit, &QTextEdit::textChanged, this, [this, edit]() {
            onLineEditResized(edit->toPlainText(), edit);
            emit changed();
        });
        // The captured row number stays right because rows are added and removed at the end of the
        // list, or all at once.
        connect(edit, &PortEdit::editingFinished, this, [this, row]() { onValueCommitted(row); });

        widgets.direction = new QLabel();
        widgets.direction->setObjectName("embeddedPortDirection");
        widgets.direction->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        widgets.name = new QLabel();
        widgets.name->setObjectName("embeddedPortName");
        widgets.name->setTextFormat(Qt::PlainText);
        widgets.name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        widgets.name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        widgets.name->setContentsMargins(0, 2, 6, 2);
        edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // In the split arrangement a port takes two grid rows, labels above and the editor across
        // both columns below, so port 1 uses rows 2 and 3. Otherwise it takes one row of three
        // columns.
        if (_style_split_ports) {
            _ports_layout->addWidget(widgets.direction, 2 * row, 0);
            _ports_layout->addWidget(widgets.name, 2 * row, 1);
            _ports_layout->addWidget(edit, 2 * row + 1, 0, 1, 2);
        } else {
            widgets.name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
            _ports_layout->addWidget(widgets.direction, row, 0);
            _ports_layout->addWidget(widgets.name, row, 1);
            _ports_layout->addWidget(edit, row, 2);
        }
    }
    // Fetched after the resize above, which may move the elements of the vector.
    PortWidgets& widgets = _ports_widgets[row];
    PortEdit* edit = widgets.value;

    QString directionText;
    switch (port.direction) {
    case BT::INPUT:
        directionText = "IN";
        break;
    case BT::OUTPUT:
        directionText = "OUT";
        break;
    case BT::INOUT:
        directionText = "IN/OUT";
        break;
    default:
        break;
    }
    bool labelsChanged = false;
    const QString directionLabel
        = directionText.isEmpty() ? QString() : tr("<b>%1: </b>").arg(directionText);
    if (widgets.direction->text() != directionLabel) {
        widgets.direction->setText(directionLabel);
        labelsChanged = true;
    }

    onLineEditTextSet(value, edit, port.direction);
    // Kept on the label so that onValueCommitted can find the direction from the row number alone.
    widgets.direction->setProperty("Enum", static_cast<int>(port.direction));

    const QString portName = ToQString(port.name);
    if (widgets.name->text() != portName) {
        widgets.name->setText(portName);
        labelsChanged = true;
    }
    if (labelsChanged && !_building) {
        _ports_section->adjustSize();
        updateSize();
    }

    widgets.name->setToolTip(PlainToolTip(ToQString(port.description)));
    const QString defaultValue = ToQString(port.default_value);
    const bool placeholderChanged = edit->placeholderText() != defaultValue;
    edit->setPlaceholderText(defaultValue);
    edit->setProperty("portName", portName);

    // setPlainText resets the editor's cursor and undo history and fires textChanged, so it runs
    // only for a different text.
    if (edit->trimmedText() != value) {
        edit->setPlainText(value);
        onLineEditTextSet(value, edit, port.direction);
        onLineEditResized(value, edit);
    } else if (value.isEmpty() && (placeholderChanged || built)) {
        // A new editor is sized even when value and default are both empty.
        onLineEditResized(defaultValue, edit);
    }
}

// Judges the text and marks the editor; it does not change the text. A value in braces such as
// "{goal}" counts as a blackboard variable. An output port takes nothing else, so "5" or an empty
// text is an error there, while on other ports the result of CheckPortValue stands.
void NodeWidget::onLineEditTextSet(
    const QString& text, QTextEdit* edit, BT::PortDirection direction)
{
    sapla::Valid result = sapla::CheckPortValue(text.toStdString());
    const bool isBlackboard = text.startsWith('{') && text.endsWith('}');
    if (!isBlackboard && direction == BT::OUTPUT)
        result = sapla::Unexpected("Output ports must use blackboard variables");

    edit->setToolTip(edit->property("help").toString());
    // Both properties are set in statements of their own, because inside the || below the second
    // call would be skipped whenever the first one returned true. One repolish then covers both.
    const bool invalidChanged = SetProperty(edit, "hasInvalidValue", !result.has_value());
    const bool blackboardChanged
        = SetProperty(edit, "isBlackboard", isBlackboard && result.has_value());
    if (invalidChanged || blackboardChanged)
        Repolish(edit);
    if (auto* portEdit = qobject_cast<PortEdit*>(edit))
        portEdit->setError(result ? QString() : QString::fromStdString(result.error()));
}

void NodeWidget::onLineEditResized(QString text, QTextEdit* edit)
{
    // An empty editor shows its placeholder, so that is the text to measure.
    if (text.isEmpty())
        text = edit->placeholderText();
    const QStringList lines = text.split('\n');
    const QFontMetrics metrics = edit->fontMetrics();
    int minWidth = 60;
    for (const QString& line : lines)
        minWidth = std::max(minWidth, metrics.boundingRect(line).width() + 20);
    bool resized = false;
    // This runs on each change of the text; comparing first keeps keystrokes that do not alter the
    // size from causing a new layout.
    if (minWidth != edit->minimumWidth()) {
        edit->setMinimumWidth(minWidth);
        resized = true;
    }
    const int maxHeight
        = std::max(34, static_cast<int>(lines.size()) * metrics.boundingRect(text).height() + 14);
    if (maxHeight != edit->maximumHeight()) {
        edit->setMaximumHeight(maxHeight);
        resized = true;
    }
    if (resized && !_building) {
        _ports_section->adjustSize();
        updateSize();
    }
}

void NodeWidget::onValueCommitted(int row)
{
    // The row has to exist in both lists, whose lengths may differ.
    if (row < 0 || row >= static_cast<int>(_ports_widgets.size())
        || row >= static_cast<int>(_instance->port_values.size()))
        return;
    const PortWidgets& widgets = _ports_widgets[row];
    const auto direction
        = static_cast<BT::PortDirection>(widgets.direction->property("Enum").toInt());
    const QString trimmed = widgets.value->trimmedText();
    if (widgets.value->toPlainText() != trimmed)
        widgets.value->setPlainText(trimmed);
    const std::string newValue = trimmed.toStdString();
    // Leaving an editor without a change must not produce an undo step.
    if (newValue != _instance->port_values[row]) {
        onLineEditTextSet(trimmed, widgets.value, direction);
        // Stored before the signal goes out, so a listener that saves the tree's state finds the
        // new value.
        _instance->port_values[row] = newValue;
        emit undoableChange();
    }
}

// A Root node stays locked whatever is asked for. The result is kept as a property for editors
// created later, and the autoremap control is tested because not every node has one.
void NodeWidget::lock(bool locked)
{
    const bool effective = locked || model().name == "Root";
    setProperty("locked", effective);
    for (QTextEdit* edit : _ports_section->findChildren<QTextEdit*>())
        edit->setReadOnly(effective);
    if (_subtree_autoremap)
        _subtree_autoremap->setEnabled(!effective);
    _comment_button->setEnabled(!effective);
}

// Hands the text to each editor without stopping at the first match; the result counts editors,
// not occurrences.
int NodeWidget::highlightPorts(QString text)
{
    int count = 0;
    for (const PortWidgets& widgets : _ports_widgets)
        count += widgets.value->highlight(text) ? 1 : 0;
    return count;
}

// True only when the icon path is a new one, in which case the header is filled again and the node
// resized. An empty path hides the icon.
bool NodeWidget::setDecoration(const QString& iconPath, const QString& tooltip)
{
    _decoration_tooltip = tooltip;
    if (iconPath == _decoration_icon_filename)
        return false;
    _decoration_icon_filename = iconPath;
    updateHeaderSection();
    updateSize();
    emit changed();
    return true;
}

// The "dark" and "light" sheets are fixed once registered, while another one such as "custom" may
// be replaced at any time.
void NodeWidget::SetThemeStylesheet(const QString& theme, const QString& themeJson)
{
    if (embeddedStylesheets.contains(theme) && (theme == "dark" || theme == "light"))
        return;
    embeddedStylesheets[theme] = ApplyPaletteToStyleSheet(PaletteFromTemplate(themeJson));
}

void NodeWidget::onStyleUpdated()
{
    changeStyle(true);
}

void NodeWidget::changeStyle(bool resize)
{
    const bool showPorts = Keys::PortsShow.read();
    const bool splitPorts = Keys::MultirowPorts.read();
    const bool splitAdaptive = Keys::MultirowAdaptive.read();
    const bool showPrepost = Keys::PrepostShow.read();
    const QString theme = ::Keys::NodeEditorTheme.read();

    // For "custom" the same name can stand for a new sheet, so an unchanged name is no reason to
    // skip the check.
    if (theme != _previous_theme || theme == "custom") {
        _previous_theme = theme;
        const QString sheet = embeddedStylesheets[theme];
        // Setting a sheet polishes the children again, so an equal one is left alone.
        if (sheet != styleSheet())
            setStyleSheet(sheet);
    }

    const bool layoutChanged
        = splitPorts != _style_split_ports || splitAdaptive != _style_split_adaptive;
    const bool showPortsChanged = showPorts != _style_show_ports;
    const bool showPrepostChanged = showPrepost != _style_show_prepost;
    // The cache has to be up to date before the rebuilds below, since updatePortsSection and
    // modifyPort read the arrangement from it.
    _style_show_ports = showPorts;
    _style_split_ports = splitPorts;
    _style_split_adaptive = splitAdaptive;
    _style_show_prepost = showPrepost;

    bool rebuilt = false;
    // A row's place in the grid is fixed when it is created, so a new arrangement needs a new
    // grid. While the ports are hidden, a change of arrangement is only remembered; the switch
    // that shows them again triggers the rebuild.
    if (!_ports_widgets.empty() && (showPortsChanged || (layoutChanged && _style_show_ports))) {
        cleanupPortSection();
        updatePortsSection();
        rebuilt = true;
    }
    const bool hasConditions = !_pre_widgets.empty() || !_post_widgets.empty();
    if (showPrepostChanged || (layoutChanged && _style_show_prepost && hasConditions)) {
        updateConditionSections();
        rebuilt = true;
    }

    _model_rendered = nullptr;
    // The icon takes the label's text colour, which is up to date only once the new sheet has been
    // applied to the label.
    _type_label->ensurePolished();
    if (!_model_icon_filename.isEmpty()) {
        _model_rendered = SharedSvgRenderer(
            _model_icon_filename, _type_label->palette().color(_type_label->foregroundRole()));
    }
    _comment_rendered = SharedSvgRenderer(":/resources/icons_svg/comment.svg",
        QColor(TreeNodeStyle::Global().param(BT::CommentColor)));
    _model_icon->update();
    _comment_icon->update();

    if (resize && rebuilt) {
        updateSize();
        emit changed();
    }
}

void NodeWidget::updateSize()
{
    if (_building)
        return;
    // Comes before adjustSize, which would otherwise measure the condition sections in their old
    // layout.
    updateConditionSectionsLayout();
    adjustSize();
}

// Recognises a double click from the time between two presses of the left button, with no other
// button held. With an interval of 400 ms and presses at 1000, 1200 and 1300, the second one asks
// for the configuration.
void NodeWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::LeftButton) {
        if (_subtree_autoremap && event->modifiers().testFlag(Qt::ControlModifier)) {
            emit openCorrespondingSubtree();
        } else {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (now - _prev_click_time > QApplication::doubleClickInterval()) {
                _prev_click_time = now;
            } else {
                // Reset to 0, so the third press in that example starts a new count instead of
                // asking again.
                _prev_click_time = 0;
                if (model().name != "Root")
                    requestConfigAt(event->position().toPoint());
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void NodeWidget::requestConfigAt(const QPoint& pos)
{
    // Finds the condition meant by a click: the last row whose top lies above it, or the first row
    // when the click is higher than all. With tops at 5, 30 and 55, a click at 40 means the second
    // row. The answer is not the row number but the place of the row's attribute in `attributes`,
    // or -1 without rows or without a match.
    const auto conditionIndex
        = [pos](QWidget* section, const std::vector<ConditionWidgetsRow>& rows,
              const std::array<sapla::NodeAttribute, 4>& attributes) {
              // The labels' geometry is relative to the section, while `pos` is relative to this
              // widget.
              const QPoint local = section->mapFrom(section->parentWidget(), pos);
              size_t chosen = 0;
              for (size_t i = 0; i < rows.size(); ++i) {
                  if (rows[i].name->geometry().top() < local.y())
                      chosen = i;
              }
              if (rows.empty())
                  return -1;
              const QString attribute = rows[chosen].name->property("attribute").toString();
              for (size_t i = 0; i < attributes.size(); ++i) {
                  if (attribute == QString::fromUtf8(sapla::toStr(attributes[i])))
                      return static_cast<int>(i);
              }
              return -1;
          };
    // A hidden section may keep an old geometry, so its visibility is tested as well.
    // isVisibleTo(this) asks about the section alone and holds even while the node itself is not
    // on screen.
    if (_pre_section->isVisibleTo(this) && _pre_section->geometry().contains(pos)) {
        emit configRequested(ClickedArea::kPreConditions,
            conditionIndex(_pre_section, _pre_widgets, sapla::PreConditions));
    } else if (_post_section->isVisibleTo(this) && _post_section->geometry().contains(pos)) {
        emit configRequested(ClickedArea::kPostConditions,
            conditionIndex(_post_section, _post_widgets, sapla::PostConditions));
    } else if (isSubTree() && _ports_section->isVisibleTo(this)
        && _ports_section->geometry().contains(pos)) {
        emit configRequested(ClickedArea::kPortRemaps, -1);
    } else {
        emit configRequested(ClickedArea::kNone, -1);
    }
}

// Reports no preferred width of its own; only the height comes from the layout. minimumSizeHint
// does the same, so that the two agree.
QSize NodeWidget::sizeHint() const
{
    return { 0, QWidget::sizeHint().height() };
}

QSize NodeWidget::minimumSizeHint() const
{
    return { 0, QWidget::minimumSizeHint().height() };
}

} // namespace QtNodes
