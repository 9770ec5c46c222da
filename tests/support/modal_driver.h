#pragma once

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

/// Plays a script against the modal dialogs that the code under test opens: each step gets the
/// active modal widget and returns true once it has handled it. A script that stalls rejects
/// whatever is open, so a test fails instead of hanging.
class ModalDriver : public QObject
{
public:
    using Step = std::function<bool(QWidget*)>;

    explicit ModalDriver(std::vector<Step> steps, int timeoutMs = 10000)
        : _steps(std::move(steps))
        , _ticks_left(timeoutMs / kTickMs)
    {
        schedule();
    }

    /** True when every step ran. */
    bool finished() const { return _next == _steps.size(); }

    /** A step for a modal widget of type T. The action runs from the event loop, not from the
        timer, so that a dialog it opens can be driven by the next step. */
    template <typename T> static Step on(std::function<void(T*)> action)
    {
        return [action](QWidget* w) {
            auto* target = qobject_cast<T*>(w);
            if (!target)
                return false;
            QTimer::singleShot(0, target, [action, target] { action(target); });
            return true;
        };
    }

private:
    static constexpr int kTickMs = 10;

    // One shot at a time, bound to this object so that none fires after the test.
    void schedule() { QTimer::singleShot(kTickMs, this, &ModalDriver::tick); }

    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (--_ticks_left <= 0) {
            // Out of time: nothing may be left open.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        if (modal && !finished() && _steps[_next](modal))
            ++_next;
        schedule();
    }

    std::vector<Step> _steps;
    size_t _next = 0;
    int _ticks_left = 0;
};
