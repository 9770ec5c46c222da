#include "blackboard_widget.h"

#include "ui_blackboard_widget.h"

#include "blackboard_model.h"
#include "utils/filtermodel.h"

#include <QHeaderView>

BlackboardWidget::BlackboardWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::BlackboardWidget)
{
    ui->setupUi(this);
    _model = new BlackboardModel(this);
    _proxy = new FilterModel(this);
    // The hidden root and the tree rows always pass; entries follow the filter text.
    _proxy->setFilterLevel(2);
    _proxy->setSourceModel(_model);

    ui->treeView->setModel(_proxy);
    ui->treeView->sortByColumn(0, Qt::AscendingOrder);
    ui->treeView->setContextMenuPolicy(Qt::NoContextMenu);
    // A stretched last section keeps at least its first width and scrolls sideways in a
    // narrow panel; a stretching column takes what the keys leave. The columns come with the
    // first rows, so the mode is set when they do.
    QHeaderView* header = ui->treeView->header();
    header->setStretchLastSection(false);
    const auto stretchValues = [header] {
        if (header->count() > 1)
            header->setSectionResizeMode(1, QHeaderView::Stretch);
    };
    connect(header, &QHeaderView::sectionCountChanged, this, stretchValues);
    stretchValues();
    ui->treeView->setRootIndex(_proxy->mapFromSource(_model->rootItem()->index()));

    // New rows appear expanded at every level.
    connect(_proxy, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex& parentIndex, int first, int last) {
            for (int row = first; row <= last; ++row)
                ui->treeView->expand(_proxy->index(row, 0, parentIndex));
        });
}

BlackboardWidget::~BlackboardWidget()
{
    delete ui;
}

void BlackboardWidget::onBlackboardReady(sapla::Monitor::Blackboard blackboards)
{
    _model->setBlackboard(std::move(blackboards));
}

void BlackboardWidget::on_leFilter_textChanged(const QString& text)
{
    _proxy->setFilter(text);
    _proxy->invalidate();
}
