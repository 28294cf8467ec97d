#pragma once

#include <QtGlobal>

#include <deque>

namespace net {

// The average rate over a sliding window: a transfer fails when its last window
// brought fewer bytes than the minimum, however often single bytes arrive. Times are
// milliseconds of any steady clock.
class RateWindow {
public:
    RateWindow(qint64 windowMs, qint64 minBytesPerSecond);

    void start(qint64 nowMs);
    // Records the bytes received so far; false when the last full window was too slow.
    // Before a whole window has passed the answer is true.
    bool check(qint64 nowMs, qint64 totalBytes);
    qint64 minBytesPerWindow() const { return m_minBytes; }

private:
    struct Sample {
        qint64 timeMs;
        qint64 totalBytes;
    };
    qint64 m_windowMs;
    qint64 m_minBytes;
    std::deque<Sample> m_samples;
};

} // namespace net
