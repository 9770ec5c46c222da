#pragma once

#include <sapla2/base.h>
#include <sapla2/monitor_protocol.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

class DataController;
class HooksManager;
class QWidget;

/// The hooks file (".bthooks"): the registered hooks with the tree and node names that label
/// their panel rows. A loaded hook acts on whichever node has its uid; the names are labels.
class HooksFile
{
public:
    using Hook = sapla::Monitor::Hook;

    /// One saved hook and the names of its node at save time.
    struct Entry
    {
        Hook::Ptr hook;
        QString treeName;
        QString nodeName;
    };

    /// Shows one loaded hook in the hooks panel (HooksWidget::addHook).
    using AddRow = std::function<void(
        const Hook::Ptr& hook, const QString& treeName, const QString& nodeName)>;

    static constexpr const char* kSuffix = "bthooks";
    static constexpr const char* kReadErrorTitle = "Error reading file";
    static constexpr const char* kWriteErrorTitle = "Error writing file";
    /// Bounds on what a load reads: far above any real file, low enough to stay quick.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxEntries = 200'000;

    /** The monitor mode's save: writes the registered hooks to `path`, or shows why not. */
    static bool save(const QString& path, const HooksManager& hooks, const DataController& data,
        QWidget* parent);
    /** The monitor mode's load: checks the whole file first, then shows every hook through
     *  `addRow` and makes the loaded hooks the registered set. Nothing changes on an error. */
    static bool load(
        const QString& path, HooksManager& hooks, const AddRow& addRow, QWidget* parent);

    /** The document of the hooks whose node a loaded tree holds; null when there is none. */
    static sapla::Expected<QByteArray> serialize(
        const std::vector<Hook::Ptr>& hooks, const DataController& data);
    /** Writes `hooks` to `path`, replacing the file. */
    static sapla::Valid write(
        const QString& path, const std::vector<Hook::Ptr>& hooks, const DataController& data);
    /** Every entry of a document, or the first reason to refuse it. */
    static sapla::Expected<std::vector<Entry>> parse(const QByteArray& text);
    /** Reads and parses the file at `path`. */
    static sapla::Expected<std::vector<Entry>> read(const QString& path);
};
