#pragma once

#include <sapla2/monitor_protocol.h>

#include <QDialog>

namespace Ui {
class NodeHookConfig;
} // namespace Ui

/// The "Hook Config" dialog: no hook, a breakpoint, or a replacement of the node's result,
/// once or always. It edits the caller's hook in place, and only when accepted.
class NodeHookConfig : public QDialog
{
    Q_OBJECT

public:
    using Hook = sapla::Monitor::Hook;

    /** Presets the form from `hook`, which stays shared with the caller. */
    explicit NodeHookConfig(Hook::Ptr hook, QWidget* parent = nullptr);
    ~NodeHookConfig() override;

    /** On acceptance writes the form into the hook, then finishes as usual. */
    void done(int result) override;

private slots:
    void on_rbReplaceNode_toggled(bool checked);

private:
    Ui::NodeHookConfig* ui = nullptr;
    Hook::Ptr _hook;
};
