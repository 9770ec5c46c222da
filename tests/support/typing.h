#pragma once
// Typing as a user types: one key at a time with the event loop running between the keys, so
// that whatever the program does between two keystrokes (queued signals, timers) happens
// before the next one, as it does in front of a real keyboard. Fields embedded in a canvas are
// clicked through the view that shows them, as the mouse reaches them.

#include <QPoint>
#include <QString>

class QGraphicsView;
class QWidget;

namespace typing {

/// How a field is left once its text is typed.
enum class Leave {
    Return, ///< the Return key in the field
    FocusOut, ///< a click on another widget (the focus moves there)
};

/** Lets the event loop deliver what is pending (posted events and queued signals). */
void ProcessEvents();

/** A left click at `pos` of `target` (its centre when `pos` is null); a widget embedded in a
    graphics scene is clicked through the view showing it. The window becomes the active one. */
void Click(QWidget* target, QPoint pos = QPoint());

/** A point of the view's viewport where no item lies (a click there hits the empty canvas). */
QPoint EmptySpot(QGraphicsView* view);

/** Clicks into `field` so that it has the keyboard focus. */
void Focus(QWidget* field);

/** Types `text` into `field` key by key, processing events after each key; "\n" is typed as
    Shift+Return. */
void TypeText(QWidget* field, const QString& text);

/** Selects all of the field's text (Ctrl+A) and deletes it, as two key presses. */
void ClearField(QWidget* field);

/** Focuses the field, clears it, types `text` key by key and leaves it as `leave` says; with
    Leave::FocusOut by a click at `at` of `elsewhere` (its centre when `at` is null). Events are
    processed once more afterwards, so that what leaving the field starts has run. */
void CommitField(QWidget* field, const QString& text, Leave leave = Leave::Return,
    QWidget* elsewhere = nullptr, QPoint at = QPoint());

} // namespace typing
