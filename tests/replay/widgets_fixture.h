#pragma once

#include "replay/widgets/query_builder_prompts.h"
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

    QueryBuilderPrompts prompts()
    {
        QueryBuilderPrompts p;
        p.warning = [this](QWidget*, const QString& title, const QString& text) {
            warnings << title + "|" + text;
        };
        p.openPath
            = [this](QWidget*, const QString& caption, const QString& filter, const QString& key) {
                  return next({ caption, filter, key, {} });
              };
        p.savePath = [this](QWidget*, const QString& caption, const QString& filter,
                         const QString& key, const QString& suffix) {
            return next({ caption, filter, key, suffix });
        };
        p.color = [this](const QColor& preset) {
            ++colorAsked;
            colorPreset = preset;
            return color;
        };
        return p;
    }

private:
    QString next(Asked a)
    {
        asked.push_back(std::move(a));
        if (paths.empty())
            return {};
        QString path = paths.front();
        paths.pop_front();
        return path;
    }
};

} // namespace replaytest
