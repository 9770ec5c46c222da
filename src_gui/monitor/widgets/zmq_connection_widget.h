#pragma once

#include "plugin_host/settings_key.h"

#include <QString>
#include <QTimer>
#include <QWidget>

namespace Ui {
class ZMQConnectionWidget;
} // namespace Ui

namespace Keys {
inline const sapla::SettingsKey<QString> MonitorHost { QStringLiteral("ZMQConnectionWidget::host"),
    QStringLiteral("localhost") };
inline const sapla::SettingsKey<QString> MonitorPort { QStringLiteral("ZMQConnectionWidget::port"),
    QStringLiteral("5555") };
} // namespace Keys

/// The panel that connects the monitor client to an executor: host, port, one connect button
/// and a status line. It drives the process-wide client and shows its connection signals.
class ZMQConnectionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ZMQConnectionWidget(QWidget* parent = nullptr);
    ~ZMQConnectionWidget() override;

    /** Unchecks the button and ends the connection (the mode is left, or the executor's tree
        was refused). */
    void stop();
    /** Sets the status line and its tooltip. */
    void updateStatus(const QString& status, const QString& error);
    /** Makes both fields read-only or editable. */
    void lockInput(bool lock);
    /** Enables the button exactly when the port is acceptable and the host is not empty. */
    void updateConnectValidation();

private slots:
    void on_buttonConnect_clicked(bool checked);
    void on_buttonConnect_toggled(bool checked);
    void on_lineEditPort_textChanged(const QString&);
    void on_lineEditHost_textChanged(const QString&);

private:
    /** The button reads "Connect" again and the fields are editable. */
    void showEnded();
    void onConnectingTick();
    void onConnected();
    void onConnectionFailed(const QString& error, bool reconnect);

    Ui::ZMQConnectionWidget* ui;
    QTimer _connecting_timer;
};
