#pragma once

#include <QColor>
#include <QPushButton>

/// A flat colour swatch: shows its colour and, when clicked, lets the user pick another one.
/// Every colour tried in the picker is applied and announced at once.
class ColorSelectorWidget : public QPushButton
{
    Q_OBJECT

public:
    explicit ColorSelectorWidget(QWidget* parent = nullptr);

    QColor color() const { return _selected_color; }
    /** Stores and shows the colour (without its alpha) and emits colorChanged(), also when the
        colour is unchanged. */
    void setColor(QColor color);

signals:
    void colorChanged();

public slots:
    /** Runs the colour picker; Cancel puts the colour from before it back. */
    void onPushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _selected_color = QColor(Qt::transparent);
};
