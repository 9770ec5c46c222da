#pragma once

#include <QObject>
#include <QTimer>

namespace sapla {

/// Turns a burst of triggers into one signal: the first trigger of a burst fixes the moment of
/// delivery, later ones within the delay change nothing.
class DelayedSignalProxy : public QObject
{
    Q_OBJECT

public:
    explicit DelayedSignalProxy(int delay_ms = 20, QObject* parent = nullptr)
        : QObject(parent)
        , _delay_timer(new QTimer(this))
        , _delay_ms(delay_ms)
    {
        _delay_timer->setSingleShot(true);
        connect(_delay_timer, &QTimer::timeout, this, &DelayedSignalProxy::delayedSignal);
    }

    /** Emits a pending signal at once, so that it is never lost when the proxy goes away. */
    ~DelayedSignalProxy() override
    {
        if (_delay_timer->isActive()) {
            _delay_timer->stop();
            emit delayedSignal();
        }
        delete _delay_timer;
    }

public slots:
    /** Starts the delay unless one is already running. */
    void triggerSignal()
    {
        if (!_delay_timer->isActive())
            _delay_timer->start(_delay_ms);
    }

signals:
    void delayedSignal();

private:
    QTimer* _delay_timer = nullptr;
    int _delay_ms = 20;
};

} // namespace sapla
