#include "query_builder_widget.h"

#include "queries_model.h"
#include "ui_query_builder_widget.h"

#include "data_prompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {

constexpr std::array<const char*, 5> kPalette { "#ef2929", "#8ae234", "#729fcf", "#ad7fa8",
    "#fcaf3e" };
// The next palette entry, for the whole run: clearing the panel does not restart the colours.
std::uint64_t g_colorCounter = 0;

constexpr int kColorColumn = 3;

QString ButtonStyle(const QString& color)
{
    // Without a border rule a flat button draws no panel, and the colour would never show.
    return QStringLiteral("QPushButton{background-color:%1; border: none}").arg(color);
}

} // namespace

QueryBuilderWidget::QueryBuilderWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::QueryBuilderWidget)
{
    qRegisterMetaType<sapla::LogQuery::Ptr>("sapla::LogQuery::Ptr");
    ui->setupUi(this);
    _model = new QueriesModel(this);
    ui->tableView->setModel(_model);
    updateTableView();
    initConnections();
}

QueryBuilderWidget::~QueryBuilderWidget()
{
    delete ui;
}

void QueryBuilderWidget::updateTableView()
{
    QHeaderView* header = ui->tableView->horizontalHeader();
    for (int column : { 0, 1, kColorColumn }) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, 20);
    }
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    // Each row takes the height of its contents, measured once when it is added (see
    // onQueryAdded): a header that resizes to contents measures every row at each change, which
    // made a load of a thousand queries quadratic.
    ui->tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void QueryBuilderWidget::initConnections()
{
    connect(ui->lineEditFilter, &QLineEdit::textChanged, this,
        [this](const QString& text) { ui->buttonAddFilter->setEnabled(!text.isEmpty()); });
    connect(
        ui->buttonAddFilter, &QPushButton::clicked, this, &QueryBuilderWidget::onQueryAddRequested);
    // Enter in the filter line adds the query, as the Add button would; an empty line adds nothing.
    connect(ui->lineEditFilter, &QLineEdit::returnPressed, this, [this] {
        if (ui->buttonAddFilter->isEnabled())
            onQueryAddRequested();
    });
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this](const QItemSelection& selected, const QItemSelection& deselected) {
            if (selected.isEmpty() && deselected.isEmpty())
                return;
            setRowButtonsEnabled(!selected.isEmpty());
        });
    // A reset drops the selection without announcing it; the row buttons must not stay on.
    connect(_model, &QAbstractItemModel::modelReset, this, [this] { setRowButtonsEnabled(false); });
    connect(ui->buttonRemoveFilter, &QPushButton::clicked, this, [this] {
        const int row = selectedRow();
        if (row < 0)
            return;
        const QModelIndex index = _model->index(row, 0);
        const int uid = _model->uid(index);
        _model->remove(index);
        emit queryRemoved(uid);
    });
    connect(ui->buttonMoveDown, &QPushButton::clicked, this, [this] {
        if (const int row = selectedRow(); row >= 0)
            _model->move(row + 1, row);
    });
    connect(ui->buttonMoveUp, &QPushButton::clicked, this, [this] {
        if (const int row = selectedRow(); row >= 0)
            _model->move(row - 1, row);
    });
    connect(
        ui->buttonLoadQueries, &QPushButton::clicked, this, &QueryBuilderWidget::onLoadRequested);
    connect(
        ui->buttonSaveQueries, &QPushButton::clicked, this, &QueryBuilderWidget::onSaveRequested);
    connect(ui->buttonExportStatistics, &QPushButton::clicked, this,
        &QueryBuilderWidget::onExportStatisticsRequested);
    connect(_model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            if (roles.contains(Qt::CheckStateRole))
                emit changed();
        });
    connect(_model, &QAbstractItemModel::rowsMoved, this, &QueryBuilderWidget::changed);
}

void QueryBuilderWidget::setRowButtonsEnabled(bool enabled)
{
    ui->buttonRemoveFilter->setEnabled(enabled);
    ui->buttonMoveDown->setEnabled(enabled);
    ui->buttonMoveUp->setEnabled(enabled);
}

int QueryBuilderWidget::selectedRow() const
{
    const QModelIndexList rows = ui->tableView->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

void QueryBuilderWidget::setNodeFilter(const QString& path, const QString& modelName)
{
    ui->lineEditFilter->setText(ui->rbName->isChecked() ? path : modelName);
}

void QueryBuilderWidget::onQueryAddRequested()
{
    const QByteArray filter = ui->lineEditFilter->text().toUtf8();
    if (filter.isEmpty()) {
        DataPrompts::warn(this, QStringLiteral("Error in filtering..."),
            QStringLiteral("The filter is empty, can't create a query."));
        return;
    }
    auto query = std::make_shared<sapla::LogQuery>();
    query->info.type
        = ui->rbName->isChecked() ? sapla::QueryInfo::InstanceName : sapla::QueryInfo::NodeType;
    query->info.filter = filter.toStdString();
    emit queryRequested(std::move(query));
}

void QueryBuilderWidget::onQueryAdded(sapla::LogQuery::Ptr query)
{
    if (!query)
        return;
    if (query->color.empty())
        query->color = kPalette[g_colorCounter++ % kPalette.size()];
    _model->addQuery(query);
    if (!_first_loaded_row)
        finishRow(_model->rowCount() - 1, query);
    ui->lineEditFilter->clear();
}

void QueryBuilderWidget::finishRow(int row, const sapla::LogQuery::Ptr& query)
{
    setRowColorButton(row, query);
    // The height of its contents, as a header resizing to contents gives it. Rows are nearly
    // always of one height, which becomes the default, so that a resize (which makes the table
    // place every row again) is left for a row that differs.
    QHeaderView* header = ui->tableView->verticalHeader();
    const QAbstractItemView* view = ui->tableView; // the table's own measure is protected
    const int height = std::max(view->sizeHintForRow(row), header->sectionSizeHint(row));
    if (!_row_height_known) {
        _row_height_known = true;
        header->setDefaultSectionSize(height);
    }
    if (header->sectionSize(row) != height)
        header->resizeSection(row, height);
}

void QueryBuilderWidget::finishLoadedRows()
{
    const std::optional<int> first = std::exchange(_first_loaded_row, std::nullopt);
    if (!first || *first >= _model->rowCount())
        return;
    // Each button shown on a shown table would be fitted among all the others; on a hidden
    // viewport it only takes its place, and the table lays them out once when it shows again.
    QWidget* viewport = ui->tableView->viewport();
    const bool shown = viewport->isVisibleTo(ui->tableView);
    viewport->hide();
    for (int row = *first; row < _model->rowCount(); ++row)
        finishRow(row, _model->query(_model->index(row, 0)));
    viewport->setVisible(shown);
}

void QueryBuilderWidget::setRowColorButton(int row, sapla::LogQuery::Ptr query)
{
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QPushButton(container);
    button->setMaximumHeight(20);
    button->setFlat(true);
    button->setToolTip(QStringLiteral("Click to choose another color"));
    button->setStyleSheet(ButtonStyle(QString::fromStdString(query->color)));
    layout->addWidget(button);
    ui->tableView->setIndexWidget(_model->index(row, kColorColumn), container);
    emit changed();

    connect(button, &QPushButton::clicked, this, [this, button, query] {
        DataPrompts::ColorQuestion question;
        question.initial = QColor(QString::fromStdString(query->color));
        const auto chosen = DataPrompts::current().color(this, question);
        if (!chosen)
            return;
        const QString name = chosen->name(QColor::HexRgb);
        button->setStyleSheet(ButtonStyle(name));
        query->color = name.toStdString();
        emit changed();
    });
}

void QueryBuilderWidget::clear()
{
    ui->lineEditFilter->clear();
    _model->clear();
}

std::vector<sapla::LogQuery::Ptr> QueryBuilderWidget::queries() const
{
    std::vector<sapla::LogQuery::Ptr> rows;
    for (int row = 0; row < _model->rowCount(); ++row)
        rows.push_back(_model->query(_model->index(row, 0)));
    return rows;
}
