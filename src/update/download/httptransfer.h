#pragma once

#include "update/download/downloadstatus.h"
#include "update/download/downtype.h"
#include "update/download/networkaccess.h"
#include "update/download/ratewindow.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkReply;

namespace net {

// One GET whose body is handed to a sink as it arrives. It succeeds only with a
// 2xx answer that is the file itself (no Content-Encoding, at most one well-formed
// Content-Length), the whole body (as long as Content-Length says, when it is sent)
// within the limits on silence, rate, total time and size; everything else is a
// failure.
class HttpTransfer : public QObject {
    Q_OBJECT
public:
    // Takes the next piece of the body (shared, not copied, so a sink may keep it);
    // false stops the transfer as failed.
    using BodySink = std::function<bool(const QByteArray&)>;

    HttpTransfer(QUrl url, DownType type, QObject* parent = nullptr);
    ~HttpTransfer() override;

    // Call before start(); the default is streamingLimits().
    void setLimits(const TransferLimits& limits) { m_limits = limits; }
    void setStallTimeoutMs(int ms) { m_limits.stallTimeoutMs = ms; }
    // 0 means unbounded; a bound keeps a slow sink from filling the memory.
    void setReadBufferSize(qint64 bytes) { m_readBufferSize = bytes; }
    void setBodySink(BodySink sink) { m_sink = std::move(sink); }

    // False when the transfer was started before: each object fetches once.
    bool start();
    // Stops a running transfer without emitting finished.
    void abort();

    // For a sink that cannot keep up: the body stays in the reply, whose bounded read
    // buffer then fills, and TCP slows the server down. The server is not to blame for
    // the pause, so it counts neither as silence nor against the rate; the deadline
    // for the whole transfer still runs.
    void pauseReading();
    // Reads on from the next turn of the event loop.
    void resumeReading();
    bool isPaused() const { return m_paused; }

    bool isRunning() const { return m_reply != nullptr; }
    qint64 received() const { return m_received; }
    // Why the transfer failed; empty after a success.
    const QString& errorText() const { return m_errorText; }
    // The final answer's HTTP status; 0 before an answer, or when none came.
    int httpStatus() const { return m_httpStatus; }
    bool sinkFailed() const { return m_sinkFailed; }

signals:
    // The status panel text changed (firmware and settings downloads only).
    void status(const QString& text, const QString& toolTip);
    // total is -1 when the server sent no Content-Length.
    void progress(qint64 received, qint64 total);
    void finished(bool ok);

private:
    void restartStallTimer();
    void onMetaData();
    void onReadyRead();
    void onReplyFinished();
    void completeReply();
    void readOn();
    // Milliseconds since the start, less the time reading was paused.
    qint64 activeMs() const;
    void onStall();
    void onRateTick();
    void onDeadline();
    bool answerIsSuccess(QString* why) const;
    // The headers of a 2xx answer: false (with the reason) when they do not describe
    // the file's own bytes.
    bool headersAreAcceptable(QString* why);
    // Hands buffered body bytes to the sink; false when the transfer ended meanwhile.
    bool drain(bool atEnd);
    bool countBlocks(bool atEnd);
    void fail(const QString& why);
    void succeed();
    void releaseReply();

    QUrl m_url;
    DownloadStatus m_status;
    BodySink m_sink;
    QNetworkReply* m_reply = nullptr; // owned by the manager, deleted later by us
    QTimer m_stallTimer;
    QTimer m_rateTimer;
    QTimer m_deadlineTimer;
    QElapsedTimer m_clock;
    QElapsedTimer m_pauseClock;
    qint64 m_pausedMs = 0;
    bool m_paused = false;
    // The reply ended while paused; its last bytes are still in it.
    bool m_completePending = false;
    TransferLimits m_limits;
    RateWindow m_rate{0, 0};
    qint64 m_readBufferSize = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
    qint64 m_blocksCounted = 0;
    int m_httpStatus = 0;
    bool m_headersChecked = false;
    QString m_errorText;
    bool m_started = false;
    bool m_sinkFailed = false;
};

} // namespace net
