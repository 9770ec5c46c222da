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
        verdict = ContainsAll(name, _filter_in) && !ContainsAny(name, _filter_out) ? kShown
                                                                                   : kHidden;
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
    _table_model = new TransitionsModel(nullptr, this);
    _proxy = new TransitionsFilterModel(_table_model, this);
    ui->tableView->setModel(_proxy);
    updateTableModel();
    connectControls();
    readSettings();
}

TransitionsWidget::~TransitionsWidget()
{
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
    connect(ui->checkBoxPrevious, &QCheckBox::toggled, this,
        [this](bool checked) {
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

void TransitionsWidget::updateTableModel()
{
    QHeaderView* header = ui->tableView->horizontalHeader();
    const QFontMetrics metrics(ui->tableView->font());
    const QRect running = metrics.boundingRect(QStringLiteral("RUNNING"));
    if (_table_model->rowCount() > 0) {
        // Measured once from fixed texts: per-row sizing is too slow for large logs.
        QHeaderView* rows = ui->tableView->verticalHeader();
        rows->setSectionResizeMode(QHeaderView::Fixed);
        rows->setDefaultSectionSize(running.height() + 6);
        const QString lastTime
            = _table_model->index(_table_model->rowCount() - 1, 0).data().toString();
        const int timeWidth = std::max(60, metrics.boundingRect(lastTime).width() + 10);
        const int statusWidth = std::max(60, running.width() + 10);
        for (int column : { 0, 2, 3 })
            header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(0, timeWidth);
        header->resizeSection(2, statusWidth);
        header->resizeSection(3, statusWidth);
    } else {
        for (int column : { 0, 2, 3 })
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    header->setSectionResizeMode(1, QHeaderView::Stretch);

    _table_model->setShowFullname(ui->checkBoxFullname->isChecked());
    _proxy->setFilter(ui->lineEditFilter->text());
    _proxy->setHideIdleStatus(ui->checkBoxIdle->isChecked());
    ui->tableView->setColumnHidden(2, ui->checkBoxPrevious->isChecked());
    updateGeometry(); // the columns decide the widths asked for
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
    int columns = 0;
    for (int column : { 0, 2, 3 }) {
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
