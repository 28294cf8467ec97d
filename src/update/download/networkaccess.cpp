/*
 * Supplies the limits a transfer runs under. Each builder starts from the TransferLimits defaults,
 * sets what its kind of transfer needs and passes the result through tightened(), which applies
 * the process-wide Tightening. Limits are returned by value, so a changed stall timeout or
 * Tightening reaches only limits built afterwards.
 */
#include "networkaccess.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace net {

namespace {

constexpr qint64 kWholeFileMaxBytes = 1024 * 1024;
// 1 MiB at a dial-up line's 4 KB/s takes about four and a half minutes.
constexpr int kWholeFileDeadlineMs = 5 * 60 * 1000;

// A zero field leaves its limit alone; the parser rejects an explicit 0.
struct Tightening {
    int stallTimeoutMs = 0;
    int rateWindowMs = 0;
    qint64 minBytesPerSecond = 0;
    int deadlineMs = 0;
};

int g_stallTimeoutMs = 30000;

bool parseTightening(const QByteArray& text, Tightening* out);

// Read from the environment on first use; tests may replace it later.
Tightening& tightening() {
    static Tightening value = [] {
        Tightening parsed;
        // One bad entry drops the whole variable; an unset one parses as all zeros.
        return parseTightening(qgetenv("ORVANTA_DOWNLOAD_LIMITS"), &parsed) ? parsed : Tightening{};
    }();
    return value;
}

bool parseTightening(const QByteArray& text, Tightening* out) {
    Tightening parsed;
    for (const QByteArray& item : text.split(',')) {
        const QByteArray entry = item.trimmed();
        if (entry.isEmpty()) {
            continue;
        }
        const qsizetype equals = entry.indexOf('=');
        bool ok = false;
        // Without a key before the equals sign, ok stays false and the text is rejected.
        const qint64 value = equals > 0 ? entry.mid(equals + 1).toLongLong(&ok) : 0;
        // The upper bound keeps the casts to int below lossless.
        if (!ok || value <= 0 || value > std::numeric_limits<int>::max()) {
            return false;
        }
        const QByteArray key = entry.left(equals);
        if (key == "stall") {
            parsed.stallTimeoutMs = int(value);
        } else if (key == "window") {
            parsed.rateWindowMs = int(value);
        } else if (key == "minrate") {
            parsed.minBytesPerSecond = value;
        } else if (key == "deadline") {
            parsed.deadlineMs = int(value);
        } else {
            return false;
        }
    }
    *out = parsed;
    return true;
}

// Zero means off, so a plain minimum would let it win: (0, 5000) gives 5000, (30000, 60000) stays
// 30000.
int tighterMs(int limit, int tighter) {
    if (tighter <= 0) {
        return limit;
    }
    return limit <= 0 ? tighter : std::min(limit, tighter);
}

TransferLimits tightened(TransferLimits limits) {
    const Tightening& t = tightening();
    limits.stallTimeoutMs = tighterMs(limits.stallTimeoutMs, t.stallTimeoutMs);
    limits.rateWindowMs = tighterMs(limits.rateWindowMs, t.rateWindowMs);
    // A higher minimum rate is the stricter one, hence the maximum.
    limits.minBytesPerSecond = std::max(limits.minBytesPerSecond, t.minBytesPerSecond);
    limits.deadlineMs = tighterMs(limits.deadlineMs, t.deadlineMs);
    return limits;
}

} // namespace

TransferLimits wholeFileLimits() {
    TransferLimits limits;
    limits.stallTimeoutMs = g_stallTimeoutMs;
    limits.deadlineMs = kWholeFileDeadlineMs;
    limits.maxBodyBytes = kWholeFileMaxBytes;
    return tightened(limits);
}

// Window and rate keep their defaults; a deadline in the Tightening applies here too.
TransferLimits streamingLimits() {
    TransferLimits limits;
    limits.stallTimeoutMs = g_stallTimeoutMs;
    return tightened(limits);
}

int defaultStallTimeoutMs() {
    return g_stallTimeoutMs;
}

void setDefaultStallTimeoutMs(int ms) {
    g_stallTimeoutMs = ms;
}

bool setTighterLimits(const QByteArray& text) {
    Tightening parsed;
    if (!parseTightening(text, &parsed)) {
        return false;
    }
    // Replaces the whole set: "window=2000" after "stall=1000" drops the stall value.
    tightening() = parsed;
    return true;
}

} // namespace net
