#pragma once

#include "sapla2/base.h"
#include "sapla2/bt_types.h"
#include "sapla2/query.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <map>
#include <vector>

class ReplaySlider;

/// The strip above the replay slider: one lane per visible query, in table order, with the
/// query's RUNNING intervals as bars and every SUCCESS or FAILURE as a darker mark. Its drawing
/// area follows the slider's handle travel, so a moment sits above its slider position.
class TimelineWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TimelineWidget(QWidget* parent = nullptr);

    /** Remembers the slider whose handle sets the horizontal margin. */
    void setSlider(ReplaySlider* slider);
    /** The shown time range. */
    void setTimeRange(Microseconds start, Microseconds duration);
    /** Adds or replaces the lane of the query's uid. */
    void addQueryResult(sapla::LogQuery::Ptr query);
    /** Drops the lane of that uid, if any. */
    void removeQueryResults(int uid);
    /** Repaints after a change of visibility, colour or order of a query. */
    void onQueriesChaned();
    /** No range and no queries. */
    void clear();
    /** Writes the strip as an SVG picture to basePath + ".svg". */
    sapla::Valid exportImage(const QString& basePath);

    /** The lanes: the visible queries, by order. */
    std::vector<sapla::LogQuery::Ptr> visibleQueriesOrdered() const;
    /** Half the slider handle's width, rounded up; 0 without a slider. */
    int getSliderMargin() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    Microseconds startTime() const { return _start_time; }
    Microseconds duration() const { return _duration; }

signals:
    void seekRequested(Microseconds time);
    void timeRangeChangeRequested(Microseconds start, Microseconds duration);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    QRect innerRect() const;

    Microseconds _start_time { 0 };
    Microseconds _duration { 0 };
    std::map<int, sapla::LogQuery::Ptr> _queries;
    // Not owned: the controls' slider, a sibling that Qt may delete before this widget.
    QPointer<ReplaySlider> _replay_slider;
};
