/*
 * Presets the radio buttons and the check box from a shared hook and writes them back when the
 * dialog is accepted; without a hook it does neither.
 */
#include "node_hook_config.h"

#include "ui_node_hook_config.h"

#include <utility>

using Hook = sapla::Monitor::Hook;

NodeHookConfig::NodeHookConfig(Hook::Ptr hook, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::NodeHookConfig)
    , _hook(std::move(hook))
{
    ui->setupUi(this);
    if (!_hook)
        return;
    // A mode outside the known ones (a hand-edited file) shows as no hook.
    switch (_hook->mode) {
    case Hook::BREAKPOINT:
        ui->rbBreakpoint->setChecked(true);
        break;
    case Hook::REPLACE:
        ui->rbReplaceNode->setChecked(true);
        // Only a failure is selected here; any other status leaves the form's own choice.
        if (_hook->desired_status == BT::FAILURE)
            ui->rbFailure->setChecked(true);
        break;
    default:
        break;
    }
    ui->checkBoxOnce->setChecked(_hook->remove_when_done);
}

NodeHookConfig::~NodeHookConfig()
{
    delete ui;
}

void NodeHookConfig::on_rbReplaceNode_toggled(bool checked)
{
    ui->frameResult->setEnabled(checked);
}

void NodeHookConfig::done(int result)
{
    // QDialog's accept() and reject() both end in done(), so the result decides whether the form
    // is kept.
    if (result == QDialog::Accepted && _hook) {
        if (ui->rbNone->isChecked()) {
            // desired_status keeps its old value unless the mode becomes REPLACE.
            _hook->mode = Hook::UNDEFINED;
        } else if (ui->rbBreakpoint->isChecked()) {
            _hook->mode = Hook::BREAKPOINT;
        } else {
            _hook->mode = Hook::REPLACE;
            _hook->desired_status = ui->rbSuccess->isChecked() ? BT::SUCCESS : BT::FAILURE;
        }
        _hook->remove_when_done = ui->checkBoxOnce->isChecked();
    }
    QDialog::done(result);
}
