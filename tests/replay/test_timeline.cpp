// The timeline strip: lanes from query results, clicks, tool tips and its SVG picture.
#include "widgets_fixture.h"

#include "replay/widgets/replay_slider.h"
#include "replay/widgets/timeline_widget.h"

#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QXmlStreamReader>

using replaytest::MakeQuery;
using replaytest::QT;
using sapla::QueryInfo;

namespace {

// Far from zero on purpose of scale: a position computed without subtracting the range start would
// land 200,000 pixels to the right of a 200-pixel strip.
constexpr long long kStart = 1'000'000;

/** A strip 200 pixels wide inside, over the range kStart ... kStart + 1000 µs, so that a
 *  microsecond past kStart is a fifth of a pixel. */
struct Strip
{
    // The range counts both end points, hence 1001 µs. The height is 8 pixels per lane plus one
    // outline row above and below: 10 for one lane, 26 for three.
    explicit Strip(int lanes = 1)
    {
        widget.setTimeRange(Microseconds { kStart }, Microseconds { 1001 });
        widget.resize(200, 8 * lanes + 2);
    }
    // The colour string also serves as the query's filter, which is why a tool tip below reads
    // "Filter: #ff0000". The returned pointer shares the query with the caller, so a test can
    // change it after it was added.
    sapla::LogQuery::Ptr add(const char* color, std::vector<sapla::QueryTransition> t, int order)
    {
        auto q = MakeQuery(QueryInfo::NodeType, color, std::move(t));
        q->color = color;
        q->order = order;
        widget.addQueryResult(q);
        return q;
    }
    // grab() renders the widget without it being shown, so these tests need no visible window.
    QImage image() { return widget.grab().toImage(); }
    TimelineWidget widget;
};

/** The colour of column x (inner coordinates) in the middle of lane `lane`. */
QColor At(const QImage& image, int x, int lane, int margin = 0)
{
    // Skips the outline row and goes to the middle of an 8-pixel lane: y is 5, 13 and 21 for lanes
    // 0, 1 and 2. It holds only while the strip is 8 * lanes + 2 high.
    return image.pixelColor(margin + x, 1 + lane * 8 + 4);
}

} // namespace

class TestTimeline : public QObject
{
    Q_OBJECT

private slots:
    void barsAndMarksFollowTheResults()
    {
        Strip strip;
        // RUNNING from 250 µs for 250 µs: columns 50 ... 99; a SUCCESS at 600 µs: a mark
        // around column 120.
        strip.add("#ef2929",
            { QT(kStart + 250, 1, BT::RUNNING, 250), QT(kStart + 600, 1, BT::SUCCESS) }, 0);
        const QImage image = strip.image();
        const QColor red("#ef2929");
        QCOMPARE(At(image, 75, 0), red);
        QCOMPARE(At(image, 50, 0), red);
        QCOMPARE(At(image, 99, 0), red);
        QCOMPARE(At(image, 25, 0), QColor(Qt::white));
        QCOMPARE(At(image, 101, 0), QColor(Qt::white));
        // 600 µs * 200 / 1001 is 119.9, so the mark covers column 119. Marks use the bar colour at
        // half its brightness. The comparison goes through rgb(), as darker() can leave finer
        // colour components than an 8-bit pixel holds.
        QCOMPARE(At(image, 119, 0).rgb(), red.darker(200).rgb());
        QCOMPARE(At(image, 150, 0), QColor(Qt::white));
        // The frame's outline.
        QCOMPARE(image.pixelColor(100, 0), QColor(Qt::black));
    }

    void lanesKeepTableOrderAndHiddenOnesVanish()
    {
        Strip strip(3);
        // One bar across the full width, so that any column shows which query owns the lane.
        const auto whole = [] { return std::vector { QT(kStart, 1, BT::RUNNING, 1000) }; };
        // Added in uid order a, b, c but ordered c, a, b in the table.
        auto a = strip.add("#ff0000", whole(), 1);
        auto b = strip.add("#00ff00", whole(), 2);
        auto c = strip.add("#0000ff", whole(), 0);
        QCOMPARE(strip.widget.visibleQueriesOrdered(), (std::vector { c, a, b }));
        QImage image = strip.image();
        QCOMPARE(At(image, 100, 0), QColor("#0000ff"));
        QCOMPARE(At(image, 100, 1), QColor("#ff0000"));
        QCOMPARE(At(image, 100, 2), QColor("#00ff00"));
        // Three lanes of 8 pixels and two outline rows make 26; with one lane hidden it is 18.
        // Without lanes the height is 0, not 2.
        QCOMPARE(strip.widget.minimumSizeHint(), QSize(100, 26));

        a->visible = false;
        // The flag was changed on the shared query itself, so the widget is told to look at its
        // queries again.
        strip.widget.onQueriesChaned();
        QCOMPARE(strip.widget.visibleQueriesOrdered(), (std::vector { c, b }));
        QCOMPARE(strip.widget.minimumSizeHint(), QSize(100, 18));
        // No layout resizes the strip here. Lanes stretch with the height, and At() needs them at
        // 8 pixels.
        strip.widget.resize(200, 18);
        image = strip.image();
        QCOMPARE(At(image, 100, 0), QColor("#0000ff"));
        QCOMPARE(At(image, 100, 1), QColor("#00ff00"));

        strip.widget.removeQueryResults(c->info.uid);
        QCOMPARE(strip.widget.visibleQueriesOrdered(), (std::vector { b }));
        strip.widget.clear();
        QVERIFY(strip.widget.visibleQueriesOrdered().empty());
        QCOMPARE(strip.widget.minimumSizeHint(), QSize(100, 0));
        QCOMPARE(strip.widget.sizeHint(), QSize(0, 0));
        // clear() drops the time range along with the queries.
        QCOMPARE(strip.widget.duration().count(), 0);
    }

    void sameUidKeepsOneLane()
    {
        Strip strip;
        // A query without transitions still gets a lane; adding the same one again must not make a
        // second.
        auto q = strip.add("#ff0000", {}, 0);
        strip.widget.addQueryResult(q);
        QCOMPARE(strip.widget.visibleQueriesOrdered().size(), std::size_t { 1 });
    }

    void barsOutsideTheRangeAreClipped()
    {
        Strip strip(2);
        // A 1 ms range inside an hour-long run: the bars start and end millions of widths
        // away and must neither wrap around nor vanish.
        const long long hour = 3'600'000'000LL;
        // An hour is 3.6 billion µs, more than a 32-bit int holds, and about 719 million pixels at
        // this scale. The bar reaches that far to both sides of the range and must fill every
        // column checked.
        strip.add("#ff0000", { QT(kStart - hour, 1, BT::RUNNING, 2 * hour) }, 0);
        strip.add(
            "#00ff00", { QT(kStart + hour, 1, BT::RUNNING, hour), QT(kStart, 1, BT::SUCCESS) }, 1);
        const QImage image = strip.image();
        for (int x : { 0, 100, 199 })
            QCOMPARE(At(image, x, 0), QColor("#ff0000"));
        // The bar that starts an hour after the range leaves its lane white.
        QCOMPARE(At(image, 100, 1), QColor(Qt::white));
        // The SUCCESS at the range start: its mark is cut at the left edge.
        QCOMPARE(At(image, 0, 1).rgb(), QColor("#00ff00").darker(200).rgb());
        QCOMPARE(At(image, 1, 1), QColor(Qt::white));
    }

    // A column maps to x * 1001 / 200 µs past the start, rounded: 100 gives 500.5 and so 501, 199
    // gives 995.995 and so 996. Rows 0 and 9 are the outline of the 10-pixel strip and do not
    // seek.
    void clickSeeksToTheClickedMoment_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<long long>("expected"); // -1: no seek
        QTest::newRow("left edge") << 0 << 5 << kStart;
        QTest::newRow("middle") << 100 << 5 << kStart + 501;
        QTest::newRow("right edge") << 199 << 5 << kStart + 996;
        QTest::newRow("top outline") << 100 << 0 << -1LL;
        QTest::newRow("bottom outline") << 100 << 9 << -1LL;
    }
    void clickSeeksToTheClickedMoment()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(long long, expected);
        Strip strip;
        QSignalSpy seek(&strip.widget, &TimelineWidget::seekRequested);
        // The right button seeks as well; the slider test below covers the left one.
        QTest::mouseClick(&strip.widget, Qt::RightButton, {}, QPoint(x, y));
        if (expected < 0) {
            QCOMPARE(seek.count(), 0);
            return;
        }
        QCOMPARE(seek.count(), 1);
        QCOMPARE(seek.at(0).at(0).value<Microseconds>().count(), expected);
    }

    // Without setTimeRange() there is no moment a column could stand for, so the click must emit
    // nothing. Without a slider the margin is 0.
    void clickWithoutRangeIsIgnored()
    {
        TimelineWidget widget;
        widget.resize(200, 10);
        QSignalSpy seek(&widget, &TimelineWidget::seekRequested);
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(50, 5));
        QCOMPARE(seek.count(), 0);
        QCOMPARE(widget.getSliderMargin(), 0);
    }

    void sliderHandleSetsTheMargin()
    {
        QWidget parent;
        // Both children live on the stack and are declared after the parent. They are destroyed
        // before it, so it has no child left to delete.
        ReplaySlider slider(&parent);
        slider.setOrientation(Qt::Horizontal);
        TimelineWidget widget(&parent);
        widget.setSlider(&slider);
        widget.setTimeRange(Microseconds { kStart }, Microseconds { 1000 });
        widget.resize(220, 10);
        // Read from the widget rather than written as a number, since the test only relies on its
        // being positive.
        const int m = widget.getSliderMargin();
        QVERIFY(m > 0);
        QSignalSpy seek(&widget, &TimelineWidget::seekRequested);
        // The margin is not part of the time axis: column m - 1 is still outside, and column m is
        // the start of the range.
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(m - 1, 5));
        QCOMPARE(seek.count(), 0);
        QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(m, 5));
        QCOMPARE(seek.count(), 1);
        QCOMPARE(seek.at(0).at(0).value<Microseconds>().count(), kStart);
    }

    void toolTipShowsTheLaneStatistics()
    {
        Strip strip(2);
        // 4500 µs must show as 4 milliseconds, with the fraction dropped.
        strip.add(
            "#ff0000", { QT(kStart, 1, BT::RUNNING, 4500), QT(kStart + 5, 1, BT::FAILURE) }, 0);
        auto b = strip.add("#00ff00", { QT(kStart, 2, BT::SUCCESS) }, 1);
        b->info.type = QueryInfo::InstanceName;
        // Both the markup and the %1 must come out literally: the text may neither be read as rich
        // text nor have its %1 taken for a placeholder.
        b->info.filter = "main/<b>%1</b>";
        strip.widget.resize(200, 31); // two 14-pixel lanes and an empty row below them
        const auto ask = [&](int y) {
            QHelpEvent help(
                QEvent::ToolTip, QPoint(50, y), strip.widget.mapToGlobal(QPoint(50, y)));
            // The result of sendEvent() is the widget's own answer, true when it showed a tool tip
            // for that row.
            return QCoreApplication::sendEvent(&strip.widget, &help);
        };
        // With 14-pixel lanes, rows 1 to 14 belong to lane 0 and rows 15 to 28 to lane 1, so row
        // 20 asks for the second query and row 3 for the first.
        QVERIFY(ask(20));
        QCOMPARE(QToolTip::text(),
            "- Type: Instance Name\n- Filter: main/<b>%1</b>\n- Total Time in RUNNING state: 0 "
            "Milliseconds\n- Number of Successes: 1\n- Number of Failures: 0");
        QVERIFY(ask(3));
        QVERIFY(QToolTip::text().contains("- Type: Node Type\n- Filter: #ff0000\n- Total Time in "
                                          "RUNNING state: 4 Milliseconds"));
        QVERIFY(!ask(29)); // the empty rows below the lanes
        QVERIFY(!ask(0)); // the outline
        strip.widget.clear();
        QVERIFY(!ask(5));
    }

    void pictureIsTheStripAsSvg()
    {
        QTemporaryDir dir;
        Strip strip;
        strip.add("#ef2929", { QT(kStart + 250, 1, BT::RUNNING, 250) }, 0);
        // The suffix is appended, not swapped: the picture becomes "run.btstats.svg".
        const QString base = dir.filePath("run.btstats");
        QVERIFY(strip.widget.exportImage(base).has_value());

        QFile file(base + ".svg");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name().toString(), "svg");
        QCOMPARE(xml.attributes().value("viewBox").toString(), "-1 0 201 9");
        // Reads to the end because a syntax error only shows once the reader gets there.
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

        QSvgRenderer renderer(base + ".svg");
        QVERIFY(renderer.isValid());
        // Twice the 201 x 9 view box. As that starts at x = -1, strip column c lands at 2 * (c +
        // 1), so pixel 150 is column 74, inside the bar, and pixel 50 is column 24, before it.
        QImage image(402, 18, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        // Twice the strip's size: the bar sits at columns 100 ... 199, white around it.
        QCOMPARE(image.pixelColor(150, 9), QColor("#ef2929"));
        QCOMPARE(image.pixelColor(50, 9), QColor(Qt::white));
    }

    // A failed export comes back as an error with a text, not as an exception or an empty success.
    void pictureReportsAnUnwritablePath()
    {
        Strip strip;
        const auto result = strip.widget.exportImage("/nonexistent-folder/x.btstats");
        QVERIFY(!result.has_value());
        QVERIFY(!result.error().empty());
    }
};

// Supplies a main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTimeline)
#include "test_timeline.moc"
