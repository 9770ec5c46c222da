#pragma once

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTextEdit>

class QCompleter;
class QEnterEvent;
class PortEditErrorToolTip;

/// The one-line editor of a port value inside a canvas node. It completes from three typed
/// characters (Ctrl+E at any length), expands "{=}" to the port's own blackboard key and shows
/// its error text in a small tooltip window when the mouse enters it.
class PortEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit PortEdit(QWidget* parent = nullptr);

    /** Serves completions from `completer` (not owned); null switches completion off. */
    void setCompleter(QCompleter* completer);
    QCompleter* completer() const { return _completer; }

    /** The text shown at the next hover; empty means no error and no tooltip. */
    void setError(const QString& errorText);
    /** The plain text without white space at both ends; inner line breaks stay. */
    QString trimmedText() const;
    /** Marks the editor when its value is the blackboard key `text`; returns the mark. */
    bool highlight(const QString& text);
    /** Whether an editor holding `value` for the port `portName` is marked by highlight(text). */
    static bool Highlights(const QString& value, const QString& portName, const QString& text);

signals:
    void selectNodeRequested(bool keepCurrentSelection);
    void highlightPortsRequested(QString text);
    void editingFinished();
    /** The completion list wants to be shown at `rect`, in editor coordinates. */
    void showCompleter(QRect rect);

public slots:
    void insertCompletion(const QString& completion);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    QString singleLineText() const;
    QString interpretedText() const;
    static QString Interpreted(const QString& plainText, const QString& portName);

    QCompleter* _completer = nullptr;
    // The window deletes itself when it closes; the guard then turns null.
    QPointer<PortEditErrorToolTip> _errorToolTip;
    QString _errorText;
};

/// The error window under a port editor; closes at the first key, button, wheel or when the
/// editor loses the mouse or the focus.
class PortEditErrorToolTip : public QLabel
{
    Q_OBJECT

public:
    static QPointer<PortEditErrorToolTip> create(const QString& text, QWidget* parent);
    PortEditErrorToolTip(const QString& text, QWidget* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
