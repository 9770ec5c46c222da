#pragma once

#include "plugin_host/settings_key.h"

#include <sapla2/models.h>

#include <QByteArray>

#include <QDialog>
#include <QString>

namespace Ui {
class NodeModelCompareDialog;
} // namespace Ui

/// Shows the library's model and a new model of the same name side by side and lets the user
/// choose which one to keep, or (with the choice disabled) confirm taking the new one.
namespace Keys {
inline const sapla::SettingsKey<QByteArray> CompareDialogGeometry {
    QStringLiteral("NodeModelCompareDialog::geometry"), {}
};
} // namespace Keys

class NodeModelCompareDialog : public QDialog
{
    Q_OBJECT

public:
    NodeModelCompareDialog(const sapla::NodeModel& currentModel, const sapla::NodeModel& newModel,
        QWidget* parent = nullptr);
    ~NodeModelCompareDialog() override;

    /** Shows `warning` (the trees using the model) in the warning panel; empty hides it. */
    void setWarning(QString warning);
    /** False selects "New Model", hides the choice and shows the hint that OK overwrites. */
    void setRadioEnabled(bool enable);
    /** True while "Current Model" is chosen. */
    bool keepCurrent() const { return _keep_current; }

private slots:
    void on_rbCurrent_toggled(bool checked);

private:
    Ui::NodeModelCompareDialog* ui = nullptr;
    bool _keep_current = true;
};
