#include "zmq_connection_widget.h"

#include "ui_zmq_connection_widget.h"

#include "data_prompts.h"
#include "monitor/zmq_communication_manager.h"

#include <QIntValidator>
#include <QLineEdit>

namespace {

// Shared by every panel and kept across attempts, so the dots go on where they stopped.
int gConnectingDots = 0;

} // namespace

ZMQConnectionWidget::ZMQConnectionWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ZMQConnectionWidget)
{
    ui->setupUi(this);
    // Tab goes host, port, then Connect, as the fields are filled in. The button stands first
    // in the form; moved straight behind the port of a fresh window it would stay put, so it
    // goes behind the host first.
    setTabOrder(ui->lineEditHost, ui->buttonConnect);
    setTabOrder(ui->lineEditPort, ui->buttonConnect);
    // The upper bound is the form's own; the client refuses ports it cannot use.
    ui->lineEditPort->setValidator(new QIntValidator(50, 99999, this));
    ui->lineEditHost->setText(Keys::MonitorHost.read());
    ui->lineEditPort->setText(Keys::MonitorPort.read());

    // Enter in a field connects, as the button would; while connected the fields are locked.
    for (QLineEdit* field : { ui->lineEditHost, ui->lineEditPort }) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (ui->buttonConnect->isEnabled() && !ui->buttonConnect->isChecked())
                ui->buttonConnect->click();
        });
    }

    _connecting_timer.setInterval(150);
    connect(&_connecting_timer, &QTimer::timeout, this, &ZMQConnectionWidget::onConnectingTick);

    auto* client = ZMQCommunicationManager::Instance();
    connect(client, &ZMQCommunicationManager::connectionStarted, this,
        [this] { _connecting_timer.start(); });
    connect(client, &ZMQCommunicationManager::connected, this, &ZMQConnectionWidget::onConnected);
    connect(client, &ZMQCommunicationManager::disconnected, this, [this] {
        _connecting_timer.stop();
        updateStatus(QStringLiteral("Disconnected."), QString());
    });
    connect(client, &ZMQCommunicationManager::connectionFailed, this,
        &ZMQConnectionWidget::onConnectionFailed);
    updateStatus(QStringLiteral("Disconnected."), QString());
}

ZMQConnectionWidget::~ZMQConnectionWidget()
{
    delete ui;
}

void ZMQConnectionWidget::stop()
{
    showEnded();
    ZMQCommunicationManager::Instance()->disconnect();
}

void ZMQConnectionWidget::showEnded()
{
    ui->buttonConnect->setChecked(false);
    lockInput(false);
    ui->buttonConnect->setToolTip(QStringLiteral("Connect"));
}

void ZMQConnectionWidget::updateStatus(const QString& status, const QString& error)
{
    ui->labelConnectionStatus->setText(status);
    ui->labelConnectionStatus->setToolTip(error);
}

void ZMQConnectionWidget::lockInput(bool lock)
{
    ui->lineEditHost->setReadOnly(lock);
    ui->lineEditPort->setReadOnly(lock);
}

void ZMQConnectionWidget::updateConnectValidation()
{
    ui->buttonConnect->setEnabled(
        ui->lineEditPort->hasAcceptableInput() && !ui->lineEditHost->text().isEmpty());
}

void ZMQConnectionWidget::on_buttonConnect_clicked(bool checked)
{
    ui->buttonConnect->setChecked(checked);
    lockInput(checked);
    auto* client = ZMQCommunicationManager::Instance();
    if (checked) {
        ui->buttonConnect->setToolTip(QStringLiteral("Disconnect"));
        bool ok = false;
        const int port = ui->lineEditPort->text().toInt(&ok, 10);
        client->connect(ui->lineEditHost->text(), ok ? port : 0);
    } else {
        ui->buttonConnect->setToolTip(QStringLiteral("Connect"));
        client->disconnect();
    }
}

void ZMQConnectionWidget::on_buttonConnect_toggled(bool checked)
{
    ui->buttonConnect->setText(checked ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
}

void ZMQConnectionWidget::on_lineEditPort_textChanged(const QString&)
{
    updateConnectValidation();
}

void ZMQConnectionWidget::on_lineEditHost_textChanged(const QString&)
{
    updateConnectValidation();
}

void ZMQConnectionWidget::onConnectingTick()
{
    gConnectingDots = (gConnectingDots + 1) % 4;
    updateStatus(
        QStringLiteral("Connecting") + QString(gConnectingDots, QLatin1Char('.')), QString());
}

void ZMQConnectionWidget::onConnected()
{
    _connecting_timer.stop();
    updateStatus(QStringLiteral("Connected."), QString());
    // The fields are read-only while connected: these are the established connection's.
    Keys::MonitorHost.write(ui->lineEditHost->text());
    Keys::MonitorPort.write(ui->lineEditPort->text());
}

void ZMQConnectionWidget::onConnectionFailed(const QString& error, bool reconnect)
{
    if (reconnect) {
        qWarning().noquote() << "Disconnected with error: " + error + ",\n Reconnecting...";
        return;
    }
    // The user (or the mode) has ended the connection already: the request it cut short is no
    // news to report.
    if (!ui->buttonConnect->isChecked()) {
        qDebug().noquote() << "Connection ended: " + error;
        return;
    }
    // The client gives up: the connection is over, so the panel offers a new one at once
    // (unless the user has started that one meanwhile).
    if (ZMQCommunicationManager::Instance()->state() == ZMQCommunicationManager::Disconnected)
        showEnded();
    DataPrompts::warn(this, QStringLiteral("Disconnected"), error);
}
