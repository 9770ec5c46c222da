#include "transitions_widget.h"

#include "filter_widget.h"
#include "ui_transitions_widget.h"
#include "utils/transitions_model.h"

#include <QDebug>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kNarrowWidth = 300;
constexpr int kNameChars = 24; // room for a node name at the wanted width
constexpr int kShortNameChars = 16; // and at the least width
constexpr qint64 kSlowFilterMs = 100;

// Whole milliseconds of a span, in seconds, as the spin boxes show it.
double SpinSeconds(Microseconds span)
{
    return static_cast<double>(span.count() / 1000) / 1000.0;
}

Microseconds FromSpinSeconds(double seconds)
{
    return Microseconds(std::llround(seconds * 1'000'000.0));
}

// The texts a status column shows.
const QStringList kStatusTexts = { QStringLiteral("RUNNING"), QStringLiteral("SUCCESS"),
    QStringLiteral("FAILURE"), QStringLiteral("SKIPPED"), QStringLiteral("IDLE") };

/// A header that elides its labels with "…" within what the style leaves for the text. The
/// toolkit elides to the section less its own margins, while a style sheet's padding is taken
/// off afterwards and clips the centred text at both ends.
class ElidingHeader : public QHeaderView
{
public:
    explicit ElidingHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
    }

    /** The text drawn for section `logical` at its present width. */
    QString shownText(int logical) const
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        initStyleOptionForIndex(&option, logical);
        return option.text;
    }

    /** The width at which the label of `logical` shows whole. */
    int labelWidth(int logical) const
    {
        return QHeaderView::sectionSizeFromContents(logical).width();
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logical) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logical);
        const QString& text = option->text;
        if (text.isEmpty())
            return;
        // What the style adds around the text (margins, padding, border) for this label.
        const QFontMetrics metrics = option->fontMetrics;
        const int extra = labelWidth(logical) - metrics.horizontalAdvance(text);
        const int room = sectionSize(logical) - std::max(0, extra);
        if (metrics.horizontalAdvance(text) > room)
            option->text = metrics.elidedText(text, Qt::ElideRight, std::max(0, room));
    }
};

bool ContainsAll(const QString& name, const QStringList& terms)
{
    return std::all_of(terms.begin(), terms.end(),
        [&](const QString& term) { return name.contains(term, Qt::CaseInsensitive); });
}

bool ContainsAny(const QString& name, const QStringList& terms)
{
    return std::any_of(terms.begin(), terms.end(),
        [&](const QString& term) { return name.contains(term, Qt::CaseInsensitive); });
}

} // namespace

// ---- TransitionsFilterModel ----

TransitionsFilterModel::TransitionsFilterModel(TransitionsModel* model, QObject* parent)
    : QSortFilterProxyModel(parent)
    , _model(model)
{
    setSourceModel(model);
    setFilterKeyColumn(1);
    // A filter pass rebuilds the row mapping in one go (invalidate) rather than row by row:
    // removing scattered rows one range at a time is quadratic over a large log.
    setDynamicSortFilter(false);
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>&) {
            // New names (full or short) may match the filter differently.
            if (topLeft.column() <= 1 && bottomRight.column() >= 1)
                refilter();
        });
}

void TransitionsFilterModel::refilter()
{
    _verdicts.clear();
    invalidate();
}

void TransitionsFilterModel::setHideIdleStatus(bool hide)
{
    if (hide == _hide_idle)
        return;
    _hide_idle = hide;
    refilter();
}

void TransitionsFilterModel::setTimeRange(bool enabled, Microseconds start, Microseconds duration)
{
    const bool changed = _model->setTimeRange(start, duration);
    const bool refilter = _time_filter != enabled || (enabled && changed);
    _time_filter = enabled;
    if (refilter)
        this->refilter();
}

void TransitionsFilterModel::setFilter(QString text)
{
    QElapsedTimer timer;
    timer.start();
    if (text == _filter)
        return;
    _filter = std::move(text);
    _filter_in.clear();
    _filter_out.clear();
    GetInOutFilters(_filter, _filter_in, _filter_out);
    refilter();
    if (const qint64 ms = timer.elapsed(); ms > kSlowFilterMs)
        qInfo().noquote() << "Transition filter took: " << ms << "ms";
}

bool TransitionsFilterModel::nameAccepted(std::uint16_t uid) const
{
    if (_filter_in.isEmpty() && _filter_out.isEmpty())
        return true;
    if (_verdicts.empty())
        _verdicts.assign(0x10000, kUnknown);
    Verdict& verdict = _verdicts[uid];
    if (verdict == kUnknown) {
        // Names are fixed per uid while the model lives; only the full-name switch changes
        // them, and that filters again from scratch.
        const auto& names = _model->shownNames();
        const auto found = names.find(uid);
        static const QString kNoName;
        const QString& name = found == names.end() ? kNoName : found->second;
        verdict
            = ContainsAll(name, _filter_in) && !ContainsAny(name, _filter_out) ? kShown : kHidden;
    }
    return verdict == kShown;
}

bool TransitionsFilterModel::filterAcceptsRow(int source_row, const QModelIndex&) const
{
    if (source_row < 0 || source_row >= _model->transitionCount())
        return false;
    const TransitionsModel::TransitionRow& row = _model->transitionRow(source_row);
    if (_hide_idle && row.status == BT::IDLE)
        return false;
    if (_time_filter) {
        const auto [first, end] = _model->cutRange();
        if (source_row < first || source_row >= end)
            return false;
    }
    return nameAccepted(row.uid);
}

// ---- TransitionsWidget ----

TransitionsWidget::TransitionsWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TransitionsWidget>())
{
    ui->setupUi(this);
    installHeader();
    _table_model = new TransitionsModel(nullptr, this);
    _proxy = new TransitionsFilterModel(_table_model, this);
    ui->tableView->setModel(_proxy);
    updateTableModel();
    connectControls();
    readSettings();
}

TransitionsWidget::~TransitionsWidget()
{
    // The filter line finishes its edit when it loses the focus as it is destroyed, after the
    // form is gone: it must not reach applyFilter() then.
    ui->lineEditFilter->disconnect(this);
    Keys::TransitionsHideIdle.write(ui->checkBoxIdle->isChecked());
    Keys::TransitionsHidePrevious.write(ui->checkBoxPrevious->isChecked());
    Keys::TransitionsShowFullname.write(ui->checkBoxFullname->isChecked());
    Keys::TransitionsFocusNode.write(ui->checkBoxFocusNode->isChecked());
    Keys::TransitionsOptionsOpen.write(ui->toolButtonOptions->isChecked());
    Keys::TransitionsRangeOpen.write(ui->toolButtonRange->isChecked());
}

void TransitionsWidget::connectControls()
{
    connect(ui->lineEditFilter, &QLineEdit::editingFinished, this, &TransitionsWidget::applyFilter);
    // The clear button empties the line without finishing the edit: apply at once.
    connect(ui->lineEditFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            applyFilter();
    });
    connect(ui->buttonFilterOptions, &QPushButton::clicked, this,
        &TransitionsWidget::openFilterOptions);
    connect(
        ui->tableView, &QTableView::doubleClicked, this, &TransitionsWidget::onRowDoubleClicked);

    connect(ui->checkBoxIdle, &QCheckBox::toggled, this, [this](bool checked) {
        _proxy->setHideIdleStatus(checked);
        ui->tableView->scrollTo(ui->tableView->currentIndex());
    });
    connect(ui->checkBoxPrevious, &QCheckBox::toggled, this, [this](bool checked) {
        ui->tableView->setColumnHidden(2, checked);
        updateGeometry();
    });
    connect(ui->checkBoxFullname, &QCheckBox::toggled, this,
        [this](bool checked) { _table_model->setShowFullname(checked); });
    connect(ui->toolButtonOptions, &QToolButton::toggled, this,
        [this](bool open) { setSection(ui->toolButtonOptions, ui->frameOptions, open); });
    connect(ui->toolButtonRange, &QToolButton::toggled, this,
        [this](bool open) { setSection(ui->toolButtonRange, ui->frameRange, open); });

    connect(ui->buttonApplyRange, &QPushButton::clicked, this, &TransitionsWidget::onRangeApplied);
    connect(ui->buttonRemoveRange, &QPushButton::clicked, this, &TransitionsWidget::onRangeReset);
    connect(ui->buttonGetStart, &QPushButton::clicked, this,
        [this] { ui->spinStart->setValue(SpinSeconds(_current_time - _start_time_total)); });
    connect(ui->buttonGetEnd, &QPushButton::clicked, this,
        [this] { ui->spinEnd->setValue(SpinSeconds(_current_time - _start_time_total)); });
}

void TransitionsWidget::readSettings()
{
    ui->checkBoxIdle->setChecked(Keys::TransitionsHideIdle.read());
    ui->checkBoxPrevious->setChecked(Keys::TransitionsHidePrevious.read());
    ui->checkBoxFullname->setChecked(Keys::TransitionsShowFullname.read());
    ui->checkBoxFocusNode->setChecked(Keys::TransitionsFocusNode.read());
    ui->toolButtonOptions->setChecked(Keys::TransitionsOptionsOpen.read());
    ui->toolButtonRange->setChecked(Keys::TransitionsRangeOpen.read());
    // An unchanged (false) value emits no toggle: close those sections here.
    setSection(ui->toolButtonOptions, ui->frameOptions, ui->toolButtonOptions->isChecked());
    setSection(ui->toolButtonRange, ui->frameRange, ui->toolButtonRange->isChecked());
}

void TransitionsWidget::setSection(QToolButton* button, QWidget* frame, bool open)
{
    // The live log keeps the range section hidden whatever its button says.
    frame->setVisible(open && (frame != ui->frameRange || _interactive));
    button->setIcon(QIcon(QStringLiteral(":/resources/icons_svg/caret-%1.svg")
                              .arg(open ? QStringLiteral("bottom") : QStringLiteral("right"))));
}

void TransitionsWidget::installHeader()
{
    QHeaderView* formHeader = ui->tableView->horizontalHeader();
    auto* header = new ElidingHeader(ui->tableView);
    header->setMinimumSectionSize(formHeader->minimumSectionSize());
    header->setDefaultSectionSize(formHeader->defaultSectionSize());
    header->setHighlightSections(formHeader->highlightSections());
    header->setSectionsClickable(formHeader->sectionsClickable());
    header->setStretchLastSection(formHeader->stretchLastSection());
    ui->tableView->setHorizontalHeader(header);
}

QString TransitionsWidget::headerText(int column) const
{
    return static_cast<const ElidingHeader*>(ui->tableView->horizontalHeader())->shownText(column);
}

int TransitionsWidget::cellWidth(const QString& text) const
{
    // The item view draws a cell's text inside the focus frame's margin plus one on each side,
    // and the grid line takes one more.
    const QTableView* table = ui->tableView;
    const int margin
        = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    return table->fontMetrics().horizontalAdvance(text) + 2 * margin + (table->showGrid() ? 1 : 0);
}

int TransitionsWidget::columnWidth(int column, const QStringList& texts) const
{
    const auto* header = static_cast<const ElidingHeader*>(ui->tableView->horizontalHeader());
    int width = std::max(header->minimumSectionSize(), header->labelWidth(column));
    for (const QString& text : texts)
        width = std::max(width, cellWidth(text));
    return width;
}

void TransitionsWidget::updateTableModel()
{
    QHeaderView* header = ui->tableView->horizontalHeader();
    // The font the table draws with once the style sheet has polished it.
    ui->tableView->ensurePolished();
    // Every status reads whole, whatever the rows bring; measured once from fixed texts, as
    // per-row sizing is too slow for large logs.
    const int statusWidth = columnWidth(2, kStatusTexts);
    for (int column : { 2, 3 })
        header->setSectionResizeMode(column, QHeaderView::Fixed);
    header->resizeSection(2, statusWidth);
    header->resizeSection(3, std::max(statusWidth, columnWidth(3, kStatusTexts)));
    if (_table_model->rowCount() > 0) {
        fixRowHeight();
        const QString lastTime
            = _table_model->index(_table_model->rowCount() - 1, 0).data().toString();
        header->setSectionResizeMode(0, QHeaderView::Fixed);
        header->resizeSection(0, columnWidth(0, { lastTime }));
    } else {
        // A live log's times grow as its rows come.
        header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    }
    header->setSectionResizeMode(1, QHeaderView::Stretch);

    applyControls();
    ui->tableView->setColumnHidden(2, ui->checkBoxPrevious->isChecked());
    updateGeometry(); // the columns decide the widths asked for
}

void TransitionsWidget::fixRowHeight()
{
    // Each change of the rows' height or mode walks every row of the view: only real ones.
    QHeaderView* rows = ui->tableView->verticalHeader();
    const int height
        = QFontMetrics(ui->tableView->font()).boundingRect(QStringLiteral("RUNNING")).height() + 6;
    if (rows->count() == 0 || rows->sectionResizeMode(0) != QHeaderView::Fixed)
        rows->setSectionResizeMode(QHeaderView::Fixed);
    if (rows->defaultSectionSize() != height)
        rows->setDefaultSectionSize(height);
}

void TransitionsWidget::applyControls()
{
    // An unchanged name setting announces nothing: that would filter every row again.
    if (_table_model->showFullname() != ui->checkBoxFullname->isChecked())
        _table_model->setShowFullname(ui->checkBoxFullname->isChecked());
    _proxy->setFilter(ui->lineEditFilter->text());
    _proxy->setHideIdleStatus(ui->checkBoxIdle->isChecked());
}

void TransitionsWidget::setModel(
    TransitionsModel* model, Microseconds startTime, Microseconds duration)
{
    if (!model)
        model = new TransitionsModel(nullptr, this);
    else if (!model->parent() && model->thread() == thread())
        model->setParent(this); // shown here, so it goes with the widget unless replaced
    // The old pair goes once control is back in the event loop: a view may still be painting.
    if (model != _table_model)
        _table_model->deleteLater();
    _proxy->deleteLater();
    QItemSelectionModel* oldSelection = ui->tableView->selectionModel();

    _start_time_total = startTime;
    _duration_total = duration;
    _table_model = model;
    _proxy = new TransitionsFilterModel(model, this);
    // The new pair gets the controls and the rows their height before the view sees them, so
    // that a large log is mapped and laid out once rather than again for each setting.
    ui->tableView->ensurePolished();
    applyControls();
    if (model->rowCount() > 0)
        fixRowHeight();
    ui->tableView->setModel(_proxy);
    if (oldSelection)
        oldSelection->deleteLater();

    updateTableModel();
    setSpinRanges();
    ui->spinStart->setValue(0.0);
    ui->spinEnd->setValue(totalSeconds());
}

double TransitionsWidget::totalSeconds() const
{
    return SpinSeconds(_duration_total);
}

void TransitionsWidget::setSpinRanges()
{
    ui->spinStart->setRange(0.0, totalSeconds());
    ui->spinEnd->setRange(0.0, totalSeconds());
}

void TransitionsWidget::setTimeRange(Microseconds start, Microseconds duration)
{
    _start_time = start;
    _duration = duration;
    ui->spinStart->setValue(SpinSeconds(start - _start_time_total));
    ui->spinEnd->setValue(SpinSeconds(start + duration - _start_time_total));
    // A window equal to the whole log turns the time filter off.
    const bool enabled = start != _start_time_total || duration != _duration_total;
    _proxy->setTimeRange(enabled, start, duration);
}

void TransitionsWidget::onRangeApplied()
{
    const Microseconds a = FromSpinSeconds(ui->spinStart->value());
    const Microseconds b = FromSpinSeconds(ui->spinEnd->value());
    const Microseconds s = std::min(a, b);
    const Microseconds e = std::max(a, b);
    emit timeRangeChangeRequested(_start_time_total + s, e - s);
}

void TransitionsWidget::onRangeReset()
{
    setSpinRanges();
    ui->spinStart->setValue(0.0);
    ui->spinEnd->setValue(totalSeconds());
    onRangeApplied();
}

void TransitionsWidget::onPositionUpdated(Microseconds position, int transitionRow)
{
    _current_time = position;
    const QModelIndex shown = _proxy->mapFromSource(_table_model->index(transitionRow, 0));
    if (!shown.isValid())
        return;
    ui->tableView->selectionModel()->setCurrentIndex(
        shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui->tableView->scrollTo(shown, QAbstractItemView::EnsureVisible);
}

void TransitionsWidget::onRowDoubleClicked(const QModelIndex& index)
{
    const QModelIndex source = _proxy->mapToSource(index);
    if (!source.isValid())
        return;
    std::optional<uint16_t> uid;
    if (ui->checkBoxFocusNode->isChecked())
        uid = _table_model->uid(source);
    emit seekRequested(_table_model->timestamp(source), uid);
}

bool TransitionsWidget::skipIdle() const
{
    return ui->checkBoxIdle->isChecked();
}

void TransitionsWidget::setInteractiveMode(bool interactive)
{
    _interactive = interactive;
    ui->toolButtonRange->setVisible(interactive);
    // A closed section stays closed when the tools come back.
    ui->frameRange->setVisible(interactive && ui->toolButtonRange->isChecked());
    ui->checkBoxFocusNode->setVisible(interactive);
}

void TransitionsWidget::scrollToBottom()
{
    ui->tableView->scrollToBottom();
}

void TransitionsWidget::clear()
{
    {
        const QSignalBlocker blocker(ui->lineEditFilter);
        ui->lineEditFilter->clear();
    }
    _table_model->clear();
}

void TransitionsWidget::applyFilter()
{
    _proxy->setFilter(ui->lineEditFilter->text());
}

void TransitionsWidget::openFilterOptions()
{
    QDialog popup(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popup.setStyleSheet(QStringLiteral("QDialog { border: 1px solid black; }"));
    popup.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&popup);
    auto* editor = new FilterOptionsWidget(&popup);
    layout->addWidget(editor);
    editor->setCurrentFilter(ui->lineEditFilter->text());
    connect(editor, &FilterOptionsWidget::accepted, &popup, &QDialog::accept);
    connect(editor, &FilterOptionsWidget::rejected, &popup, &QDialog::reject);

    QLineEdit* line = ui->lineEditFilter;
    const QPoint topLeft = line->mapToGlobal(line->rect().bottomLeft());
    popup.setGeometry(topLeft.x(), topLeft.y(), line->width(), popup.sizeHint().height());
    if (popup.exec() != QDialog::Accepted)
        return;
    ui->lineEditFilter->setText(editor->getCurrentFilter());
    applyFilter();
}

int TransitionsWidget::readableWidth(int nameChars) const
{
    const QTableView* table = ui->tableView;
    const QHeaderView* header = table->horizontalHeader();
    // The time column as a log of minutes needs it, loaded or not, so that the pane's width
    // is the same before the first log and after it.
    int columns = table->isColumnHidden(0)
        ? 0
        : std::max(header->sectionSize(0), columnWidth(0, { QStringLiteral("00:00.000") }));
    for (int column : { 2, 3 }) {
        if (!table->isColumnHidden(column))
            columns += std::max(header->sectionSize(column), header->sectionSizeHint(column));
    }
    const int name = table->fontMetrics().averageCharWidth() * nameChars;
    const int scrollBar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    const QMargins margins = layout()->contentsMargins();
    return columns + name + scrollBar + 2 * table->frameWidth() + margins.left() + margins.right();
}

QSize TransitionsWidget::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return { std::max(hint.width(), readableWidth(kNameChars)), hint.height() };
}

QSize TransitionsWidget::minimumSizeHint() const
{
    // The table's own hint knows nothing of its columns: a side panel that followed it
    // squeezed the names to a few letters and cut the statuses.
    const QSize hint = QWidget::minimumSizeHint();
    return { std::max(hint.width(), readableWidth(kShortNameChars)), hint.height() };
}

void TransitionsWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ui->layoutRange->setDirection(
        width() <= kNarrowWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}
