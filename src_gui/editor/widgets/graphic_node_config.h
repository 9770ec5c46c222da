#pragma once

#include "plugin_host/settings_key.h"
#include "sapla_types.h"

#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <map>
#include <string>

class QGridLayout;
class QLabel;
class QPlainTextEdit;
class Ui_graphic_node_config;

namespace Keys {
inline const sapla::SettingsKey<QByteArray> GraphicNodeConfigGeometry {
    QStringLiteral("GraphicNodeConfig::geometry"), {}
};
} // namespace Keys

/// Edits one node of a tree: its instance name, pre- and post-condition scripts, the port
/// remapping of a SubTree node and its description. The node is written only on Ok.
class GraphicNodeConfig : public QDialog
{
    Q_OBJECT

public:
    /// The editor row of one condition attribute.
    struct ConditionWidgets
    {
        QLabel* name = nullptr;
        QPlainTextEdit* text_code = nullptr;
    };

    /// Item data role of the value column that holds the row's port.
    static constexpr int PortRole = Qt::UserRole + 3;

    /** `v3Mode`: format generation 3, where nodes have no conditions. */
    GraphicNodeConfig(sapla::NodeInstance::Ptr instance, bool v3Mode, QWidget* parent);
    ~GraphicNodeConfig() override;

    /** Shows the tab of the clicked part of the node and focuses its editor. */
    void openTab(QtNodes::ClickedArea area, int index);

    /** Stores the geometry and, when accepted, writes the dialog into the node. */
    void done(int result) override;

signals:
    void textWidgetFocusRequested(QPlainTextEdit* textEdit);

private slots:
    void on_buttonAdd_clicked();
    void on_buttonRemove_clicked();
    void on_tablePorts_cellChanged(int row, int column);
    void on_tablePorts_itemSelectionChanged();

private:
    ConditionWidgets appendToLayout(QGridLayout* layout, QString name, QString code);
    void addRemapPort(const sapla::PortModel& port, const std::string& value);
    void checkValidation();
    void focusTextWidget(QPlainTextEdit* textEdit);
    /** Emits the focus request for the editor of condition row `index` (-1: the first). */
    void focusCondition(QGridLayout* layout, int index);
    void writeToInstance();

    Ui_graphic_node_config* ui = nullptr;
    sapla::NodeInstance::Ptr _instance;
    std::map<sapla::NodeAttribute, ConditionWidgets> _conditions_widgets;
    bool _v3Mode = false;
};
