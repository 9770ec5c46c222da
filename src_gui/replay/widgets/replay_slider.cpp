#include "replay_slider.h"

#include <QApplication>
#include <QWheelEvent>

int SliderSetPositionStyle::styleHint(StyleHint hint, const QStyleOption* option,
    const QWidget* widget, QStyleHintReturn* returnData) const
{
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

ReplaySlider::ReplaySlider(QWidget* parent)
    : QSlider(parent)
    // Over the application's style by name: a proxy given the application style object itself
    // would take ownership of it.
    , _style(QApplication::style()->name())
{
    setFocusPolicy(Qt::NoFocus);
    setStyle(&_style);
}

ReplaySlider::~ReplaySlider()
{
    // The widget must not keep pointing at its own style while the base class is torn down.
    setStyle(nullptr);
}

void ReplaySlider::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}
