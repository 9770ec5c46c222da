#pragma once

#include <QProxyStyle>
#include <QSlider>

/// A style whose left click on a slider groove puts the handle at the clicked point at once.
class SliderSetPositionStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr, QStyleHintReturn* returnData = nullptr) const override;
};

/// The replay's time slider: jumps to the clicked point, never takes the keyboard focus and
/// leaves the mouse wheel to its parent.
class ReplaySlider : public QSlider
{
    Q_OBJECT

public:
    explicit ReplaySlider(QWidget* parent = nullptr);
    ~ReplaySlider() override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    SliderSetPositionStyle _style;
};
