#pragma once

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

/// Answers the modal dialogs that the code under test opens, one step per dialog. Each step
/// gets the active modal widget and returns true once it has answered it. When the script
/// stalls, whatever is open is rejected, so that a test fails instead of hanging.
class ModalScript : public QObject
{
public:
    using Step = std::function<bool(QWidget*)>;

    explicit ModalScript(std::vector<Step> steps, int timeoutMs = 10000)
        : _steps(std::move(steps))
        , _ticks_left(timeoutMs / kTickMs)
    {
        schedule();
    }

    /** True when every step has run. */
    bool finished() const { return _next == _steps.size(); }

    /** A step for a modal dialog of type T. */
    template <typename T> static Step on(std::function<void(T*)> answer)
    {
        return [answer](QWidget* widget) {
            auto* dialog = qobject_cast<T*>(widget);
            if (!dialog)
                return false;
            answer(dialog);
            return true;
        };
    }

private:
    static constexpr int kTickMs = 10;

    // One shot at a time, bound to this object so that none fires after the test.
    void schedule() { QTimer::singleShot(kTickMs, this, &ModalScript::tick); }

    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (--_ticks_left <= 0) {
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
