/*
 * Builds the framed answer bar from a fixed table of three buttons and turns each click into one
 * of three signals. The buttons belong to the frame, while the box layout is a replaceable
 * arrangement of them. The constructor fills a row first and then has setButtonsOrientation() turn
 * it into a column, so the start and later changes take the same path.
 */
#include "graphics_hook_prompt.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QPushButton>

namespace {

QBoxLayout* ButtonsLayout(Qt::Orientation orientation)
{
    auto* layout = new QBoxLayout(
        orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    return layout;
}

} // namespace

GraphicsHookPrompt::GraphicsHookPrompt(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _frame = new QFrame(this);
    _frame->setStyleSheet(
        "QFrame{ background-color: rgba(255,255,255,0.5);border-width: 1px;border-style: "
        "solid;border-radius: 4px;border-color: rgb(0,0,0);}");
    outer->addWidget(_frame);

    _layout = ButtonsLayout(Qt::Horizontal);
    _frame->setLayout(_layout);
    _orientation = Qt::Horizontal;

    auto* group = new QButtonGroup(this);
    const struct
    {
        const char* text;
        const char* name;
    } buttons[] = {
        { "Continue", "promptContinue" },
        { "FAILURE", "promptFailure" },
        { "SUCCESS", "promptSuccess" },
    };
    int id = 0;
    // The ids follow the table order, 0 to 2, and the click handler tests these numbers, so
    // reordering the table alone would swap the answers.
    for (const auto& entry : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(entry.text), _frame);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setProperty("small", true);
        _layout->addWidget(button);
        group->addButton(button, id++);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int clicked) {
        if (clicked == 0)
            emit continueSelected();
        else if (clicked == 1)
            emit failureSelected();
        else
            emit successSelected();
    });

    setButtonsOrientation(Qt::Vertical);
}

void GraphicsHookPrompt::setButtonsOrientation(Qt::Orientation orientation)
{
    if (orientation == _orientation)
        return;
    _orientation = orientation;
    QBoxLayout* next = ButtonsLayout(orientation);
    while (QLayoutItem* item = _layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            next->addWidget(widget);
        delete item;
    }
    // A widget refuses a second layout while it has one, so the old one goes before setLayout().
    // It is empty by now, and the buttons stay children of the frame.
    delete _layout;
    _frame->setLayout(next);
    _layout = next;
    _frame->adjustSize();
    adjustSize();
}
