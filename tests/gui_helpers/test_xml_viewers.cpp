/*
 * Checks the XML text viewer, its syntax highlighter and the preview window built around them.
 * Colours are read back from the text layout of single characters and compared with the formats
 * the highlighter reports, so no test fixes a particular colour. The preview tests follow the
 * window's life: content is replaced, closing deletes the window and signals once, and its size
 * passes to the next window through QSettings.
 */
#include "test_classes.h"

#include "widgets/code_viewer.h"
#include "widgets/xml_highlighter.h"
#include "widgets/xml_preview_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The format the highlighter gave the character at `position` of the block.
QTextCharFormat FormatAt(const QTextBlock& block, int position)
{
    // A syntax highlighter stores its formats in the block's layout and leaves the document's own
    // character formats alone, so they have to be read here. Each range includes its start and
    // excludes its end; a character outside all of them gets a default format.
    for (const auto& range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length)
            return range.format;
    }
    return {};
}

// Contrast ratio of two colours by relative luminance; 3 is the usual floor for readable text.
double Contrast(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF())
            + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Dividing the lighter by the darker makes the order of arguments irrelevant. White on black
    // gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

CodeViewer* Viewer(QWidget* window)
{
    return window->findChild<CodeViewer*>();
}

} // namespace

// Read-only must stop typing but not setText(), which still has to replace the text and have it
// highlighted again.
void TestXmlViewers::viewerIsReadOnlyWithHighlighting()
{
    CodeViewer viewer;
    auto* highlighter = new XmlHighlighter();
    viewer.setHighlighter(highlighter);
    viewer.setReadOnly(true);
    viewer.setText(R"(<Action ID="Move" goal="{g}"/>)");
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QTest::keyClicks(&viewer, "typed");
    QCOMPARE(viewer.text(), QString(R"(<Action ID="Move" goal="{g}"/>)"));

    const QTextBlock block = viewer.document()->firstBlock();
    QCOMPARE(FormatAt(block, 1).foreground(), highlighter->tagFormat().foreground());
    QCOMPARE(FormatAt(block, 8).foreground(), highlighter->attributeFormat().foreground());
    QCOMPARE(FormatAt(block, 12).foreground(), highlighter->valueFormat().foreground());
    // Without this check the comparisons above would also pass if all formats were the same.
    QVERIFY(FormatAt(block, 1).foreground() != FormatAt(block, 12).foreground());

    viewer.setText("<B/>");
    QCOMPARE(viewer.text(), QString("<B/>"));
    QCOMPARE(FormatAt(viewer.document()->firstBlock(), 1).foreground(),
        highlighter->tagFormat().foreground());
}

// The second line looks like an element but lies inside the comment, so it gets the comment colour
// only if the highlighter hands its state from block to block. The fourth line shows that the
// state ends after the closing marker.
void TestXmlViewers::highlighterCarriesCommentsAcrossLines()
{
    CodeViewer viewer;
    auto* highlighter = new XmlHighlighter();
    viewer.setHighlighter(highlighter);
    viewer.setText("<!-- first\n<Inside a=\"1\"/>\n-->\n<After/>");
    const QTextBlock second = viewer.document()->firstBlock().next();
    QCOMPARE(FormatAt(second, 1).foreground(), highlighter->commentFormat().foreground());
    const QTextBlock fourth = second.next().next();
    QCOMPARE(FormatAt(fourth, 1).foreground(), highlighter->tagFormat().foreground());
}

// The background can come from the palette or from a style sheet, and the highlighter has to adapt
// to both, light and dark.
void TestXmlViewers::highlighterColoursReadableOnViewerBackground_data()
{
    QTest::addColumn<QString>("background");
    QTest::addColumn<bool>("byStyleSheet");
    QTest::newRow("white palette") << "#ffffff" << false;
    QTest::newRow("dark palette") << "#1e1e1e" << false;
    QTest::newRow("light style sheet") << "#f4f4f4" << true;
    QTest::newRow("dark style sheet") << "#252526" << true;
}

void TestXmlViewers::highlighterColoursReadableOnViewerBackground()
{
    // Pale colours made for dark themes vanished on the default white viewer.
    QFETCH(QString, background);
    QFETCH(bool, byStyleSheet);
    CodeViewer viewer;
    auto* highlighter = new XmlHighlighter();
    viewer.setHighlighter(highlighter);
    viewer.setText(R"(<Action ID="Move"/>)");
    const QColor base(background);
    if (byStyleSheet) {
        viewer.setStyleSheet(QString("QPlainTextEdit { background-color: %1; }").arg(background));
        // The viewer is never shown, so polishing is forced here to bring the style sheet's colour
        // into the palette.
        viewer.ensurePolished();
    } else {
        QPalette palette = viewer.palette();
        palette.setColor(QPalette::Base, base);
        viewer.setPalette(palette);
    }
    // Makes sure the background really arrived; otherwise the contrast would be measured against a
    // colour the viewer does not use.
    QCOMPARE(viewer.palette().color(QPalette::Base), base);

    // The formats are fetched after the background changed, so they have to be the adapted ones.
    for (const QTextCharFormat& format : { highlighter->tagFormat(), highlighter->attributeFormat(),
             highlighter->valueFormat(), highlighter->commentFormat() }) {
        const QColor colour = format.foreground().color();
        QVERIFY2(Contrast(colour, base) >= 3.0,
            qPrintable(QString("%1 on %2").arg(colour.name(), background)));
    }
    // Text already shown takes the colours of the new background.
    QCOMPARE(FormatAt(viewer.document()->firstBlock(), 8).foreground(),
        highlighter->attributeFormat().foreground());
}

// Checks the window's fixed properties without showing it. It has to be a window of its own
// although it is given an owner.
void TestXmlViewers::previewWindow()
{
    QWidget owner;
    auto* preview = new XMLPreviewDialog("/tmp/some/tree.xml", &owner);
    QCOMPARE(preview->filePath(), QString("/tmp/some/tree.xml"));
    QCOMPARE(preview->windowTitle(), QString("XML preview"));
    QVERIFY(preview->isWindow());
    QVERIFY(preview->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(preview->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(preview->findChild<QLabel*>()->text().contains("/tmp/some/tree.xml"));

    CodeViewer* viewer = Viewer(preview);
    QVERIFY(viewer->isReadOnly());
    QVERIFY(viewer->text().isEmpty());
    // Long lines wrap only if both settings allow it: the line wrap mode and the word wrap mode.
    QCOMPARE(viewer->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(viewer->wordWrapMode() != QTextOption::NoWrap);
    QVERIFY(viewer->highlighter());

    // The second document has to replace the first, not follow it.
    preview->onSetXML("<root>first</root>");
    preview->onSetXML("<root>second</root>");
    QCOMPARE(viewer->text(), QString("<root>second</root>"));
}

// The QPointer turns null when the window is destroyed, which shows the deletion without touching
// a dead object.
void TestXmlViewers::previewClosesOnceAndDeletesItself()
{
    QPointer<XMLPreviewDialog> preview = new XMLPreviewDialog("a.xml", nullptr);
    QSignalSpy spy(preview.data(), &XMLPreviewDialog::closedEvent);
    preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(preview.data()));
    QVERIFY(preview->close());
    // Deletion on close is only posted as an event, and ordinary event processing may leave it
    // waiting, so it is delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(preview.isNull());
    // The spy keeps its own records, so it can be read after the sender is gone. Exactly one
    // signal is expected, counting both the close and the destruction.
    QCOMPARE(spy.count(), 1);
}

void TestXmlViewers::previewGeometryIsRestored()
{
    // Removes a geometry left by an earlier run, so the size checked at the end can only come from
    // the first window.
    QSettings().remove("XMLPreviewDialog::geometry");
    auto* first = new XMLPreviewDialog("a.xml", nullptr);
    first->show();
    first->resize(480, 360);
    // The window system may apply the resize later, so wait for it before closing.
    QTRY_COMPARE(first->size(), QSize(480, 360));
    QPointer<XMLPreviewDialog> watch = first;
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The first window is completely gone before the second is built, so whatever it saves on
    // closing or destruction is already in the settings.
    QTRY_VERIFY(watch.isNull());

    XMLPreviewDialog second("a.xml", nullptr);
    // This window lives on the stack, so it must not delete itself when closed.
    second.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(second.size(), QSize(480, 360));
}
