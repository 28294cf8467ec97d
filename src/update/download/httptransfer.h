#pragma once

#include "update/download/downloadstatus.h"
#include "update/download/downtype.h"
#include "update/download/networkaccess.h"
#include "update/download/piecepool.h"
#include "update/download/ratewindow.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>

namespace net {

class CurlRequest;

// One GET whose body is handed to a sink as it arrives. It succeeds only with a
// 2xx answer other than 206 that is the file itself (no Content-Encoding, at most
// one well-formed Content-Length), the whole body (as long as Content-Length says,
// when it is sent) that ended as HTTP says it ends (a reset or a broken chunk is no
// end), within the limits on silence, rate, total time, size and headers;
// everything else is a failure.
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
    // The largest piece the sink gets; 0: the default (256 KiB).
    void setReadBufferSize(qint64 bytes) { m_readBufferSize = bytes; }
    // For a file that goes onto the stick: only a 200 whose Content-Length says how
    // long the file is counts, checked before the sink sees a byte.
    void setDeclaredLengthRequired(bool required) { m_declaredLengthRequired = required; }
    void setBodySink(BodySink sink) { m_sink = std::move(sink); }

    // False when the transfer was started before: each object fetches once.
    bool start();
    // Stops a running transfer without emitting finished.
    void abort();

    // For a sink that cannot keep up: curl stops reading, and TCP slows the server
    // down. The server is not to blame for the pause, so it counts neither as silence
    // nor against the rate; the deadline for the whole transfer still runs.
    void pauseReading();
    // Reads on from the next turn of the event loop.
    void resumeReading();
    bool isPaused() const { return m_paused; }

    bool isRunning() const { return m_request != nullptr; }
    // The bytes handed to the sink so far.
    qint64 received() const { return m_delivered; }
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
    // On curl's side: they only take note, never call out.
    bool onHeaderLine(QByteArrayView line);
    int onBody(QByteArrayView bytes);
    bool onFinalHeaders();
    // After each turn of curl, on the caller's side.
    void onTurnEnded();
    void onRequestDone();
    void completeReply();
    void readOn();
    void resumeHeld();
    qint64 pieceSize() const;
    // Milliseconds since the start, less the time reading was paused.
    qint64 activeMs() const;
    void onStall();
    void onRateTick();
    void onDeadline();
    void onPartialPieceDue();
    QString failureOfRequest() const;
    // The headers of a 2xx answer: false (with the reason) when they do not describe
    // the file's own bytes.
    bool headersAreAcceptable(QString* why);
    // Hands the bytes taken from curl to the sink; false when the transfer ended.
    bool drain(bool atEnd);
    bool countBlocks(bool atEnd);
    void fail(const QString& why);
    void succeed();
    void releaseRequest();

    struct Header {
        QByteArray name;
        QByteArray value;
    };

    QUrl m_url;
    DownloadStatus m_status;
    BodySink m_sink;
    CurlRequest* m_request = nullptr; // child, deleted later
    QTimer m_stallTimer;
    QTimer m_rateTimer;
    QTimer m_deadlineTimer;
    QTimer m_partialTimer;
    QElapsedTimer m_clock;
    QElapsedTimer m_pauseClock;
    qint64 m_pausedMs = 0;
    bool m_paused = false;
    // curl reads nothing until it is resumed.
    bool m_held = false;
    // The request ended while paused; its last bytes are still to be handed over.
    bool m_completePending = false;
    TransferLimits m_limits;
    RateWindow m_rate{0, 0};
    qint64 m_readBufferSize = 0;
    bool m_declaredLengthRequired = false;
    // Taken from curl, not yet given to the sink, in the sink's pieces.
    std::deque<QByteArray> m_pending;
    qint64 m_pendingBytes = 0;
    // The piece still filling goes to the sink as it is.
    bool m_partialDue = false;
    PiecePool m_pool{0};
    qint64 m_delivered = 0;
    // Something arrived in the last turn.
    bool m_arrived = false;
    qint64 m_received = 0;
    qint64 m_headerBytes = 0;
    qint64 m_total = -1;
    qint64 m_blocksCounted = 0;
    // The answer being read: its status and headers; a redirect starts another.
    int m_httpStatus = 0;
    QList<Header> m_answerHeaders;
    int m_headerLines = 0;
    bool m_headersChecked = false;
    // Why curl was stopped from inside, said once the turn has ended.
    QString m_stopReason;
    QString m_errorText;
    bool m_started = false;
    bool m_sinkFailed = false;
};

} // namespace net
