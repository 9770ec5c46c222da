#pragma once

#include "data_prompts.h"
#include "sapla2/query.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace replaytest {

/** A query as the replay mode hands it to the panel: with results and no colour. */
inline sapla::LogQuery::Ptr MakeQuery(sapla::QueryInfo::Type type, std::string filter,
    std::vector<sapla::QueryTransition> transitions = {})
{
    auto q = std::make_shared<sapla::LogQuery>();
    q->info.type = type;
    q->info.filter = std::move(filter);
    for (const auto& t : transitions) {
        q->results.transitions.push_back(t);
        if (t.transition.status == BT::RUNNING)
            q->results.running_duration += t.duration;
        else if (t.transition.status == BT::SUCCESS)
            ++q->results.success_count;
        else if (t.transition.status == BT::FAILURE)
            ++q->results.failure_count;
    }
    return q;
}

inline sapla::QueryTransition QT(
    long long usec, std::uint16_t uid, BT::NodeStatus status, long long duration = 0)
{
    return { { Microseconds { usec }, uid, status }, Microseconds { duration } };
}

/// Answers the query panel's dialogs and records what they were asked.
struct PromptScript
{
    struct Asked
    {
        QString caption;
        QString filter;
        QString settingsKey;
        QString suffix;
    };

    QStringList warnings; ///< "title|text" per box
    std::deque<QString> paths; ///< answers of the file dialogs, in order (empty: cancel)
    std::vector<Asked> asked;
    std::optional<QColor> color;
    int colorAsked = 0;
    QColor colorPreset;

    /** Answers the program's prompts from now until the script goes. */
    void install() { _installed.emplace(prompts()); }

private:
    DataPrompts prompts()
    {
        DataPrompts p;
        p.warning = [this](QWidget*, const QString& title, const QString& text,
                        QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            warnings << title + "|" + text;
            return QMessageBox::Ok;
        };
        p.openFile
            = [this](QWidget*, const QString& caption, const QString& filter, const QString& key) {
                  return next({ caption, filter, key, {} });
              };
        p.saveFile = [this](QWidget*, const QString& caption, const QString& filter,
                         const QString& key, const QString& suffix) {
            return next({ caption, filter, key, suffix });
        };
        p.color = [this](QWidget*, const DataPrompts::ColorQuestion& question) {
            ++colorAsked;
            colorPreset = question.initial;
            return color;
        };
        return p;
    }

    QString next(Asked a)
    {
        asked.push_back(std::move(a));
        if (paths.empty())
            return {};
        QString path = paths.front();
        paths.pop_front();
        return path;
    }

    std::optional<ScopedPrompts> _installed; // last, so it goes first
};

} // namespace replaytest
