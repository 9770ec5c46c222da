/*
 * Edits a node search query and reports it by signal, leaving the search itself to the host. A
 * change of text or type emits searchRequested(), and the host answers through setResults() and
 * setIndex(), which just update the counter label. Stepping to a hit repeats the search request
 * before it emits navigateNextResult(). The bar also shifts space between the filter and the
 * results frame as the text grows or the bar is resized.
 */
#include "node_search_widget.h"

#include "ui_node_search_widget.h"

#include <QFontMetrics>
#include <QKeyEvent>

NodeSearchWidget::NodeSearchWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::NodeSearchWidget)
{
    ui->setupUi(this);
    connect(ui->lineEditFilter, &QLineEdit::textChanged, this, [this] {
        updateSearch();
        updateSize();
    });
    connect(ui->buttonSearch, &QPushButton::clicked, this, &NodeSearchWidget::updateSearch);
    connect(
        ui->comboBoxType, &QComboBox::currentIndexChanged, this, &NodeSearchWidget::updateSearch);
    connect(ui->lineEditFilter, &QLineEdit::returnPressed, this, [this] { navigate(false); });
    connect(ui->buttonNext, &QPushButton::clicked, this, [this] { navigate(false); });
    connect(ui->buttonPrev, &QPushButton::clicked, this, [this] { navigate(true); });
    connect(ui->buttonClose, &QPushButton::clicked, this, &NodeSearchWidget::closeRequested);
}

NodeSearchWidget::~NodeSearchWidget()
{
    // The host hears an empty search, so the canvases drop their marks before the bar goes.
    ui->lineEditFilter->clear();
    // This has to follow the clear() above: its textChanged handler still reads the form, and a
    // host that answers with setResults() writes to it.
    delete ui;
}

void NodeSearchWidget::setResults(std::size_t found, std::size_t index)
{
    _found_count = found;
    setIndex(index);
}

void NodeSearchWidget::setIndex(std::size_t index)
{
    // After setResults(7, 3) the label reads "3/7"; setIndex(4) then makes it "4/7".
    ui->labelResults->setText(QStringLiteral("%1/%2").arg(index).arg(_found_count));
}

void NodeSearchWidget::activate()
{
    activateWindow();
    ui->lineEditFilter->setFocus(Qt::OtherFocusReason);
    updateSize();
}

void NodeSearchWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    activate();
}

void NodeSearchWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateSize();
}

void NodeSearchWidget::keyPressEvent(QKeyEvent* event)
{
    // Keys that a child leaves unaccepted arrive here too, so Escape also closes the bar while the
    // filter field has the focus.
    if (event->key() == Qt::Key_Escape)
        emit closeRequested();
    // Keys that reach the bar itself are not passed on to the window.
    event->accept();
}

void NodeSearchWidget::updateSearch()
{
    emit searchRequested(ui->lineEditFilter->text(), selectedType());
}

void NodeSearchWidget::navigate(bool reverse)
{
    // Refresh first, so that the hits stepped through are those of the text shown.
    updateSearch();
    emit navigateNextResult(reverse);
}

void NodeSearchWidget::updateSize()
{
    // Estimates the width the text needs, with 50 pixels to spare: a text of 120 and a button of
    // 30 need 200. If the filter frame's hint is 250, it stays Preferred; from 250 needed upwards
    // it expands.
    const QFontMetrics metrics(ui->lineEditFilter->font());
    const int needed
        = metrics.boundingRect(ui->lineEditFilter->text()).width() + ui->buttonSearch->width() + 50;

    QSizePolicy filter = ui->frameFilter->sizePolicy();
    filter.setHorizontalPolicy(needed < ui->frameFilter->sizeHint().width()
            ? QSizePolicy::Preferred
            : QSizePolicy::Expanding);
    ui->frameFilter->setSizePolicy(filter);

    QSizePolicy results = ui->frameResults->sizePolicy();
    // The results frame gives way once the text needs more than half of the two frames' joint
    // width. With widths of 300 and 500 the limit is 400, so 200 lets it expand and 420 does not.
    const int half = (ui->frameFilter->width() + ui->frameResults->width()) / 2;
    results.setHorizontalPolicy(needed > half ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    ui->frameResults->setSizePolicy(results);
}

SearchData::Type NodeSearchWidget::selectedType() const
{
    // The entries of the combo box must stand in the order of the SearchData::Type values, because
    // the index is cast directly.
    return static_cast<SearchData::Type>(ui->comboBoxType->currentIndex());
}
