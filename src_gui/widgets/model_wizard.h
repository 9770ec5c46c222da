#pragma once

#include <sapla2/models.h>

#include <QDialog>
#include <QString>

namespace Ui {
class ModelWizard;
} // namespace Ui

/// The "Model Importer": builds a model for one node element whose model the library lacks.
class ModelWizard : public QDialog
{
    Q_OBJECT

public:
    /** `xml_text` holds one node element (leading blanks allowed). */
    explicit ModelWizard(QString xml_text, QWidget* parent = nullptr);
    ~ModelWizard() override;

    /** A new model from the form: the node's model name, the chosen type and port directions. */
    sapla::NodeModel::Ptr getNodeModel();

private:
    void showTypeChoices(int childCount);
    void addPortRow(const QString& name);

    Ui::ModelWizard* ui = nullptr;
};
