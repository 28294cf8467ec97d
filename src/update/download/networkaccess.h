#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace net {

// What a server may do before a transfer counts as failed; 0 switches a limit off.
struct TransferLimits {
    // Silence: nothing at all received for this long.
    int stallTimeoutMs = 30000;
    // A trickle: fewer than minBytesPerSecond on average over the last window.
    int rateWindowMs = 60000;
    qint64 minBytesPerSecond = 512;
    // The whole transfer, from the request to the last byte.
    int deadlineMs = 0;
    // The body, as announced and as received.
    qint64 maxBodyBytes = 0;
};

// Version, news and catalogue files, and the connection test: a few lines each.
TransferLimits wholeFileLimits();
// Firmware and channel lists: no bound on size or total time.
TransferLimits streamingLimits();

// How long a download may go without receiving anything before it counts as failed.
int defaultStallTimeoutMs();
void setDefaultStallTimeoutMs(int ms);

// Tighter limits for every later transfer, as "stall=MS,window=MS,minrate=BYTES,deadline=MS";
// ORVANTA_DOWNLOAD_LIMITS gives the first value, so that tests and diagnostics need not
// wait minutes. Values only ever tighten the limits, so the variable cannot open a
// privileged run to an endless download. False when the text is malformed; nothing
// changes then.
bool setTighterLimits(const QByteArray& text);

} // namespace net
