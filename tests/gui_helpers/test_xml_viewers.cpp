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

namespace {

// The format the highlighter gave the character at `position` of the block.
QTextCharFormat FormatAt(const QTextBlock& block, int position)
{
    for (const auto& range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length)
            return range.format;
    }
    return {};
}

CodeViewer* Viewer(QWidget* window)
{
    return window->findChild<CodeViewer*>();
}

} // namespace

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
    QVERIFY(FormatAt(block, 1).foreground() != FormatAt(block, 12).foreground());

    viewer.setText("<B/>");
    QCOMPARE(viewer.text(), QString("<B/>"));
    QCOMPARE(FormatAt(viewer.document()->firstBlock(), 1).foreground(),
        highlighter->tagFormat().foreground());
}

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
    QCOMPARE(viewer->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(viewer->wordWrapMode() != QTextOption::NoWrap);
    QVERIFY(viewer->highlighter());

    preview->onSetXML("<root>first</root>");
    preview->onSetXML("<root>second</root>");
    QCOMPARE(viewer->text(), QString("<root>second</root>"));
}

void TestXmlViewers::previewClosesOnceAndDeletesItself()
{
    QPointer<XMLPreviewDialog> preview = new XMLPreviewDialog("a.xml", nullptr);
    QSignalSpy spy(preview.data(), &XMLPreviewDialog::closedEvent);
    preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(preview.data()));
    QVERIFY(preview->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(preview.isNull());
    QCOMPARE(spy.count(), 1);
}

void TestXmlViewers::previewGeometryIsRestored()
{
    QSettings().remove("XMLPreviewDialog::geometry");
    auto* first = new XMLPreviewDialog("a.xml", nullptr);
    first->show();
    first->resize(480, 360);
    QTRY_COMPARE(first->size(), QSize(480, 360));
    QPointer<XMLPreviewDialog> watch = first;
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(watch.isNull());

    XMLPreviewDialog second("a.xml", nullptr);
    second.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(second.size(), QSize(480, 360));
}
