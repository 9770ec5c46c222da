#pragma once

#include <sapla2/monitor_protocol.h>

#include <QWidget>

class BlackboardModel;
class FilterModel;

namespace Ui {
class BlackboardWidget;
} // namespace Ui

/// The monitor's right panel: the blackboards of the ticked trees, updated in place.
class BlackboardWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BlackboardWidget(QWidget* parent = nullptr);
    ~BlackboardWidget() override;

    BlackboardModel* model() const { return _model; }

public slots:
    void onBlackboardReady(sapla::Monitor::Blackboard blackboards);

private slots:
    void on_leFilter_textChanged(const QString& text);

private:
    Ui::BlackboardWidget* ui;
    BlackboardModel* _model = nullptr;
    FilterModel* _proxy = nullptr;
};
