// The theme slot of the view hub.

#include "canvas/view_controller.h"

#include "canvas/node_widget.h"
#include "theme.h"

#include <QDebug>

#include <exception>

void ViewController::updateStyle(bool useResource)
{
    const AppliedStyle applied = UpdateStyle(useResource);
    try {
        QtNodes::NodeWidget::SetThemeStylesheet(applied.theme, applied.json);
    } catch (const std::exception& error) {
        // A theme must never end the program; the node widgets keep their last style sheet.
        qWarning() << "Node widget style of theme" << applied.theme << "not built:" << error.what();
    }
    emit styleUpdated();
}
