#pragma once

#include "plugin_host/settings_key.h"
#include "sapla2/query.h"

#include <QMetaType>
#include <QWidget>

#include <optional>
#include <vector>

class QueriesModel;

namespace Ui {
class QueryBuilderWidget;
} // namespace Ui

Q_DECLARE_METATYPE(sapla::LogQuery::Ptr)

/// The folders the query panel's file dialogs start in and remember (empty: the current one).
namespace QueryBuilderKeys {
inline const sapla::SettingsKey<QString> Queries { "QueryBuilderWidget::Queries", {} };
inline const sapla::SettingsKey<QString> QueriesExport { "QueryBuilderWidget::QueriesExport", {} };
} // namespace QueryBuilderKeys

/// The replay's query panel: makes queries by node type or instance name for the replay mode
/// to evaluate, lists the evaluated ones with visibility, type, filter and colour, and keeps
/// them in query files and statistics exports.
class QueryBuilderWidget : public QWidget
{
    Q_OBJECT

public:
    explicit QueryBuilderWidget(QWidget* parent = nullptr);
    ~QueryBuilderWidget() override;

    /** Fills the filter line with path for an instance-name query, else with modelName. */
    void setNodeFilter(const QString& path, const QString& modelName);
    /** Adds an evaluated query as the last row, giving it a colour when it has none. */
    void onQueryAdded(sapla::LogQuery::Ptr query);
    /** Empties the filter line and the table; announces nothing. */
    void clear();

    /** The queries in table order. */
    std::vector<sapla::LogQuery::Ptr> queries() const;
    QueriesModel* model() const { return _model; }
    /** Replaces the dialogs (tests answer them). */

signals:
    void queryRequested(sapla::LogQuery::Ptr query);
    void queryRemoved(int uid);
    void changed();
    void queryStatisticsExportRequested(QString path);

public slots:
    void onQueryAddRequested();
    void onSaveRequested();
    void onLoadRequested();
    void onExportStatisticsRequested();

private:
    void initConnections();
    void updateTableView();
    void setRowColorButton(int row, sapla::LogQuery::Ptr query);
    /** The colour button of a new row, and the row's height from its contents. */
    void finishRow(int row, const sapla::LogQuery::Ptr& query);
    /** Finishes the rows a file load added, once all of them are in. */
    void finishLoadedRows();
    void setRowButtonsEnabled(bool enabled);
    int selectedRow() const;
    bool writeFile(const QString& path, const std::string& text);

    Ui::QueryBuilderWidget* ui = nullptr;
    QueriesModel* _model = nullptr;
    /// While a file loads, the first row it adds: its rows get their colour buttons after the
    /// last one, since the table lays out every row's button at each row added, and giving them
    /// one by one made a load quadratic.
    std::optional<int> _first_loaded_row;
    bool _row_height_known = false; ///< the rows' usual height is the header's default
};
