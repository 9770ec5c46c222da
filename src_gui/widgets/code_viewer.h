#pragma once

#include <QPlainTextEdit>

class QSyntaxHighlighter;

/// A plain-text viewer for code, with a monospace font and an optional syntax highlighter.
class CodeViewer : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CodeViewer(QWidget* parent = nullptr);

    /** Takes ownership of `highlighter` and attaches it to the viewer's document. */
    void setHighlighter(QSyntaxHighlighter* highlighter);
    /** The attached highlighter, or null. */
    QSyntaxHighlighter* highlighter() const { return _highlighter; }

    /** Replaces the whole text. */
    void setText(const QString& text);
    /** The whole text. */
    QString text() const { return toPlainText(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void matchHighlighterToBackground();

    QSyntaxHighlighter* _highlighter = nullptr;
};
