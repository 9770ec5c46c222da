#pragma once

#include "sapla2/bt_types.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>

class TimelineWidget;

namespace Ui {
class ReplayControlsWidget;
} // namespace Ui

/// The replay's footer: speed, play/pause, one-transition steps, the timeline above the time
/// slider and the time label. It knows nothing of logs: it keeps the current time range and
/// turns the user's actions and its 12 ms playback tick into requests, and follows the
/// position reported back through onPositionUpdated().
///
/// The slider counts milliseconds from the range start.
class ReplayControlsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ReplayControlsWidget(QWidget* parent = nullptr);
    ~ReplayControlsWidget() override;

    TimelineWidget* timeline() const;

    /** The range the slider spans; baseTime (the log's first transition) is the label's 0. */
    void setTimeRange(Microseconds rangeStart, Microseconds rangeDuration, Microseconds baseTime);
    /** Pauses and puts the slider at the range start. */
    void stop();
    /** Pauses, disables the slider and the play button and clears the timeline; the next
        range starts the slider at its start. */
    void reset();
    void setPlaying(bool playing);
    bool isPlaying() const { return _playing; }
    /** Sets the speed factor without touching the spin box. */
    void setSpeed(float speed);
    float speed() const { return _speed; }

    /** The time of a slider position. */
    Microseconds toAbsolute(std::int64_t msec) const;
    /** The slider position of a time, truncated toward zero. */
    std::int64_t toRelative(Microseconds time) const;

signals:
    void nextTransition();
    void previousTransition();
    void moveForward(Microseconds time);
    void seekTime(Microseconds time);

public slots:
    void onPositionUpdated(Microseconds position);
    void onPlayClicked();
    void onBackwardClicked();
    void onForwardClicked();
    void onTimeSliderMoved(int position);
    void onTimeSliderPressed();
    void onTimeSliderReleased();
    void onStateUpdated();
    void onSpeedChanged(double speed_multiplier);
    void onTimeChanged(std::int64_t value);

private:
    void onPlayTick();
    void reserveLabelWidth(Microseconds from, Microseconds to);

    Ui::ReplayControlsWidget* ui = nullptr;
    bool _playing = false;
    float _speed = 1.0f;
    Microseconds _start_posix { 0 };
    Microseconds _base_posix { 0 };
    bool _has_range = false; // false until a range is set and after reset()
    QTimer _play_timer;
};
