#pragma once

#include "plugin_host/settings_key.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTableWidgetItem;

namespace Ui {
class IncludeFilesWidget;
}

namespace Keys {
/// Browsing for an include offers to store it relative to the tree file's folder.
inline const sapla::SettingsKey<bool> ResolveBrowseToLocal {
    QStringLiteral("resolveBrowseToLocal::include"), true
};
} // namespace Keys

/// The include list of one tree file, as written in the file (absolute, or relative to the tree
/// file's folder): one table row per include, drawn red while it names no existing ".xml" file.
/// Every change of the list is announced with `includesUpdated`; the widget stores nothing else.
class IncludeFilesWidget : public QWidget
{
    Q_OBJECT

public:
    /// Role of a row's item: the include names an existing ".xml" file.
    static constexpr int ValidRole = Qt::UserRole + 1;

    /** The editor of the includes of the tree file `filepath`; disabled for a never-saved file. */
    explicit IncludeFilesWidget(const QString& filepath, QWidget* parent = nullptr);
    ~IncludeFilesWidget() override;

    /** Fills the empty table with one row per path, in order; announces nothing. */
    void setInculdes(const QStringList& items);
    /** Announces the text of every row, in row order, empty rows included. */
    void updateIncludes();
    /** The file an include text names: cleaned and resolved against the tree file's folder. */
    QFileInfo getInfo(const QString& path) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void includesUpdated(QList<QString> includes);
    void openIncludeRequested(const QString& absolutePath);

private slots:
    void on_toolButtonAdd_clicked();
    void on_toolButtonRemove_clicked();
    void on_toolButtonOpen_clicked();
    void on_toolButtonImport_clicked();

private:
    /** Caps the table's height to its rows, at most 100 pixels. */
    void adjustHeight();
    /** Appends an empty row; its index. */
    int addItem();
    void checkItem(QTableWidgetItem* item);
    void updateButtons();

    Ui::IncludeFilesWidget* ui = nullptr;
    QString _parent_file_path;
};
