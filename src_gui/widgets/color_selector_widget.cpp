#include "color_selector_widget.h"

#include "data_prompts.h"

#include <QPainter>

ColorSelectorWidget::ColorSelectorWidget(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    connect(this, &QPushButton::clicked, this, &ColorSelectorWidget::onPushed);
}

void ColorSelectorWidget::setColor(QColor color)
{
    _selected_color = color;
    setStyleSheet(
        QStringLiteral("background-color: %1; border: none;").arg(color.name(QColor::HexRgb)));
    repaint();
    emit colorChanged();
}

void ColorSelectorWidget::onPushed()
{
    const QColor previous = _selected_color;
    const auto chosen = DataPrompts::current().color(
        nullptr, { previous, true, [this](const QColor& tried) { setColor(tried); } });
    // Every colour tried is shown already; one chosen without being tried is applied now.
    if (!chosen)
        setColor(previous);
    else if (*chosen != _selected_color)
        setColor(*chosen);
}

void ColorSelectorWidget::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    // A faint outline, so that a swatch of the page's own colour (white, light grey) still shows.
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 0, 80));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
