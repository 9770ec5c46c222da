#pragma once
// Generated generation-4 tree files for the editor benchmarks, and the small helpers the
// benchmarks share: medians of interleaved rounds and the ratio lines.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

/// One tree "Main" of about `nodes` nodes: a root sequence over groups of ten blocks, each block
/// a fallback over a decorated action with two ports, a condition and a script.
inline std::string TreeDocument(int nodes)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root KSTRN_format=\"4\">\n"
                      "  <BehaviorTree ID=\"Main\">\n    <Sequence name=\"root\">\n";
    int count = 1;
    for (int group = 0; count + 6 <= nodes; ++group) {
        xml += "      <Sequence name=\"group_" + std::to_string(group) + "\">\n";
        ++count;
        for (int block = 0; block < 10 && count + 5 <= nodes; ++block, count += 5) {
            const std::string id = std::to_string(group) + "_" + std::to_string(block);
            xml += "        <Fallback name=\"fb_" + id
                + "\">\n          <RetryUntilSuccessful num_attempts=\"3\">\n"
                  "            <MoveBase name=\"move_"
                + id + "\" goal=\"1;2;" + id
                + "\" speed=\"0.5\"/>\n          </RetryUntilSuccessful>\n"
                  "          <IsBatteryOk name=\"battery_"
                + id + "\"/>\n          <Script code=\"counter += 1\"/>\n        </Fallback>\n";
        }
        xml += "      </Sequence>\n";
    }
    for (; count < nodes; ++count)
        xml += "      <AlwaysSuccess name=\"pad_" + std::to_string(count) + "\"/>\n";
    xml += "    </Sequence>\n  </BehaviorTree>\n"
           "  <!-- Description of Node Models (used by Sapla) -->\n"
           "  <TreeNodesModel>\n"
           "    <Action ID=\"MoveBase\">\n"
           "      <input_port name=\"goal\" type=\"Pose2D\">Where to go</input_port>\n"
           "      <input_port name=\"speed\" type=\"double\" default=\"1.0\"/>\n"
           "    </Action>\n"
           "    <Condition ID=\"IsBatteryOk\"/>\n"
           "  </TreeNodesModel>\n</root>\n";
    return xml;
}

/** Drops the offscreen platform's note about size hints, printed once per node widget. */
inline void QuietOffscreen()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (!text.contains(QLatin1String("propagateSizeHints")) && previous)
                previous(type, context, text);
        });
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

/** Milliseconds taken by `work`, queued events included. */
template <typename Work> double TimeMs(Work&& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

/** One line: the two medians, their ratio and the target, ok or MISSED. Returns the verdict. */
inline bool Ratio(const char* what, double side, double against, double target)
{
    const double ratio = against > 0 ? side / against : 0;
    const bool ok = against > 0 && ratio <= target;
    std::printf("  %-58s %9.3f ms / %9.3f ms = %6.3fx  (target <= %.2fx)  %s\n", what, side,
        against, ratio, target, ok ? "ok" : "MISSED");
    std::fflush(stdout);
    return ok;
}

} // namespace bench
