/*
 * Checks the sizes, port positions, label places and hit tests that the horizontal and vertical
 * node geometries derive from a graph model. Each test fills a small model, builds a geometry on
 * it, and gives the node a size either by recomputeSize() or by writing the Size role, since the
 * position queries work from that size. Where text is involved, the expected values are computed
 * from the metrics of the current font, so they hold with whatever font the machine has. Cases
 * without text use plain numbers.
 */
#include "test_graph_model.h"

#include <QtNodes/internal/default_horizontal_node_geometry.h>
#include <QtNodes/internal/default_vertical_node_geometry.h>

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace QtNodes;

namespace {

// Has to equal the spacing inside the geometries, as nearly every expected value is built from it.
constexpr int Spacing = 4;

// Node captions are measured in bold, port labels in the plain font. QFont() picks up the
// application font at the time of the call, so the helpers follow a changed font.
QFont boldFont()
{
    QFont font;
    font.setWeight(QFont::Bold);
    return font;
}

// The advance is how far the text moves the pen, and node widths are summed from it. It can differ
// from the width of textRect(), which serves for placing labels, so the two are not
// interchangeable.
int advance(const QString& text)
{
    return QFontMetrics(QFont()).horizontalAdvance(text);
}

QRectF textRect(const QString& text)
{
    return QRectF(QFontMetrics(QFont()).boundingRect(text));
}

QRectF captionRect(const QString& text)
{
    return QRectF(QFontMetrics(boldFont()).boundingRect(text));
}

// The port must already exist. Without a visible caption, a port's label is the name of its data
// type, so both fields are set here.
void showPortCaption(
    TestGraphModel& model, NodeId id, PortType type, PortIndex i, const QString& caption)
{
    auto* port = model.port(id, type, i);
    port->caption = caption;
    port->captionVisible = true;
}

// With the caption hidden, no caption text enters the size, which is what allows fixed numbers in
// the tests.
NodeId bareNode(TestGraphModel& model, unsigned int in = 0, unsigned int out = 0)
{
    const NodeId id = model.addTestNode("bare", in, out);
    model.node(id)->captionVisible = false;
    return id;
}

} // namespace

class GeometryTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only spacing is left: 4 * 4 by 2 * 4 for the horizontal layout, 2 * 4 by 3 * 4 for the
    // vertical one.
    void emptyNodeSize()
    {
        TestGraphModel model;
        const NodeId id = bareNode(model);
        DefaultHorizontalNodeGeometry horizontal(model);
        horizontal.recomputeSize(id);
        QCOMPARE(horizontal.size(id), QSize(16, 8));
        DefaultVerticalNodeGeometry vertical(model);
        vertical.recomputeSize(id);
        QCOMPARE(vertical.size(id), QSize(8, 12));
    }

    // The edge is divided by the number of ports plus one, in whole numbers. One port on height 51
    // sits at 51 / 2 = 25; two on height 50 step by 50 / 3 = 16, giving 16 and 32. The vertical
    // layout does the same along the width: 100 / 3 = 33, then 66. Type None yields the origin.
    void portsSpreadEvenlyAlongTheEdge()
    {
        TestGraphModel model;
        const NodeId one = bareNode(model, 1, 0);
        const NodeId two = bareNode(model, 0, 2);
        model.setNodeData(one, NodeRole::Size, QSize(100, 51));
        model.setNodeData(two, NodeRole::Size, QSize(100, 50));
        DefaultHorizontalNodeGeometry horizontal(model);
        QCOMPARE(horizontal.portPosition(one, PortType::In, 0), QPointF(0, 25));
        QCOMPARE(horizontal.portPosition(two, PortType::Out, 0), QPointF(100, 16));
        QCOMPARE(horizontal.portPosition(two, PortType::Out, 1), QPointF(100, 32));
        QCOMPARE(horizontal.portPosition(two, PortType::None, 1), QPointF(0, 0));

        DefaultVerticalNodeGeometry vertical(model);
        QCOMPARE(vertical.portPosition(one, PortType::In, 0), QPointF(50, 0));
        QCOMPARE(vertical.portPosition(two, PortType::Out, 0), QPointF(33, 50));
        QCOMPARE(vertical.portPosition(two, PortType::Out, 1), QPointF(66, 50));
        QCOMPARE(vertical.portPosition(two, PortType::None, 0), QPointF(0, 0));
    }

    void portScenePositionFollowsTheTransform()
    {
        TestGraphModel model;
        const NodeId id = bareNode(model, 1, 0);
        model.setNodeData(id, NodeRole::Size, QSize(100, 51));
        DefaultHorizontalNodeGeometry geometry(model);
        // The port is at (0, 25) in the node, and the shift by (5, 7) takes it to (5, 32).
        QCOMPARE(geometry.portScenePosition(id, PortType::In, 0, QTransform::fromTranslate(5, 7)),
            QPointF(5, 32));
    }

    // The margin of 11 is added only on the sides that carry ports: left and right in the
    // horizontal layout, 40 + 22 = 62, top and bottom in the vertical one, 30 + 22 = 52.
    void boundingMarginFromDefaultStyle()
    {
        TestGraphModel model;
        const NodeId id = bareNode(model);
        model.setNodeData(id, NodeRole::Size, QSize(40, 30));
        QCOMPARE(DefaultHorizontalNodeGeometry(model).boundingRect(id), QRectF(-11, 0, 62, 30));
        QCOMPARE(DefaultVerticalNodeGeometry(model).boundingRect(id), QRectF(0, -11, 40, 52));
    }

    // A distance equal to the tolerance is already a miss, as 15.9 hits and 16 does not. In the
    // last row a second port would be at y 50, only 2 away from the point, so the search must stop
    // at the real port count.
    void checkPortHit_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<uint>("expected");
        // One in-port at (0, 25) on a node of height 51; the tolerance is 16.
        QTest::newRow("on the port") << QPointF(0, 25) << 0u;
        QTest::newRow("just inside") << QPointF(15.9, 25) << 0u;
        QTest::newRow("exactly at tolerance") << QPointF(16, 25) << InvalidPortIndex;
        QTest::newRow("far") << QPointF(50, 50) << InvalidPortIndex;
        // Where a port one past the last would sit: only existing ports count.
        QTest::newRow("past the last port") << QPointF(0, 48) << InvalidPortIndex;
    }

    void checkPortHit()
    {
        QFETCH(QPointF, point);
        QFETCH(uint, expected);
        TestGraphModel model;
        const NodeId id = bareNode(model, 1, 0);
        model.setNodeData(id, NodeRole::Size, QSize(100, 51));
        DefaultHorizontalNodeGeometry geometry(model);
        QCOMPARE(geometry.checkPortHit(id, PortType::In, point), expected);
        // Even a point right on the port misses when no port type is given.
        QCOMPARE(geometry.checkPortHit(id, PortType::None, point), InvalidPortIndex);
    }

    void checkPortHitPrefersTheLowerIndex()
    {
        TestGraphModel model;
        const NodeId id = bareNode(model, 0, 3);
        model.setNodeData(id, NodeRole::Size, QSize(100, 40)); // ports at y 10, 20, 30
        DefaultHorizontalNodeGeometry geometry(model);
        // y 19 is 9 from port 0 and 1 from port 1. Both are within 16, and the lower index wins
        // although the other port is nearer.
        QCOMPARE(geometry.checkPortHit(id, PortType::Out, QPointF(100, 19)), 0u);
        // y 31 is 21 from port 0 and so out of its reach. Port 1, at 11, comes before port 2, at
        // 1.
        QCOMPARE(geometry.checkPortHit(id, PortType::Out, QPointF(100, 31)), 1u);
        QCOMPARE(geometry.checkPortHit(id, PortType::In, QPointF(0, 20)), InvalidPortIndex);
    }

    void horizontalSizeFromLabelsAndCaption()
    {
        TestGraphModel model;
        const NodeId id = model.addTestNode("A long caption for the node", 2, 1);
        showPortCaption(model, id, PortType::In, 0, "alpha");
        showPortCaption(model, id, PortType::In, 1, "b");
        // This port shows no caption, so the second string, "integer", is what gets measured.
        model.port(id, PortType::Out, 0)->dataType = { "int", "integer" };
        DefaultHorizontalNodeGeometry geometry(model);
        geometry.recomputeSize(id);

        const QRectF caption = captionRect("A long caption for the node");
        const int portSize = QFontMetrics(QFont()).height();
        // The side with more ports decides: two rows of font height plus spacing, then the
        // caption, then a margin above and below.
        const int height = int(2 * (portSize + Spacing) + caption.height()) + 2 * Spacing;
        // The wider of two demands wins: both label columns with four spacings, or the caption
        // with two.
        const int width = std::max(advance("alpha") + advance("integer") + 4 * Spacing,
            int(caption.width()) + 2 * Spacing);
        QCOMPARE(geometry.size(id), QSize(width, height));
        QCOMPARE(geometry.maxVerticalPortsExtent(id), unsigned(2 * (portSize + Spacing)));
        QCOMPARE(geometry.maxPortsTextAdvance(id, PortType::In), unsigned(advance("alpha")));
        QCOMPARE(geometry.captionPosition(id),
            QPointF((width - caption.width()) / 2, Spacing / 2 + caption.height()));
    }

    // Text measures are kept per font and text: a changed caption or application font must
    // still give the sizes of the text and font of the moment.
    void sizesFollowChangedCaptionAndFont()
    {
        TestGraphModel model;
        const NodeId id = model.addTestNode("short", 0, 0);
        DefaultHorizontalNodeGeometry geometry(model);
        geometry.recomputeSize(id);
        QCOMPARE(geometry.size(id).width(), int(captionRect("short").width()) + 2 * Spacing);
        // Changed directly in the model, without telling the geometry, so the next recomputeSize()
        // has to notice the new text by itself.
        model.node(id)->caption = "a considerably longer caption";
        geometry.recomputeSize(id);
        QCOMPARE(geometry.size(id).width(),
            int(captionRect("a considerably longer caption").width()) + 2 * Spacing);

        const QFont original = QApplication::font();
        QFont larger = original;
        larger.setPointSizeF(original.pointSizeF() * 3);
        QApplication::setFont(larger);
        DefaultVerticalNodeGeometry later(model);
        later.recomputeSize(id);
        // Computed while the larger font is still set, because captionRect() measures with the
        // current application font.
        const int expected
            = int(captionRect("a considerably longer caption").width()) + 2 * Spacing;
        // Restored before the comparison: a failing QCOMPARE returns from the function and would
        // leave the larger font to the tests that follow.
        QApplication::setFont(original);
        QCOMPARE(later.size(id).width(), expected);
    }

    void horizontalLabelPositions()
    {
        TestGraphModel model;
        const NodeId id = bareNode(model, 1, 1);
        showPortCaption(model, id, PortType::In, 0, "in");
        model.port(id, PortType::Out, 0)->dataType = { "t", "output" };
        model.setNodeData(id, NodeRole::Size, QSize(120, 60));
        DefaultHorizontalNodeGeometry geometry(model);
        const QRectF in = textRect("in");
        const QRectF out = textRect("output");
        QCOMPARE(geometry.portTextRect(id, PortType::Out, 0), out);
        // The only port on height 60 is at y 30. A quarter of the text height is added because
        // text is drawn from its baseline and would otherwise sit too high.
        QCOMPARE(
            geometry.portTextPosition(id, PortType::In, 0), QPointF(Spacing, 30 + in.height() / 4));
        // Right-aligned: the label ends one spacing before the edge at 120, so its own width is
        // subtracted.
        QCOMPARE(geometry.portTextPosition(id, PortType::Out, 0),
            QPointF(120 - Spacing - out.width(), 30 + out.height() / 4));
        // The handle starts 4 before the corner, at 120 - 4 and 60 - 4, and so reaches 3 beyond
        // the node.
        QCOMPARE(geometry.resizeHandleRect(id), QRect(116, 56, 7, 7));
    }

    void verticalSizeFromPortRows()
    {
        TestGraphModel model;
        const NodeId id = model.addTestNode("V", 3, 2);
        showPortCaption(model, id, PortType::In, 0, "first");
        showPortCaption(model, id, PortType::In, 2, "x");
        DefaultVerticalNodeGeometry geometry(model);
        geometry.recomputeSize(id);

        const QRectF caption = captionRect("V");
        // One visible in-caption adds one spacing, however many there are; out adds none.
        QCOMPARE(geometry.portCaptionsHeight(id, PortType::In), unsigned(Spacing));
        QCOMPARE(geometry.portCaptionsHeight(id, PortType::Out), 0u);
        QCOMPARE(geometry.portCaptionsHeight(id, PortType::None), 0u);
        // The caption with its spacing, the two outer margins, and one more spacing for the
        // visible in-caption.
        const int height = int(Spacing + caption.height()) + 2 * Spacing + Spacing;
        // All ports of a row get a slot as wide as the widest label. Port 1 has no caption and
        // counts with its type name "data". Three slots have two gaps between them.
        const int inRow
            = 3 * std::max({ advance("first"), advance("data"), advance("x") }) + 2 * Spacing;
        const int outRow = 2 * advance("data") + Spacing;
        const int width = std::max({ inRow, outRow, int(caption.width()) }) + 2 * Spacing;
        QCOMPARE(geometry.size(id), QSize(width, height));
        // The first spacing belongs to the in-captions, which push the node's caption down.
        QCOMPARE(geometry.captionPosition(id),
            QPointF((width - caption.width()) / 2, Spacing + Spacing + caption.height()));
    }

    void verticalLabelPositions()
    {
        TestGraphModel model;
        const NodeId id = bareNode(model, 1, 1);
        showPortCaption(model, id, PortType::In, 0, "in");
        model.setNodeData(id, NodeRole::Size, QSize(80, 40));
        DefaultVerticalNodeGeometry geometry(model);
        const QRectF in = textRect("in");
        const QRectF out = textRect("data");
        // The only port is in the middle of the width, 80 / 2 = 40, and its label is centred on
        // it. The in-label hangs below the top edge, the out-label ends 5 above the bottom, at 40
        // - 5.
        QCOMPARE(geometry.portTextPosition(id, PortType::In, 0),
            QPointF(40 - in.width() / 2, in.height() + 5));
        QCOMPARE(
            geometry.portTextPosition(id, PortType::Out, 0), QPointF(40 - out.width() / 2, 35));
        // Here the handle ends flush with the corner, 80 - 7 and 40 - 7, unlike in the horizontal
        // layout.
        QCOMPARE(geometry.resizeHandleRect(id), QRect(73, 33, 7, 7));
        QCOMPARE(geometry.maxHorizontalPortsExtent(id),
            unsigned(QFontMetrics(QFont()).height() + Spacing));
    }

    void hiddenCaptionContributesNothing()
    {
        TestGraphModel model;
        const NodeId id = bareNode(model, 1, 0);
        model.setNodeData(id, NodeRole::Size, QSize(60, 30));
        QCOMPARE(DefaultHorizontalNodeGeometry(model).captionRect(id), QRectF(0, 0, 0, 0));
        // With an empty caption only the offsets remain: half the width of 60, and half a spacing
        // in the horizontal layout against a full one in the vertical.
        QCOMPARE(DefaultHorizontalNodeGeometry(model).captionPosition(id), QPointF(30, 2));
        QCOMPARE(DefaultVerticalNodeGeometry(model).captionPosition(id), QPointF(30, 4));
        showPortCaption(model, id, PortType::In, 0, "c");
        // A visible in-caption adds one spacing, so y goes from 4 to 8.
        QCOMPARE(DefaultVerticalNodeGeometry(model).captionPosition(id), QPointF(30, 8));
    }

    void widgetWidensAndPlacesTheNode()
    {
        TestGraphModel model;
        const NodeId id = model.addTestNode("W", 1, 1);
        // The model is given a plain pointer, and the test keeps ownership of the widget.
        auto widget = std::make_unique<QWidget>();
        widget->resize(70, 50);
        widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        model.setWidget(id, widget.get());
        const QRectF caption = captionRect("W");
        const int capH = int(caption.height());

        DefaultHorizontalNodeGeometry horizontal(model);
        horizontal.recomputeSize(id);
        const QSize size = horizontal.size(id);
        // Widget and port row lie side by side, so the taller one counts, here the widget's 50
        // unless the font is very large. The caption comes on top of that.
        QCOMPARE(size.height(),
            int(std::max(50, QFontMetrics(QFont()).height() + Spacing) + caption.height())
                + 2 * Spacing);
        QCOMPARE(size.width(), 2 * advance("data") + 4 * Spacing + 70);
        // The widget starts right of the in-label and is centred in the height that the caption
        // leaves. The division is in whole numbers, as in the geometry.
        QCOMPARE(horizontal.widgetPosition(id),
            QPointF(2 * Spacing + advance("data"), (size.height() + capH - 50) / 2));

        DefaultVerticalNodeGeometry vertical(model);
        vertical.recomputeSize(id);
        // Labels are above and below the widget in this layout, so they add nothing to its width
        // of 70.
        QCOMPARE(vertical.size(id).width(), 70 + 2 * Spacing);
        QCOMPARE(vertical.widgetPosition(id).x(), double(Spacing + advance("data")));
    }

    void expandingWidgetSitsUnderTheCaption()
    {
        TestGraphModel model;
        const NodeId id = bareNode(model);
        auto widget = std::make_unique<QWidget>();
        widget->resize(30, 20);
        // Only the vertical policy matters here: an expanding widget is placed directly below the
        // caption instead of being centred.
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        model.setWidget(id, widget.get());
        DefaultHorizontalNodeGeometry geometry(model);
        geometry.recomputeSize(id);
        // There are no in-ports, so x is just two spacings, and the hidden caption has no height,
        // so y is 0.
        QCOMPARE(geometry.widgetPosition(id), QPointF(2 * Spacing, 0));
        // A node without a widget gives the origin.
        QCOMPARE(
            DefaultHorizontalNodeGeometry(model).widgetPosition(bareNode(model)), QPointF(0, 0));
    }
};

// Returns what qExec() returns, the number of failed tests, so zero means success. The arguments
// are passed on so that QtTest's command line options work.
int runGeometryTests(int argc, char** argv)
{
    GeometryTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "basics_geometry.moc"
