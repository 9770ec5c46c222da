#pragma once
// A check that a piece of work grows linearly with its input, robust on a busy machine: the
// small case takes the best of a few runs, the large one (eight times the input) stops at the
// first run within the bound, and a floor keeps a small case that is too quick to measure from
// making the bound meaninglessly tight. Quadratic work takes 64 times as long at 8 times the
// input, well over the bound of 12.
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <functional>

struct LinearityResult
{
    double smallMs = 0;
    double largeMs = 0;
    double boundMs = 0;
    bool linear = false;

    QString text() const
    {
        return QStringLiteral("small %1 ms, 8x %2 ms, bound %3 ms")
            .arg(smallMs, 0, 'f', 1)
            .arg(largeMs, 0, 'f', 1)
            .arg(boundMs, 0, 'f', 1);
    }
};

/** Times `work(n)` and `work(8 * n)`: linear when the large case takes at most 12 times the
    small one (or the floor, when the small one is quicker). */
inline LinearityResult MeasureLinearity(
    const std::function<void(int)>& work, int n, double floorMs, int runs = 3)
{
    const auto timed = [&](int size) {
        QElapsedTimer clock;
        clock.start();
        work(size);
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    LinearityResult result;
    result.smallMs = 1e12;
    for (int i = 0; i < runs; ++i)
        result.smallMs = std::min(result.smallMs, timed(n));
    result.boundMs = 12.0 * std::max(result.smallMs, floorMs);
    result.largeMs = 1e12;
    for (int i = 0; i < runs && result.largeMs > result.boundMs; ++i)
        result.largeMs = std::min(result.largeMs, timed(8 * n));
    result.linear = result.largeMs <= result.boundMs;
    return result;
}
