// Condition rows, the subtree section and the saved state of the node widget.
#include "canvas/node_widget.h"

#include "canvas/port_edit.h"
#include "data_controller.h"
#include "stylesheet.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QHash>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace QtNodes {

namespace {

// Fills a node widget's condition rows and subtree controls from its node, converts the node to
// and from JSON, and works out node sizes on reusable widgets that are kept per model. The node
// instance is the shared state: the update functions copy its texts into child widgets, and the
// autoremap handler writes back to it. Condition rows must be filled before they are laid out,
// because the layout step measures the labels and decides which rows to split. Measuring runs the
// same update steps on a private copy of the node and caches the result under a key built from the
// node's texts.
QString ToQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// Used both when a row is created and when it is reused, so a recycled label has the same markup
// as a new one.
QString ConditionLabelText(const QString& name)
{
    return NodeWidget::tr("<b>") + name + NodeWidget::tr(": </b>");
}

// Holds a pointer into one of the row vectors, so it is valid only while neither vector grows or
// shrinks. It lives within a single layout pass.
struct conditionLayoutRow
{
    NodeWidget::ConditionWidgetsRow* row = nullptr;
    int valueWidth = 0;
    int labelWidth = 0;
};

// Takes the widest name label of a section so that its values can start in one column; a section
// without rows gives 0.
int LabelWidth(const std::vector<NodeWidget::ConditionWidgetsRow>& rows)
{
    int width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.name->sizeHint().width());
    return width;
}

void PlaceRows(QWidget* section, QGridLayout* layout,
    std::vector<NodeWidget::ConditionWidgetsRow>& rows, bool visible)
{
    // The labels stay alive; only the layout items go.
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    // A split row takes two grid rows, with name and value each spanning both columns. For a split
    // row followed by a plain one, the split name goes to row 0, its value to row 1, and the plain
    // pair to row 2.
    int r = 0;
    for (auto& row : rows) {
        if (row.splitted) {
            layout->addWidget(row.name, r, 0, 1, 2);
            layout->addWidget(row.value, r + 1, 0, 1, 2);
            r += 2;
        } else {
            layout->addWidget(row.name, r, 0);
            layout->addWidget(row.value, r, 1);
            r += 1;
        }
    }
    section->setVisible(visible && !rows.empty());
    // isHidden() tells whether this section itself was hidden, so the resize also happens while
    // the window around it is not on screen yet.
    if (!section->isHidden()) {
        layout->update();
        section->adjustSize();
    }
}

} // namespace

// The labels belong to their Qt parent and the row only points at them. Dropping a row therefore
// frees nothing: whoever removes one must delete both labels first.
NodeWidget::ConditionWidgetsRow::ConditionWidgetsRow(QString name, QString code, QWidget* parent)
    : name(new QLabel(ConditionLabelText(name), parent))
    , value(new QLabel(code, parent))
{
    this->name->setObjectName("embeddedConditionsLabel");
    this->name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // Keeps the bare attribute name, without the bold markup, and has to be renewed whenever the
    // label is reused for another attribute.
    this->name->setProperty("attribute", name);
    // Scripts come from the file: never rich text.
    value->setTextFormat(Qt::PlainText);
    value->setObjectName("embeddedConditionsField");
    value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    KeepUnderscoresVisible(this->name);
    KeepUnderscoresVisible(value);
}

void NodeWidget::updateConditionSections()
{
    updateConditionRows(_pre_widgets, sapla::PreConditions);
    updateConditionRows(_post_widgets, sapla::PostConditions);
}

// Matches the rows to the non-empty attributes by position, in the order of the array, and reuses
// existing labels. Row 0 may thus show a different attribute after an update. Going from three
// conditions to one deletes the last two rows and rewrites the first.
void NodeWidget::updateConditionRows(
    std::vector<ConditionWidgetsRow>& rows, const std::array<sapla::NodeAttribute, 4>& attributes)
{
    std::vector<std::pair<QString, QString>> items;
    for (sapla::NodeAttribute attribute : attributes) {
        const auto found = _instance->attributes.find(attribute);
        if (found != _instance->attributes.end() && !found->second.empty())
            items.emplace_back(
                QString::fromUtf8(sapla::toStr(attribute)), ToQString(found->second));
    }
    while (rows.size() > items.size()) {
        // Deleting a label also takes it out of its parent and layout, so no grid item is left
        // pointing at it.
        delete rows.back().name;
        delete rows.back().value;
        rows.pop_back();
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [key, code] = items[i];
        if (i < rows.size()) {
            rows[i].name->setText(ConditionLabelText(key));
            rows[i].name->setProperty("attribute", key);
            rows[i].value->setText(code);
        } else {
            rows.emplace_back(key, code, this);
        }
    }
}

// Chooses between one line and two for each condition. With splitting off, all rows stay on one
// line even if the adaptive setting is on; with splitting on but not adaptive, all are split; with
// both on, only rows too wide for the node are.
void NodeWidget::updateConditionSectionsLayout()
{
    if (_style_split_ports && _style_split_adaptive) {
        const int preLabelWidth = LabelWidth(_pre_widgets);
        const int postLabelWidth = LabelWidth(_post_widgets);
        std::vector<conditionLayoutRow> measured;
        const auto measure = [&measured](std::vector<ConditionWidgetsRow>& rows, int labelWidth) {
            for (auto& row : rows) {
                row.splitted = false;
                row.name->setFixedWidth(labelWidth);
                measured.push_back({ &row, row.value->sizeHint().width(), labelWidth });
            }
        };
        measure(_pre_widgets, preLabelWidth);
        measure(_post_widgets, postLabelWidth);
        // Widest first, so the loop below can stop at the first row that fits: later rows are no
        // wider and the available width never shrinks.
        std::sort(measured.begin(), measured.end(), [](const auto& a, const auto& b) {
            return a.valueWidth + a.labelWidth > b.valueWidth + b.labelWidth;
        });

        // The other sections alone decide how wide the node is.
        _pre_section->hide();
        _post_section->hide();
        // The width is read right after this call, so the node must first shrink to what the
        // remaining sections need. PlaceRows() shows the condition sections again afterwards.
        adjustSize();
        const QMargins gridMargins = _pre_layout->contentsMargins();
        const QMargins mainMargins = layout()->contentsMargins();
        int available = width() - gridMargins.left() - gridMargins.right() - mainMargins.left()
            - mainMargins.right();
        for (const conditionLayoutRow& entry : measured) {
            if (entry.valueWidth + entry.labelWidth + 6 <= available)
                break;
            entry.row->splitted = true;
            // A split row may itself widen the node, which gives later rows more room. With 100
            // available, a label of 40 and a value of 150 need 196 and are split, raising the
            // width to 150. A following 40 and 100 need 146, so that row stays on one line.
            available = std::max({ available, entry.labelWidth, entry.valueWidth });
        }
    } else {
        // Lifting both bounds is what "no fixed width" means; a fixed width of the maximum
        // size would make the label as wide as Qt allows.
        for (auto* rows : { &_pre_widgets, &_post_widgets }) {
            for (auto& row : *rows) {
                // An earlier adaptive pass may have left a fixed width on this label, so it has to
                // be lifted here.
                row.name->setMinimumWidth(0);
                row.name->setMaximumWidth(QWIDGETSIZE_MAX);
                row.splitted = _style_split_ports;
            }
        }
    }
    PlaceRows(_pre_section, _pre_layout, _pre_widgets, _style_show_prepost);
    PlaceRows(_post_section, _post_layout, _post_widgets, _style_show_prepost);
}

// The controls are created on the first call for a SubTree node and kept afterwards; later calls
// only refresh the check mark. The checkbox caption is therefore chosen once, from the format in
// force at creation.
void NodeWidget::updateSubtreeSection()
{
    _subtree_section->setVisible(isSubTree());
    if (!isSubTree())
        return;
    const int format = ::Keys::FormatGeneration.read();
    if (!_subtree_autoremap) {
        _subtree_autoremap = new QCheckBox("_autoremap", _subtree_section);
        _subtree_autoremap->setObjectName("embeddedAutoremapCheckbox");
        if (format == 3) {
            _subtree_autoremap->setText(model().hasOption(sapla::NodeModel::SubtreePlus)
                    ? "__autoremap"
                    : "__shared_blackboard");
        }
        connect(_subtree_autoremap, &QCheckBox::toggled, this, [this](bool checked) {
            _instance->attributes[sapla::sub_autoremap] = checked ? "true" : "false";
            emit changed();
            emit undoableChange();
        });

        _expand_button = new QPushButton("+", _subtree_section);
        _expand_button->setObjectName("embeddedExpandButton");
        _expand_button->setMaximumSize(25, 25);
        _expand_button->setCheckable(true);
        // The button shows "expanded" only when the graph model says so through expand().
        connect(_expand_button, &QPushButton::clicked, this, [this](bool checked) {
            // The click has already toggled the button, so it is reset before the request goes
            // out. Clicking "+" puts the button back to "+" and emits expandRequested(true); it
            // turns to "-" once expand(true) is called.
            _expand_button->setChecked(false);
            emit expandRequested(checked);
        });
        // Runs for clicks and for expand() alike, so the sign follows the checked state whichever
        // way it changed.
        connect(_expand_button, &QPushButton::toggled, this, [this](bool checked) {
            _expand_button->setText(checked ? "-" : "+");
            _subtree_section->adjustSize();
        });
        _subtree_layout->addWidget(_subtree_autoremap);
        _subtree_layout->addWidget(_expand_button);
        // Picks up a lock that was set before the checkbox existed; without the property the
        // checkbox is enabled.
        _subtree_autoremap->setEnabled(!property("locked").toBool());
    }
    const auto found = _instance->attributes.find(sapla::sub_autoremap);
    const QString text
        = found != _instance->attributes.end() ? ToQString(found->second).toLower() : QString();
    // A missing attribute leaves the box unchecked, and case does not matter. If the state flips,
    // the toggled handler runs here too: a stored "1" on an unchecked box is rewritten as "true"
    // and the change signals are emitted.
    _subtree_autoremap->setChecked(text == "true" || text == "1");
}

void NodeWidget::expand(bool expanded)
{
    // The button is missing until a SubTree section has been built. setChecked() emits toggled but
    // not clicked, so no expand request results.
    if (_expand_button)
        _expand_button->setChecked(expanded);
}

QJsonObject NodeWidget::saveState()
{
    return StateOf(*_instance);
}

// Attributes become top-level keys beside "_name" and "_ports", and those without a text name are
// left out. Ports follow the model's list: a missing value is saved as an empty string, and values
// beyond the list are dropped. Without a model, "_ports" is an empty object.
QJsonObject NodeWidget::StateOf(const sapla::NodeInstance& instance)
{
    QJsonObject state;
    state["_name"] = ToQString(instance.instance_name);
    for (const auto& [attribute, text] : instance.attributes) {
        if (const char* key = sapla::toStr(attribute))
            state[QString::fromUtf8(key)] = ToQString(text);
    }
    QJsonObject ports;
    if (instance.model) {
        const auto& modelPorts = instance.model->ports;
        for (size_t i = 0; i < modelPorts.size(); ++i) {
            const std::string value
                = i < instance.port_values.size() ? instance.port_values[i] : std::string();
            ports[ToQString(modelPorts[i].name)] = ToQString(value);
        }
    }
    state["_ports"] = ports;
    return state;
}

void NodeWidget::loadState(const QJsonObject& state)
{
    WriteState(*_instance, state);
    rebuildFromInstance();
}

// Replaces the name, ports and attributes rather than merging them. A port absent from the state
// becomes empty, and values are matched by port name, so a state survives reordered ports.
void NodeWidget::WriteState(sapla::NodeInstance& instance, const QJsonObject& state)
{
    instance.instance_name = state.value("_name").toString().toStdString();
    const QJsonObject ports = state.value("_ports").toObject();
    static const std::vector<sapla::PortModel> noPorts;
    const auto& modelPorts = instance.model ? instance.model->ports : noPorts;
    instance.port_values.resize(modelPorts.size());
    for (size_t i = 0; i < modelPorts.size(); ++i)
        instance.port_values[i]
            = ports.value(ToQString(modelPorts[i].name)).toString().toStdString();
    instance.attributes.clear();
    for (sapla::NodeAttribute attribute : sapla::AllNodeAttributes()) {
        const QString key = QString::fromUtf8(sapla::toStr(attribute));
        // Tells an absent attribute from an empty one: the first stays erased, the second is
        // stored as an empty string.
        if (state.contains(key))
            instance.attributes[attribute] = state.value(key).toString().toStdString();
    }
}

int NodeWidget::HighlightCount(const sapla::NodeInstance& instance, const QString& text)
{
    if (!instance.model)
        return 0;
    const auto& ports = instance.model->ports;
    // The value list may be shorter or longer than the model's port list, so only positions
    // present in both are compared.
    const size_t n = std::min(instance.port_values.size(), ports.size());
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        const QString value = ToQString(instance.port_values[i]);
        count += PortEdit::Highlights(value, ToQString(ports[i].name), text) ? 1 : 0;
    }
    return count;
}

NodeWidgetStyle NodeWidgetStyle::Current()
{
    const QSettings settings;
    NodeWidgetStyle style;
    style.theme = ::Keys::NodeEditorTheme.read(settings);
    style.showPorts = Keys::PortsShow.read(settings);
    style.splitPorts = Keys::MultirowPorts.read(settings);
    style.splitAdaptive = Keys::MultirowAdaptive.read(settings);
    style.showPrepost = Keys::PrepostShow.read(settings);
    style.format = ::Keys::FormatGeneration.read(settings);
    // Makes two styles differ when another sheet is registered under the same theme name, which in
    // turn discards sizes measured with the old sheet.
    style.sheet = qHash(NodeWidget::embeddedStylesheets.value(style.theme));
    return style;
}

QSize NodeWidget::measure(
    const sapla::NodeInstance& instance, const QString& decoration, bool expanded)
{
    // The same steps as the constructor's, on a widget whose rows already exist.
    *_instance = instance;
    // The copied children are released at once, so a measuring widget does not keep hold of a
    // subtree.
    _instance->children.clear();
    _decoration_icon_filename = decoration;
    _building = true;
    updateHeaderSection();
    updateConditionSections();
    updatePortsSection();
    updateSubtreeSection();
    // A built widget has no size hints kept from another node's texts. A child shown or
    // hidden inside a window never shown tells no layout: every kept hint goes.
    for (QWidget* child : findChildren<QWidget*>())
        child->updateGeometry();
    for (QLayout* layout : findChildren<QLayout*>())
        layout->invalidate();
    _building = false;
    updateSize();
    expand(expanded);
    return size();
}

namespace {

// What a node widget's size depends on, beyond its model and style, except the name label.
QString SizeKey(
    const sapla::NodeInstance& instance, const QString& decoration, bool expanded, QSize nameHint)
{
    // A node with an 80 by 16 name hint, collapsed, without comment or decoration and with one
    // port value "a" gives "80x16c-", a separator and "a".
    QString key;
    key.reserve(64);
    key += QString::number(nameHint.width()) + 'x' + QString::number(nameHint.height());
    key += expanded ? QLatin1Char('E') : QLatin1Char('c');
    // Only the presence of a comment counts, so editing its text does not cause a new measurement.
    key += instance.attributes.count(sapla::comment) ? QLatin1Char('C') : QLatin1Char('-');
    key += decoration;
    for (const std::string& value : instance.port_values) {
        // The separator keeps the values "a", "bc" apart from "ab", "c"; attributes use a
        // different one, so they cannot be taken for ports.
        key += QChar(0x1f);
        key += ToQString(value);
    }
    for (const auto& [attribute, text] : instance.attributes) {
        if (attribute == sapla::comment || attribute == sapla::sub_fullpath)
            continue;
        key += QChar(0x1e);
        key += QString::number(int(attribute)) + ':' + ToQString(text);
    }
    return key;
}

} // namespace

struct NodeWidgetMeasures::Measurer
{
    std::unique_ptr<NodeWidget> widget;
    QHash<QString, QSize> sizes;
};

// Constructor and destructor are defined here because the map's unique_ptr needs the complete
// Measurer type to destroy it.
NodeWidgetMeasures::NodeWidgetMeasures() = default;
NodeWidgetMeasures::~NodeWidgetMeasures() = default;

QSize NodeWidgetMeasures::sizeFor(const sapla::NodeInstance& instance, const QString& decoration,
    bool expanded, const NodeWidgetStyle& style)
{
    constexpr std::size_t MaxModels = 512;
    constexpr qsizetype MaxSizes = 4096;
    // The cached sizes hold for one style only, so a new style drops all measurers. Reaching the
    // model limit does the same, even if the requested model is already present.
    if (!_known || !(style == _style) || _measurers.size() >= MaxModels) {
        _measurers.clear();
        _style = style;
        _known = true;
    }
    std::unique_ptr<Measurer>& slot = _measurers[instance.model.get()];
    if (!slot) {
        slot = std::make_unique<Measurer>();
        // The widget gets its own copy of the node, which measure() overwrites for each later node
        // of the same model.
        slot->widget
            = std::make_unique<NodeWidget>(std::make_shared<sapla::NodeInstance>(instance));
        slot->widget->_measuring = true;
        slot->widget->setAttribute(Qt::WA_TranslucentBackground);
    }
    Measurer& m = *slot;
    NodeWidget& widget = *m.widget;

    // The name label is the one text of a node that nearly always differs from its
    // neighbours': its size hint, not its text, goes into the key.
    QSize nameHint(-1, -1);
    const QString name = ToQString(instance.instance_name);
    if (name != ToQString(widget.model().name)) {
        if (widget._name_label->text() != name)
            widget._name_label->setText(name);
        nameHint = widget._name_label->sizeHint();
    }
    const QString key = SizeKey(instance, decoration, expanded, nameHint);
    if (const auto hit = m.sizes.constFind(key); hit != m.sizes.constEnd())
        return hit.value();
    const QSize size = widget.measure(instance, decoration, expanded);
    // Emptied before the insertion, so the cache never holds more than MaxSizes entries.
    if (m.sizes.size() >= MaxSizes)
        m.sizes.clear();
    m.sizes.insert(key, size);
    return size;
}

void NodeWidget::onInstanceUpdated()
{
    rebuildFromInstance();
}

void NodeWidget::rebuildFromInstance()
{
    updateHeaderSection();
    updateConditionSections();
    updatePortsSection();
    updateSubtreeSection();
    changeStyle(false);
    updateSize();
    // Sent last, so listeners find the sections and the size already in line with the instance.
    emit changed();
}

} // namespace QtNodes
