/*
 * Edits a port value on one line, with completion, key highlighting and an error window on hover.
 * A key press goes to QTextEdit first in the normal case, then the new text becomes the
 * completer's prefix and showCompleter is emitted; the chosen entry comes back through
 * insertCompletion. Highlight requests carry the interpreted text, and highlight() compares
 * against that same form, so "{=}" matches the key it stands for. That expansion needs the dynamic
 * property "portName" to be set on the editor.
 */
#include "port_edit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextOption>

namespace {

bool IsCompletionShortcut(const QKeyEvent* event)
{
    return event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_E;
}

} // namespace

PortEdit::PortEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName("embeddedPortEdit");
    setMaximumHeight(34);
    setWordWrapMode(QTextOption::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet("QTextEdit {margin:2px}");
    setContextMenuPolicy(Qt::NoContextMenu);
    // Delivers moves with no button held, which mouseMoveEvent needs to notice a hover.
    setAttribute(Qt::WA_MouseTracking);

    // Only what the user types highlights; values set by the program while unfocused do not.
    connect(this, &QTextEdit::textChanged, this, [this]() {
        if (hasFocus())
            emit highlightPortsRequested(interpretedText());
    });
}

void PortEdit::setCompleter(QCompleter* completer)
{
    // Drops the old connection first; otherwise the former completer could still insert text here.
    if (_completer)
        _completer->disconnect(this);
    _completer = completer;
    if (!_completer)
        return;
    _completer->setWidget(this);
    _completer->setCompletionMode(QCompleter::PopupCompletion);
    _completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(_completer, qOverload<const QString&>(&QCompleter::activated), this,
        &PortEdit::insertCompletion);
}

void PortEdit::setError(const QString& errorText)
{
    _errorText = errorText;
    // An open window keeps its text until it closes; the next hover shows the new one.
    _errorToolTip = nullptr;
}

QString PortEdit::trimmedText() const
{
    return toPlainText().trimmed();
}

QString PortEdit::singleLineText() const
{
    // Line breaks are removed, not replaced by a space: "ab\ncd" gives "abcd".
    return toPlainText().trimmed().remove('\n');
}

QString PortEdit::interpretedText() const
{
    return Interpreted(toPlainText(), property("portName").toString());
}

QString PortEdit::Interpreted(const QString& plainText, const QString& portName)
{
    const QString text = plainText.trimmed().remove('\n');
    // For a port named goal, " {=}\n" is first reduced to "{=}" and then becomes "{goal}". Without
    // a port name the text stays "{=}".
    if (text == "{=}" && !portName.isEmpty())
        return QString("{%1}").arg(portName);
    return text;
}

bool PortEdit::Highlights(const QString& value, const QString& portName, const QString& text)
{
    const QString interpreted = Interpreted(value, portName);
    // Only a value in braces can match: with text "{goal}", the value "{goal}" is marked, while a
    // plain "goal" never is, even when text is "goal" too.
    return interpreted.startsWith('{') && interpreted.endsWith('}') && interpreted == text;
}

bool PortEdit::highlight(const QString& text)
{
    const bool mark = Highlights(toPlainText(), property("portName").toString(), text);
    const bool previous = property("highlighted").toBool();
    setProperty("highlighted", mark);
    // Style rules that depend on a dynamic property are not evaluated again by themselves, so the
    // widget is polished anew, but only on a real change. An unset property reads as false, so a
    // first call without a match restyles nothing.
    if (mark != previous) {
        style()->unpolish(this);
        style()->polish(this);
    }
    return mark;
}

void PortEdit::insertCompletion(const QString& completion)
{
    // Each editor connected to a shared completer receives its activated signal; only the one the
    // completer currently serves may insert.
    if (!_completer || _completer->widget() != this || isReadOnly())
        return;
    // Only the part not yet typed is appended. With prefix "abc" and completion "ABCdef", extra is
    // 3 and "def" is added, giving "abcdef": the typed letters keep their case. With an empty
    // prefix the whole completion goes in.
    const qsizetype extra = completion.length() - _completer->completionPrefix().length();
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(extra >= completion.length() ? completion : completion.right(extra));
    setTextCursor(cursor);
}

void PortEdit::focusInEvent(QFocusEvent* event)
{
    // One completer serves every editor of a node.
    if (_completer)
        _completer->setWidget(this);
    QTextEdit::focusInEvent(event);
}

void PortEdit::focusOutEvent(QFocusEvent* event)
{
    // Return emits this signal as well, so one edit can report its end twice and receivers must
    // cope with a repeat.
    emit editingFinished();
    QTextEdit::focusOutEvent(event);
}

void PortEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Shift+Return goes straight to QTextEdit as a line break, before the tests below can take it
    // as accepting or finishing.
    if (key == Qt::Key_Return && event->modifiers().testFlag(Qt::ShiftModifier)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    const bool listVisible = _completer && _completer->popup() && _completer->popup()->isVisible();
    // While the list is open these keys belong to the completer; ignoring the event lets it accept
    // the entry or close the list.
    if (listVisible
        && (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab || isReturn)) {
        event->ignore();
        return;
    }
    if (!listVisible && key == Qt::Key_Return) {
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
        // The text from the start up to the cursor is taken before the signal, because a receiver
        // may rewrite the content.
        const QString before = cursor.selectedText();
        emit editingFinished();
        QTextCursor moved = textCursor();
        // Puts the cursor back by the trimmed length: with "  ab" before it, it lands at 2, which
        // fits a text whose leading blanks are gone. characterCount() includes the final paragraph
        // separator, hence the limit of one less, which keeps the position valid if the text
        // became shorter.
        moved.setPosition(qMin<int>(before.trimmed().length(), document()->characterCount() - 1));
        setTextCursor(moved);
        event->ignore();
        return;
    }

    const bool shortcut = IsCompletionShortcut(event);
    // With a completer set, the shortcut is kept from QTextEdit so that it only asks for
    // completions. All else must be handled there first, since the prefix below is read from the
    // updated text.
    if (!shortcut || !_completer)
        QTextEdit::keyPressEvent(event);
    if (!_completer)
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // A modifier pressed alone yields no text and leaves an open list as it is.
    if (modifiers != Qt::NoModifier && event->text().isEmpty())
        return;

    const QString prefix = singleLineText();
    QAbstractItemView* popup = _completer->popup();
    if (!shortcut) {
        const bool otherModifiers
            = modifiers != Qt::NoModifier && !modifiers.testFlag(Qt::ShiftModifier);
        // Typing "ab" hides the list and "abc" lets it through; the shortcut skips this test, so
        // it works on an empty editor too.
        if (otherModifiers || event->text().isEmpty() || prefix.length() < 3) {
            popup->hide();
            return;
        }
    }
    // A locked node's editor is read-only: completing would change it all the same.
    if (!isEnabled() || isReadOnly()) {
        popup->hide();
        return;
    }
    // An unchanged prefix keeps the row the user has chosen; a new one selects the first match.
    if (prefix != _completer->completionPrefix()) {
        _completer->setCompletionPrefix(prefix);
        popup->setCurrentIndex(_completer->completionModel()->index(0, 0));
    }
    const QRect cursor = cursorRect();
    QRect rect(cursor.right() + 20, cursor.top(),
        popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width(),
        cursor.height());
    emit showCompleter(rect);
    setFocus(Qt::OtherFocusReason);
}

void PortEdit::mousePressEvent(QMouseEvent* event)
{
    emit selectNodeRequested(event->modifiers().testFlag(Qt::ControlModifier));
    emit highlightPortsRequested(interpretedText());
    QTextEdit::mousePressEvent(event);
}

void PortEdit::mouseMoveEvent(QMouseEvent* event)
{
    // Inside a graphics proxy no enter event arrives by itself.
    if (rect().contains(event->position().toPoint()) && !testAttribute(Qt::WA_UnderMouse)) {
        // enterEvent takes nothing from the positions, so empty points will do. sendEvent returns
        // only after delivery, which allows an event on the stack.
        QEnterEvent enter { QPointF(), QPointF(), QPointF() };
        QApplication::sendEvent(this, &enter);
    }
    QTextEdit::mouseMoveEvent(event);
}

void PortEdit::enterEvent(QEnterEvent* event)
{
    QTextEdit::enterEvent(event);
    // A non-null guard means a window for this text is still open, so repeated enters do not stack
    // up windows.
    if (_errorText.isEmpty() || _errorToolTip)
        return;
    _errorToolTip = PortEditErrorToolTip::create(_errorText, this);
    _errorToolTip->show();
}

QPointer<PortEditErrorToolTip> PortEditErrorToolTip::create(const QString& text, QWidget* parent)
{
    return QPointer<PortEditErrorToolTip>(new PortEditErrorToolTip(text, parent));
}

PortEditErrorToolTip::PortEditErrorToolTip(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setObjectName("embeddedPortEditErrorToolTip");
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The flag makes the label a window of its own despite its parent, so the move below takes
    // global coordinates and places it at the editor's lower left corner.
    setWindowFlags(Qt::ToolTip);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent)
        move(parent->mapToGlobal(QPoint(0, parent->height())));
    // Watching the whole application lets input anywhere close the window, even though it takes
    // neither focus nor mouse events itself.
    qApp->installEventFilter(this);
}

bool PortEditErrorToolTip::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // For the editor itself only losing focus or the mouse counts; keys, buttons and the wheel
    // count when seen at another object. The result is false on every path, so closing the window
    // never swallows the input.
    if (watched == parentWidget()) {
        if (type == QEvent::FocusOut || type == QEvent::Leave)
            close();
        return false;
    }
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        close();
        break;
    default:
        break;
    }
    return false;
}
