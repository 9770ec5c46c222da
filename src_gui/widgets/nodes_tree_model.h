#pragma once

#include <QMap>
#include <QStandardItemModel>
#include <QString>

class QStandardItem;

/// The node models of the library as an item model: one bold row per node type ("Action" to
/// "SubTree") with one child row per model, kept in name order. The palette and the insert-node
/// pop-up share one instance; dragging a model row carries its name as "ModelNameID".
class NodesTreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum DataRole {
        ModelNameID = Qt::UserRole + 2,
        ModelEditable = Qt::UserRole + 6,
        ModelBuiltin = Qt::UserRole + 7,
    };

    /// The format of a dragged model row: the model's name in UTF-8.
    static constexpr const char* ModelNameFormat = "ModelNameID";

    explicit NodesTreeModel(QObject* parent = nullptr);
    ~NodesTreeModel() override;

    /** Adds a row for the model under the category `type` (a node-type text). */
    void addModel(QString modelName, QString type, bool isBuiltin, bool editable);
    /** Puts the row under the category `type` where sorting the whole model by name puts it
        (after the rows of the same name). */
    void addModel(QStandardItem* item, QString type);
    /** Removes the first row of that name under `type`; nothing when there is none. */
    void removeModel(QString modelName, QString type);

protected:
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    QMap<QString, QStandardItem*> _typeNodes;
};
