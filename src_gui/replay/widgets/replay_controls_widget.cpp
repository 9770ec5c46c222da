#include "replay_controls_widget.h"

#include "ui_replay_controls_widget.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QIcon>
#include <QSignalBlocker>
#include <QTime>

#include <algorithm>
#include <limits>

namespace {

constexpr int kTickMs = 12;
constexpr std::int64_t kUsPerMs = 1000;
constexpr std::int64_t kMsPerDay = 86'400'000;

const QIcon& PlayIcon()
{
    // Loaded once and never freed, so that no icon outlives the application object.
    static const QIcon* icon = new QIcon(QStringLiteral(":/resources/icons_svg/player_play.svg"));
    return *icon;
}

const QIcon& PauseIcon()
{
    static const QIcon* icon = new QIcon(QStringLiteral(":/resources/icons_svg/player_pause.svg"));
    return *icon;
}

int ToSliderValue(std::int64_t msec)
{
    return static_cast<int>(std::clamp<std::int64_t>(
        msec, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/** The label text of a time after the log's first transition. */
QString FormatElapsed(std::int64_t usec)
{
    // Less than a millisecond either side reads zero: the range of a run shorter than 1 ms
    // starts up to 1 ms before its first transition, and a negative zero means nothing.
    if (usec < 0 && usec > -kUsPerMs)
        usec = 0;
    if (usec < 0)
        return "-"
            + FormatElapsed(usec == std::numeric_limits<std::int64_t>::min()
                    ? std::numeric_limits<std::int64_t>::max()
                    : -usec);
    const std::int64_t s = usec / 1'000'000;
    const std::int64_t ms = usec / kUsPerMs;
    const QString format = s < 60 ? QStringLiteral("ss.zzz")
        : s < 3600                ? QStringLiteral("mm:ss.zzz")
                                  : QStringLiteral("hh:mm:ss.zzz");
    const QString time
        = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % kMsPerDay)).toString(format);
    if (s > 86399)
        return QStringLiteral("%1d, %2").arg(QString::number(ms / kMsPerDay), time);
    return time;
}

} // namespace

ReplayControlsWidget::ReplayControlsWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ReplayControlsWidget)
{
    ui->setupUi(this);
    reset();
    onStateUpdated();
    ui->timelineWidget->setSlider(ui->sliderTime);
    _play_timer.setInterval(kTickMs);

    connect(&_play_timer, &QTimer::timeout, this, &ReplayControlsWidget::onPlayTick);
    connect(ui->buttonPlay, &QPushButton::clicked, this, &ReplayControlsWidget::onPlayClicked);
    connect(
        ui->buttonBackward, &QPushButton::clicked, this, &ReplayControlsWidget::onBackwardClicked);
    connect(
        ui->buttonForward, &QPushButton::clicked, this, &ReplayControlsWidget::onForwardClicked);
    connect(ui->sliderTime, &QSlider::sliderMoved, this, &ReplayControlsWidget::onTimeSliderMoved);
    connect(
        ui->sliderTime, &QSlider::valueChanged, this, [this](int value) { onTimeChanged(value); });
    connect(
        ui->sliderTime, &QSlider::sliderPressed, this, &ReplayControlsWidget::onTimeSliderPressed);
    connect(ui->sliderTime, &QSlider::sliderReleased, this,
        &ReplayControlsWidget::onTimeSliderReleased);
    connect(ui->spinBoxSpeed, &QDoubleSpinBox::valueChanged, this,
        &ReplayControlsWidget::onSpeedChanged);
    connect(
        ui->timelineWidget, &TimelineWidget::seekRequested, this, &ReplayControlsWidget::seekTime);
}

ReplayControlsWidget::~ReplayControlsWidget()
{
    delete ui;
}

TimelineWidget* ReplayControlsWidget::timeline() const
{
    return ui->timelineWidget;
}

Microseconds ReplayControlsWidget::toAbsolute(std::int64_t msec) const
{
    return _start_posix + Microseconds { msec * kUsPerMs };
}

std::int64_t ReplayControlsWidget::toRelative(Microseconds time) const
{
    return (time - _start_posix).count() / kUsPerMs;
}

void ReplayControlsWidget::onPlayTick()
{
    if (!_playing)
        return;
    // In 64 bits: a float sum stops advancing on long logs.
    const std::int64_t step = static_cast<std::int64_t>(static_cast<double>(_speed) * kTickMs);
    emit moveForward(toAbsolute(ui->sliderTime->value() + step));
}

void ReplayControlsWidget::onPositionUpdated(Microseconds position)
{
    // Without a range the slider has no zero to count from; the range that follows places it.
    if (!_has_range)
        return;
    ui->sliderTime->setValue(ToSliderValue(toRelative(position)));
}

void ReplayControlsWidget::onTimeChanged(std::int64_t value)
{
    const Microseconds absolute = toAbsolute(value);
    const QString text = FormatElapsed((absolute - _base_posix).count());
    ui->labelTime->setText(text);
    if (_base_posix.count() / kUsPerMs > 1'000'000'000'000LL) {
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(absolute.count() / kUsPerMs);
        ui->labelTime->setToolTip(date.toString(QStringLiteral("[yyyy/MM/dd] HH:mm:ss.zzz")));
    } else {
        ui->labelTime->setToolTip(text);
    }
}

void ReplayControlsWidget::setTimeRange(
    Microseconds rangeStart, Microseconds rangeDuration, Microseconds baseTime)
{
    // The first range after a reset starts at its start: the position kept from a previous
    // log means nothing in this one.
    const Microseconds position = _has_range ? toAbsolute(ui->sliderTime->value()) : rangeStart;
    _has_range = true;
    _start_posix = rangeStart;
    _base_posix = baseTime;
    ui->sliderTime->setMinimum(0);
    ui->sliderTime->setMaximum(
        ToSliderValue(std::max<std::int64_t>(0, rangeDuration.count() / kUsPerMs)));

    const QSignalBlocker blocker(ui->sliderTime);
    ui->sliderTime->setValue(
        position > rangeStart ? ToSliderValue((position - rangeStart).count() / kUsPerMs) : 0);
    ui->sliderTime->setEnabled(true);
    ui->timelineWidget->setTimeRange(rangeStart, rangeDuration);
    onTimeChanged(ui->sliderTime->value());
    ui->buttonPlay->setEnabled(true);
    reserveLabelWidth(rangeStart - _base_posix, rangeStart + rangeDuration - _base_posix);
}

void ReplayControlsWidget::reserveLabelWidth(Microseconds from, Microseconds to)
{
    // Room for the longest text of the range, so that the slider and the timeline above it do
    // not shift sideways each time the label gains a field (at one minute, at one hour).
    const QFontMetrics metrics = ui->labelTime->fontMetrics();
    int width = metrics.horizontalAdvance(QStringLiteral("00:000"));
    for (const Microseconds t : { from, to }) {
        QString text = FormatElapsed(t.count());
        // Every digit as the widest one: the fields keep their length, their digits change.
        for (QChar& c : text) {
            if (c.isDigit())
                c = QLatin1Char('0');
        }
        width = std::max(width, metrics.horizontalAdvance(text));
    }
    const QMargins margins = ui->labelTime->contentsMargins();
    ui->labelTime->setMinimumWidth(
        width + margins.left() + margins.right() + 2 * ui->labelTime->margin() + 2);
}

void ReplayControlsWidget::onPlayClicked()
{
    _playing = !_playing;
    if (_playing)
        _play_timer.start();
    else
        _play_timer.stop();
    onStateUpdated();
}

void ReplayControlsWidget::setPlaying(bool playing)
{
    if (playing != _playing)
        onPlayClicked();
}

void ReplayControlsWidget::onStateUpdated()
{
    ui->buttonPlay->setIcon(_playing ? PauseIcon() : PlayIcon());
    ui->buttonPlay->setToolTip(_playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void ReplayControlsWidget::onBackwardClicked()
{
    setPlaying(false);
    emit previousTransition();
}

void ReplayControlsWidget::onForwardClicked()
{
    setPlaying(false);
    emit nextTransition();
}

void ReplayControlsWidget::onTimeSliderMoved(int position)
{
    emit seekTime(toAbsolute(position));
}

void ReplayControlsWidget::onTimeSliderPressed()
{
    ui->sliderTime->setProperty("wasPlaying", _playing);
    setPlaying(false);
    emit seekTime(toAbsolute(ui->sliderTime->value()));
}

void ReplayControlsWidget::onTimeSliderReleased()
{
    setPlaying(ui->sliderTime->property("wasPlaying").toBool());
}

void ReplayControlsWidget::onSpeedChanged(double speed_multiplier)
{
    _speed = static_cast<float>(speed_multiplier);
}

void ReplayControlsWidget::setSpeed(float speed)
{
    _speed = speed;
}

void ReplayControlsWidget::stop()
{
    setPlaying(false);
    ui->sliderTime->setValue(0);
}

void ReplayControlsWidget::reset()
{
    setPlaying(false);
    _has_range = false;
    ui->sliderTime->setValue(0);
    ui->sliderTime->setEnabled(false);
    // Without a range there is no time to show; the label goes back to its empty form.
    ui->labelTime->setText(QStringLiteral("00:000"));
    ui->labelTime->setToolTip(QString());
    ui->timelineWidget->clear();
    ui->buttonPlay->setEnabled(false);
}
