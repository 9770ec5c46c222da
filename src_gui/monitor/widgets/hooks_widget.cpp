/*
 * Shows hooks as table rows found by node uid and sends the user's wishes out as signals.
 * addHook() puts an item into both the model and the uid index, and the model's removal signals
 * take it out of the index again, so rows must be removed through the model. A reached breakpoint
 * arms the answer buttons with its uid, and a push emits that uid with a status.
 * onBreakpointUnlocked() then disarms them and looks for others that still wait.
 */
#include "hooks_widget.h"

#include "ui_hooks_widget.h"

#include "data_prompts.h"
#include "monitor/hooks_manager.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

using Hook = sapla::Monitor::Hook;

namespace {

const QString kHooksFilter = QStringLiteral(".bthooks JSON file (*.bthooks)");

QString ModeText(const Hook& hook)
{
    // Breakpoints and anything the registry does not know are answered by the user.
    if (hook.mode != Hook::REPLACE)
        return QStringLiteral("Interactive");
    return hook.desired_status == BT::SUCCESS ? QStringLiteral("Force Success")
                                              : QStringLiteral("Force Failure");
}

/// Tree and node names come from the executor: the tool tip shows them as plain text, never as
/// markup that could load files. The model keeps the plain text.
class PlainToolTipDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::ToolTipRole).toString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            return false;
        }
        // Escapes the text, so a node called "<b>x</b>" shows those very characters; QToolTip
        // would otherwise render text that looks like markup.
        QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal),
            view->viewport(), option.rect);
        return true;
    }
};

} // namespace

HooksWidget::HooksWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::HooksWidget)
{
    ui->setupUi(this);
    _model = new HooksModel(0, 1, this);
    ui->tableView->setModel(_model);
    ui->tableView->setItemDelegate(new PlainToolTipDelegate(ui->tableView));
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    // The view has no selection model until setModel() has run, so this connection must come after
    // it.
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        ui->buttonRemoveSelection->setEnabled(ui->tableView->selectionModel()->hasSelection());
    });
    // This signal comes while the items still exist, so their uids can be read. Without this step
    // the index would keep pointers to deleted items.
    connect(_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid())
                return;
            for (int row = first; row <= last; ++row) {
                if (QStandardItem* item = _model->item(row))
                    _rows.remove(item->data(Qt::UserRole).toULongLong());
            }
        });
    // A reset, such as QStandardItemModel::clear(), reports no row removals, so the index is
    // emptied as a whole.
    connect(_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { _rows.clear(); });
    connect(_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        ui->buttonRemoveAll->setEnabled(_model->rowCount() > 0);
        ui->buttonRemoveSelection->setEnabled(ui->tableView->selectionModel()->hasSelection());
    });
    ui->buttonRemoveAll->setEnabled(false);
    ui->buttonAutoZoom->setChecked(Keys::HooksAutoZoom.read());

    connect(ui->buttonContinue, &QPushButton::clicked, this, [this] { answer(BT::SKIPPED); });
    connect(ui->buttonSuccess, &QPushButton::clicked, this, [this] { answer(BT::SUCCESS); });
    connect(ui->buttonFailure, &QPushButton::clicked, this, [this] { answer(BT::FAILURE); });
    ui->breakpointButtonsFrame->setEnabled(false);
}

HooksWidget::~HooksWidget()
{
    // Read before the form object is deleted, as the pointer to the button goes with it.
    Keys::HooksAutoZoom.write(ui->buttonAutoZoom->isChecked());
    delete ui;
}

QStandardItem* HooksWidget::findRow(UID uid) const
{
    return _rows.value(uid, nullptr);
}

void HooksWidget::addHook(const Hook& hook, const QString& treeName, const QString& nodeName)
{
    const UID uid = hook.node_uid;
    QStandardItem* item = findRow(uid);
    if (!item) {
        item = new QStandardItem;
        // Leaves out the editable flag, so a double click asks for the focus on the node instead
        // of opening an editor.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setData(uid, Qt::UserRole);
        _model->appendRow(item);
        _rows.insert(uid, item);
    }
    const QString display = treeName + "/" + nodeName;
    item->setData(display, Qt::EditRole);
    item->setData(uid, Qt::UserRole);
    const QString repeat
        = hook.remove_when_done ? QStringLiteral("Once") : QStringLiteral("Always");
    // The four arguments fill the placeholders in ascending number, not in text order: the uid
    // goes to %0, the mode to %1, the repeat to %2 and the name to %4, which opens the text.
    // Passing them in one call also keeps a "%1" inside a name from being replaced in turn.
    item->setToolTip(QStringLiteral("%4\nuid: %0\nMode:%1\nRepeat:%2")
                         .arg(QString::number(uid), ModeText(hook), repeat, display));
    ui->buttonRemoveAll->setEnabled(true);
}

void HooksWidget::removeHook(UID uid)
{
    // Dropping the uid from the index is left to the rowsAboutToBeRemoved handler.
    if (QStandardItem* item = findRow(uid))
        _model->removeRow(item->row());
}

void HooksWidget::clear()
{
    _model->removeRows(0, _model->rowCount());
}

void HooksWidget::onBreakpointReached(UID uid)
{
    arm(uid);
    if (ui->buttonAutoZoom->isChecked())
        emit focusOnNodeRequested(uid);
}

void HooksWidget::arm(UID uid)
{
    // A uid without a row still arms the buttons, so its breakpoint can be answered. A later call
    // replaces the uid they answer but leaves earlier rows marked.
    if (QStandardItem* item = findRow(uid))
        item->setData(QColor(Qt::red), Qt::DecorationRole);
    ui->breakpointButtonsFrame->setEnabled(true);
    locked_breakpoint_ = uid;
}

void HooksWidget::onBreakpointUnlocked()
{
    for (int row = 0; row < _model->rowCount(); ++row)
        _model->item(row)->setData(QVariant(), Qt::DecorationRole);
    ui->breakpointButtonsFrame->setEnabled(false);
    locked_breakpoint_.reset();

    // The panel follows one breakpoint, but the executor may wait at several: after one is
    // answered, the others must stay answerable, or the run hangs with no way to go on.
    const HooksManager* hooks = HooksManager::Instance();
    for (const Hook::Ptr& hook : hooks->getHooks()) {
        if (hook->isWaiting)
            arm(hook->node_uid);
    }
    // Armed last, so the manager's choice is the one answered: with 3 and 7 waiting and 3 locked,
    // both rows turn red but the buttons answer 3.
    if (const auto waiting = hooks->lockedBreakpoint())
        arm((*waiting)->node_uid);
}

void HooksWidget::answer(BT::NodeStatus status)
{
    // A push does not disarm the buttons; that is left to onBreakpointUnlocked().
    if (locked_breakpoint_)
        emit breakpointButtonPushed(*locked_breakpoint_, status);
}

void HooksWidget::on_tableView_doubleClicked(QModelIndex index)
{
    if (index.isValid())
        emit focusOnNodeRequested(index.data(Qt::UserRole).toUInt());
}

void HooksWidget::on_buttonRemoveSelection_clicked()
{
    const QModelIndexList rows = ui->tableView->selectionModel()->selectedRows();
    // The row stays in the table until removeHook() or clear() takes it out.
    if (!rows.isEmpty())
        emit removeHookRequested(rows.first().data(Qt::UserRole).toUInt());
}

void HooksWidget::on_buttonRemoveAll_clicked()
{
    emit removeAllHooksRequested();
}

void HooksWidget::on_buttonLoadHooks_clicked()
{
    const QString path = DataPrompts::current().openFile(
        this, QStringLiteral("Load Hooks"), kHooksFilter, Keys::HooksFolder.key);
    if (!path.isEmpty())
        emit loadHooksRequest(path);
}

void HooksWidget::on_buttonSaveHooks_clicked()
{
    const QString path = DataPrompts::current().saveFile(this, QStringLiteral("Save Hooks"),
        kHooksFilter, Keys::HooksFolder.key, QStringLiteral("bthooks"));
    if (!path.isEmpty())
        emit saveHooksRequest(path);
}
