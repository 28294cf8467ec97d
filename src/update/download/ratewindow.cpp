#include "ratewindow.h"

namespace net {

// Rounded up: a short window asks at least the rate, never nothing.
RateWindow::RateWindow(qint64 windowMs, qint64 minBytesPerSecond)
    : m_windowMs(windowMs), m_minBytes((minBytesPerSecond * windowMs + 999) / 1000) {}

void RateWindow::start(qint64 nowMs) {
    m_samples.clear();
    m_samples.push_back({nowMs, 0});
}

bool RateWindow::check(qint64 nowMs, qint64 totalBytes) {
    m_samples.push_back({nowMs, totalBytes});
    const qint64 windowStart = nowMs - m_windowMs;
    // Keep the newest sample that is at least a window old: the span measured is
    // never shorter than the window.
    while (m_samples.size() >= 2 && m_samples[1].timeMs <= windowStart) {
        m_samples.pop_front();
    }
    const Sample& oldest = m_samples.front();
    if (oldest.timeMs > windowStart) {
        return true;
    }
    return totalBytes - oldest.totalBytes >= m_minBytes;
}

} // namespace net
