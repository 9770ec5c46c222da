#pragma once

#include <QWidget>

class QBoxLayout;
class QFrame;

/// The small bar beside a node whose breakpoint waits: "Continue", "FAILURE" and "SUCCESS".
/// Its user embeds it in the canvas scene, keeps the uid in the dynamic property "uid" and
/// turns the three signals into answers.
class GraphicsHookPrompt : public QWidget
{
    Q_OBJECT

public:
    explicit GraphicsHookPrompt(QWidget* parent = nullptr);

    /** Lays the buttons out in a row (Qt::Horizontal) or a column (Qt::Vertical). */
    void setButtonsOrientation(Qt::Orientation orientation);
    Qt::Orientation buttonsOrientation() const { return _orientation; }

signals:
    void continueSelected();
    void failureSelected();
    void successSelected();

private:
    QFrame* _frame = nullptr;
    QBoxLayout* _layout = nullptr;
    // The first call must rebuild the layout into a column, so the start is the other way.
    Qt::Orientation _orientation = Qt::Horizontal;
};
