/*
 * Draws query results as lanes over a time range and turns mouse presses into seek times. The
 * range, the queries keyed by uid and the slider are the shared state; their setters end in
 * changed(), which renews layout and picture. Painting, tooltips and the minimum height take their
 * lanes from visibleQueriesOrdered(), and painting, tooltips and presses measure against
 * innerRect(), so a position means the same in each. Queries are read through their pointers at
 * every use, so code that alters one must call onQueriesChaned() afterwards.
 */
#include "timeline_widget.h"

#include "replay_slider.h"
#include "utils/save_file.h"

#include <QBuffer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QSvgGenerator>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLaneHeight = 8;

/** A pixel column as the nearest integer, halves away from zero. Log times can put a bar
 *  millions of widths away from a narrow range; such columns are pinned just outside the strip,
 *  where the clip removes them, instead of overflowing an int. */
double Column(double x, double width)
{
    // For a width of 100 the result stays between -108 and 208. Whole columns also let paintEvent
    // compare the two ends of a bar exactly.
    return std::round(std::clamp(x, -width - 8.0, 2.0 * width + 8.0));
}

QString TypeName(const sapla::QueryInfo& info)
{
    return QString::fromStdString(info.typeStr());
}

} // namespace

TimelineWidget::TimelineWidget(QWidget* parent)
    : QWidget(parent)
{
    changed();
}

void TimelineWidget::setSlider(ReplaySlider* slider)
{
    _replay_slider = slider;
    changed();
}

void TimelineWidget::setTimeRange(Microseconds start, Microseconds duration)
{
    _start_time = start;
    _duration = duration;
    changed();
}

void TimelineWidget::addQueryResult(sapla::LogQuery::Ptr query)
{
    // Null is refused here, the one place that inserts, so sorting, painting and tooltips can
    // dereference every stored entry.
    if (!query)
        return;
    const int uid = query->info.uid;
    _queries[uid] = std::move(query);
    changed();
}

void TimelineWidget::removeQueryResults(int uid)
{
    _queries.erase(uid);
    changed();
}

void TimelineWidget::onQueriesChaned()
{
    changed();
}

void TimelineWidget::clear()
{
    _start_time = Microseconds { 0 };
    _duration = Microseconds { 0 };
    _queries.clear();
    changed();
}

std::vector<sapla::LogQuery::Ptr> TimelineWidget::visibleQueriesOrdered() const
{
    std::vector<sapla::LogQuery::Ptr> lanes;
    for (const auto& [uid, query] : _queries) {
        if (query->visible)
            lanes.push_back(query);
    }
    // The map yields ascending uids and the sort is stable, so queries of equal order keep their
    // uid order and lanes do not swap between calls.
    std::stable_sort(lanes.begin(), lanes.end(),
        [](const auto& a, const auto& b) { return a->order < b->order; });
    return lanes;
}

int TimelineWidget::getSliderMargin() const
{
    if (!_replay_slider)
        return 0;
    // Only the generic widget state: the handle of a default horizontal slider.
    QStyleOptionSlider option;
    option.initFrom(_replay_slider);
    const QRect handle = _replay_slider->style()->subControlRect(
        QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, _replay_slider);
    return static_cast<int>(std::ceil(handle.width() * 0.5));
}

QRect TimelineWidget::innerRect() const
{
    const int m = getSliderMargin();
    // One pixel on each side is left to the frame: with a margin of 5 and a width of 200 the
    // inside is columns 5 to 194, and paintEvent's outline lies on 4 and 195.
    return { m, 1, width() - 2 * m, height() - 2 };
}

void TimelineWidget::changed()
{
    // The lane count feeds minimumSizeHint(), so a repaint alone would leave the layout at the old
    // height.
    updateGeometry();
    update();
}

bool TimelineWidget::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);

    const auto lanes = visibleQueriesOrdered();
    if (lanes.empty())
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QRect inner = innerRect();
    // The division must match the one in paintEvent. Three lanes in 26 inner rows get 8 each; the
    // 2 rows left over belong to no lane and would index past the end without the row test below.
    const int laneHeight = inner.height() / static_cast<int>(lanes.size());
    const int row = help->pos().y() - inner.top();
    if (!inner.contains(help->pos()) || laneHeight <= 0
        || row >= laneHeight * static_cast<int>(lanes.size()))
        return false;

    const sapla::LogQuery& query = *lanes[static_cast<std::size_t>(row / laneHeight)];
    // One arg() call with all the texts replaces the markers in a single pass, so a filter that
    // itself contains "%3" is shown as it is.
    const QString text = QStringLiteral("- Type: %1\n- Filter: %2\n- Total Time in RUNNING state: "
                                        "%3 Milliseconds\n- Number of Successes: %4\n"
                                        "- Number of Failures: %5")
                             .arg(TypeName(query.info), QString::fromStdString(query.info.filter),
                                 QString::number(query.results.running_duration.count() / 1000),
                                 QString::number(query.results.success_count),
                                 QString::number(query.results.failure_count));
    QToolTip::showText(help->globalPos(), text);
    return true;
}

QSize TimelineWidget::sizeHint() const
{
    // Layouts raise this to minimumSizeHint(), so the number of lanes alone decides the preferred
    // height.
    return { 0, 0 };
}

QSize TimelineWidget::minimumSizeHint() const
{
    const auto lanes = static_cast<int>(visibleQueriesOrdered().size());
    return { 100, lanes == 0 ? 0 : kLaneHeight * lanes + 2 };
}

void TimelineWidget::mousePressEvent(QMouseEvent* event)
{
    // Accepted before the checks, so a press on the margin or without a range does not travel on
    // to the parent either.
    event->accept();
    const QPoint p = event->position().toPoint();
    const QRect inner = innerRect();
    if (!inner.contains(p) || _duration.count() <= 0)
        return;
    // A press 50 columns into an inside 200 wide gives 0.25, which is 250000 microseconds into a
    // range of one second.
    const double fraction = double(p.x() - inner.left()) / double(inner.width());
    const double offset = std::round(fraction * static_cast<double>(_duration.count()));
    // The fraction lies in [0, 1), so the offset stays inside the range.
    const auto usec = static_cast<std::int64_t>(
        std::clamp(offset, 0.0, static_cast<double>(_duration.count())));
    emit seekRequested(_start_time + Microseconds { usec });
}

void TimelineWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const int m = getSliderMargin();
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    painter.drawRect(QRect(m - 1, 0, width() - 2 * m + 1, height() - 1));

    const auto lanes = visibleQueriesOrdered();
    // One less than the duration puts the last microsecond of the range at the full width.
    // Durations of 0 and 1 stop below with the empty frame, before anything is divided by the
    // span.
    const double span = static_cast<double>(_duration.count()) - 1.0;
    if (lanes.empty() || span <= 0.0)
        return;

    const QRect inner = innerRect();
    // The clip is given in widget coordinates, so it has to come before the translation that moves
    // the origin to the inside's corner.
    painter.setClipRect(inner);
    painter.translate(inner.topLeft());
    const double w = inner.width();
    const int h = inner.height() / static_cast<int>(lanes.size());
    const double start = static_cast<double>(_start_time.count());

    double y = 0;
    for (const auto& query : lanes) {
        const QColor color(QString::fromStdString(query->color));
        const QColor dark = color.darker(200);
        std::vector<double> marks;
        for (const sapla::QueryTransition& t : query->results.transitions) {
            const double r = (static_cast<double>(t.transition.timestamp.count()) - start) / span;
            // With a span of 1000 and a width of 200, a transition 250 after the start that lasts
            // 100 runs from column 50 to 70.
            const double x1 = Column(w * r, w);
            const double x2 = Column(w * (r + static_cast<double>(t.duration.count()) / span), w);
            // A bar whose ends round to the same column is skipped, but its mark below is still
            // kept.
            if (x2 != x1)
                painter.fillRect(QRectF(x1 - 0.5, y - 0.5, x2 - x1, h), color);
            if (t.transition.status == BT::SUCCESS || t.transition.status == BT::FAILURE)
                marks.push_back(x2);
        }
        // Marks wait until the lane's bars are all drawn, otherwise the next bar would paint over
        // the mark at its start.
        for (double x : marks)
            painter.fillRect(QRectF(x - 2.5, y - 0.5, 3, h), dark);
        y += h;
    }
}

sapla::Valid TimelineWidget::exportImage(const QString& basePath)
{
    const QString path = basePath + ".svg";
    const int m = getSliderMargin();
    QBuffer buffer;
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setViewBox(QRect(m - 1, 0, width() - 2 * m + 1, height() - 1));
    generator.setSize(QSize(width() * 5, height() * 5));
    generator.setResolution(320);
    {
        // The generator completes the SVG when its painter ends, so the painter must be gone
        // before the buffer is read.
        QPainter painter(&generator);
        render(&painter, QPoint(0, 0), QRegion(),
            QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }

    return sapla::WriteFileAtomically(path, buffer.data());
}
