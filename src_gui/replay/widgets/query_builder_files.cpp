// The query panel's files: saving and loading queries, exporting statistics.
#include "query_builder_widget.h"

#include "queries_model.h"
#include "query_files.h"

#include "data_prompts.h"
#include "utils/save_file.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kQueriesFilter = QStringLiteral("BT Queries JSON file (*.btquery)");

} // namespace

bool QueryBuilderWidget::writeFile(const QString& path, const std::string& text)
{
    const sapla::Valid written = sapla::WriteFileAtomically(
        path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    if (written)
        return true;
    // Said aloud: a save that silently failed would leave the user believing it was kept.
    DataPrompts::warn(
        this, QStringLiteral("Error writing file"), QString::fromStdString(written.error()));
    return false;
}

void QueryBuilderWidget::onSaveRequested()
{
    const QString path = DataPrompts::current().saveFile(this, QStringLiteral("Save Queries"),
        kQueriesFilter, QueryBuilderKeys::Queries.key, QStringLiteral("btquery"));
    if (path.isEmpty())
        return;
    writeFile(path, QueryFiles::QueriesDocument(queries()));
}

void QueryBuilderWidget::onLoadRequested()
{
    const QString path = DataPrompts::current().openFile(
        this, QStringLiteral("Load Queries"), kQueriesFilter, QueryBuilderKeys::Queries.key);
    if (path.isEmpty())
        return;

    // A pipe would block the GUI thread until a writer comes, and a device might never end:
    // only plain files are opened, checked before the open, which is where a pipe blocks.
    if (const QFileInfo info(path); info.exists() && !info.isFile()) {
        DataPrompts::warn(this, QStringLiteral("Error reading file"),
            QStringLiteral("%1 is not a regular file.").arg(path));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        DataPrompts::warn(this, QStringLiteral("Error reading file"), file.errorString());
        return;
    }
    // Read one byte past the bound: a file that grows while it is read is bounded too.
    const QByteArray bytes = file.read(QueryFiles::kMaxFileSize + 1);
    if (bytes.size() > QueryFiles::kMaxFileSize) {
        DataPrompts::warn(this, QStringLiteral("Error reading file"),
            QStringLiteral("The file is larger than %1 MiB, too large for a queries file.")
                .arg(QueryFiles::kMaxFileSize / (1024 * 1024)));
        return;
    }
    if (file.error() != QFileDevice::NoError) {
        DataPrompts::warn(this, QStringLiteral("Error reading file"), file.errorString());
        return;
    }

    auto entries = QueryFiles::ReadQueries(bytes);
    if (!entries) {
        DataPrompts::warn(this, entries.error().title, entries.error().text);
        return;
    }
    // The rows get their colour buttons once all are in (see finishLoadedRows).
    _first_loaded_row = _model->rowCount();
    for (QueryFiles::Entry& entry : *entries) {
        for (const QueryFiles::Problem& problem : entry.warnings)
            DataPrompts::warn(this, problem.title, problem.text);
        if (entry.query)
            emit queryRequested(std::move(entry.query));
    }
    finishLoadedRows();
}

void QueryBuilderWidget::onExportStatisticsRequested()
{
    const QString path
        = DataPrompts::current().saveFile(this, QStringLiteral("Export Queries Statistics"),
            QStringLiteral("BT Queries Export JSON file (*.btstats)"),
            QueryBuilderKeys::QueriesExport.key, QStringLiteral("btstats"));
    if (path.isEmpty())
        return;
    writeFile(path, QueryFiles::StatisticsDocument(queries()));
    // The picture is written beside the path even when the statistics could not be.
    emit queryStatisticsExportRequested(path);
}
