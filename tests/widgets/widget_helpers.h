/*
 * Builds node models and instances for widget tests, writes display settings, and finds, locates
 * and presses child widgets. Port supplies the entries for Model, whose result goes into Instance.
 * The functions are inline so that several source files can include them.
 */
#pragma once

#include "canvas/node_widget.h"
#include "canvas/port_edit.h"

#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QApplication>
#include <QGridLayout>
#include <QSettings>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace widget_test {

inline sapla::PortModel Port(std::string name, BT::PortDirection direction,
    std::string defaultValue = {}, std::string description = {})
{
    sapla::PortModel port;
    port.name = std::move(name);
    port.direction = direction;
    port.default_value = std::move(defaultValue);
    port.description = std::move(description);
    return port;
}

inline sapla::NodeModel::Ptr Model(std::string name, BT::NodeType type,
    std::vector<sapla::PortModel> ports = {}, std::string icon = {})
{
    auto model = std::make_shared<sapla::NodeModel>();
    model->name = std::move(name);
    model->type = type;
    model->ports = std::move(ports);
    model->icon_name = std::move(icon);
    return model;
}

// Makes a new instance on each call; several instances may share one model through the shared
// pointer.
inline sapla::NodeInstance::Ptr Instance(sapla::NodeModel::Ptr model)
{
    return std::make_shared<sapla::NodeInstance>(std::move(model));
}

/** Display settings as the preferences store them. */
inline void SetDisplay(bool showPorts, bool multirow, bool adaptive, bool prepost)
{
    // A default-constructed QSettings takes organisation, application and format from process-wide
    // values. What is written here stays for later tests until it is overwritten.
    QSettings settings;
    settings.setValue("Settings::ports_show", showPorts);
    settings.setValue("Settings::multirow_ports", multirow);
    settings.setValue("Settings::multirow_adaptive", adaptive);
    settings.setValue("Settings::prepost_show", prepost);
}

inline std::vector<PortEdit*> Editors(QWidget* widget)
{
    const auto list = widget->findChildren<PortEdit*>();
    return { list.begin(), list.end() };
}

/** Grid row, column and spans of `widget` in `grid`; {-1,...} when it is not there. */
struct GridPos
{
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
    bool operator==(const GridPos&) const = default;
};

// The widget must have a parent. A parent with no layout, or with one that is not a grid, gives
// the default position, and so does a widget that the grid does not hold directly.
inline GridPos PositionIn(QWidget* widget)
{
    GridPos pos;
    auto* grid = qobject_cast<QGridLayout*>(widget->parentWidget()->layout());
    if (!grid || grid->indexOf(widget) < 0)
        return pos;
    grid->getItemPosition(
        grid->indexOf(widget), &pos.row, &pos.column, &pos.rowSpan, &pos.columnSpan);
    return pos;
}

/** Two left presses at `pos`, as the framework delivers a double click to an embedded widget. */
inline void DoublePress(QWidget* widget, QPoint pos)
{
    // Both presses are ordinary press events; QTest::mouseDClick would send the separate
    // double-click event instead.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

/** The centre of `child` in the coordinates of `widget`. */
inline QPoint CentreIn(QWidget* widget, QWidget* child)
{
    // The centre is taken in the child's own coordinates first, and mapTo requires the child to
    // lie inside the widget's hierarchy.
    return child->mapTo(widget, child->rect().center());
}

} // namespace widget_test
