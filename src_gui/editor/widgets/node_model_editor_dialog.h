#pragma once

#include "plugin_host/settings_key.h"
#include "sapla2/models.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <memory>
#include <string>

namespace Ui {
class NodeModelEditorDialog;
}

namespace Keys {
inline const sapla::SettingsKey<QByteArray> NodeModelEditorDialogGeometry {
    QStringLiteral("NodeModelEditorDialog::geometry"), {}
};
} // namespace Keys

/// Defines one node model: its type, its ID and its ordered ports. It serves four modes: New (a
/// model of a requested type), Edit (a model of the library), Clone (a copy under a fresh name)
/// and View (Edit made read-only). It reads the library only to fill itself and to test names,
/// and never changes it; the caller reads `getModel()` after acceptance.
class NodeModelEditorDialog : public QDialog
{
    Q_OBJECT

public:
    /** New: an empty model of type `type` ("Action", ..., "SubTree"); empty means Action. */
    NodeModelEditorDialog(
        std::shared_ptr<sapla::NodeModelLibrary> modelLibrary, QString type, QWidget* parent);
    /** Edit (`clone` false) or Clone (`clone` true) of the library's model `toEdit`; a name
        the library lacks opens an empty dialog, as New without a type. */
    NodeModelEditorDialog(std::shared_ptr<sapla::NodeModelLibrary> modelLibrary, QString toEdit,
        bool clone, QWidget* parent);
    ~NodeModelEditorDialog() override;

    /** Turns the dialog into a viewer that can only be closed. */
    void setReadOnly();
    /** Shows the exclamation icon with `text` as its tooltip; an empty text hides it. */
    void setWarning(QString text);
    /** The model the form describes: Editable only, no icon, ports without types. */
    sapla::NodeModel getModel();

private slots:
    void on_buttonAdd_clicked();
    void on_buttonRemove_clicked();
    void on_lineeditName_textEdited(const QString& text);
    void on_tablePorts_cellChanged(int row, int column);
    void on_tablePorts_itemSelectionChanged();

private:
    void init(QString type);
    void addPort(
        std::string name, int direction, std::string defaultValue, std::string Description);
    void moveSelectedRow(int distance);
    void checkValidation();

    Ui::NodeModelEditorDialog* ui = nullptr;
    std::shared_ptr<sapla::NodeModelLibrary> _model_library;
    QString _editing_model;
};
