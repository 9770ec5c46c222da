/*
 * Shows code in a monospace font and owns at most one highlighter; an XmlHighlighter is told
 * whether the background is dark when it is attached and again after a palette or style change.
 */
#include "code_viewer.h"

#include "widgets/xml_highlighter.h"

#include <QEvent>
#include <QFontDatabase>
#include <QSyntaxHighlighter>

CodeViewer::CodeViewer(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setTabStopDistance(4 * fontMetrics().horizontalAdvance(' '));
}

void CodeViewer::setHighlighter(QSyntaxHighlighter* highlighter)
{
    // The old highlighter goes first, so that two never colour the same document. Null just
    // removes it.
    delete _highlighter;
    _highlighter = highlighter;
    if (_highlighter) {
        _highlighter->setParent(this);
        _highlighter->setDocument(document());
        matchHighlighterToBackground();
    }
}

void CodeViewer::setText(const QString& text)
{
    setPlainText(text);
}

void CodeViewer::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // A theme change (palette or style sheet) may turn the background light or dark.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        matchHighlighterToBackground();
}

void CodeViewer::matchHighlighterToBackground()
{
    // Lightness runs from 0 to 255: white (255) counts as light, a grey of 40 as dark. The cast
    // gives null for no highlighter or another kind.
    if (auto* xml = qobject_cast<XmlHighlighter*>(_highlighter))
        xml->setDarkBackground(palette().color(QPalette::Base).lightness() < 128);
}
