#pragma once

#include "plugin_host/settings_key.h"

#include <sapla2/base.h>
#include <sapla2/bt_types.h>
#include <sapla2/monitor_protocol.h>

#include <QHash>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QString>
#include <QWidget>

#include <optional>

namespace Ui {
class HooksWidget;
} // namespace Ui

namespace Keys {
inline const sapla::SettingsKey<bool> HooksAutoZoom { QStringLiteral("HooksWidget::autozoom"),
    true };
/// Last folder of the hooks file dialogs; the dialogs read and write it themselves.
inline const sapla::SettingsKey<QString> HooksFolder { QStringLiteral("HooksWidget::Hooks"), {} };
} // namespace Keys

/// The rows of the hooks panel: one item per hook, its node uid under Qt::UserRole.
class HooksModel : public QStandardItemModel
{
    Q_OBJECT

public:
    using QStandardItemModel::QStandardItemModel;
};

/// The "Breakpoints" panel: lists the registered hooks and asks for changes. It holds no hook
/// of its own; the monitor mode feeds it from the hooks registry and carries out its requests.
class HooksWidget : public QWidget
{
    Q_OBJECT

public:
    using Hook = sapla::Monitor::Hook;
    using UID = sapla::UID;

    explicit HooksWidget(QWidget* parent = nullptr);
    ~HooksWidget() override;

    /** Adds the row of the hook's node uid, or updates it in place. */
    void addHook(const Hook& hook, const QString& treeName, const QString& nodeName);
    /** Removes the first row of that uid, if any. */
    void removeHook(UID uid);
    /** Removes every row. */
    void clear();
    /** Marks the row of `uid`, arms the answer buttons for it and may ask for a zoom. */
    void onBreakpointReached(UID uid);
    /** Clears the marks and disarms the answer buttons, then re-arms them for a breakpoint the
     *  executor still waits at, so that none is left without a way to answer it. */
    void onBreakpointUnlocked();

    /** The uid the answer buttons answer; empty while disarmed. */
    std::optional<UID> lockedBreakpoint() const { return locked_breakpoint_; }
    HooksModel* model() const { return _model; }

signals:
    void focusOnNodeRequested(UID uid);
    void removeHookRequested(UID uid);
    void removeAllHooksRequested();
    void saveHooksRequest(QString saveFilePath);
    void loadHooksRequest(QString loadFilePath);
    void breakpointButtonPushed(UID uid, BT::NodeStatus status);

private slots:
    void on_tableView_doubleClicked(QModelIndex index);
    void on_buttonRemoveSelection_clicked();
    void on_buttonRemoveAll_clicked();
    void on_buttonLoadHooks_clicked();
    void on_buttonSaveHooks_clicked();

private:
    QStandardItem* findRow(UID uid) const;
    void arm(UID uid);
    void answer(BT::NodeStatus status);

    Ui::HooksWidget* ui = nullptr;
    HooksModel* _model = nullptr;
    /// The row of each uid, so that adding and removing a hook does not walk every row: a load
    /// of thousands of hooks takes and gives back each row once. Kept by every removal of rows.
    QHash<UID, QStandardItem*> _rows;
    std::optional<UID> locked_breakpoint_;
};
