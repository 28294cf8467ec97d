#pragma once

#include "update/download/backgroundwriter.h"
#include "update/download/downtype.h"
#include "update/download/partfile.h"
#include "update/download/writerfeed.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace net {

class HttpTransfer;

// Downloads one URL into a file without holding the body in memory. The body goes
// to a temporary file beside the target, which replaces the target only when the
// download is complete and the file reads back from the medium as received. A target
// that already holds exactly these bytes is recognised while they arrive and is not
// written. The comparison with it, writing, the final sync and the read-back run on a
// worker thread, so a slow stick does not hold up the caller's thread: while it lags,
// reading from the network pauses. finished arrives on the caller's thread.
class StreamingDownload : public QObject {
    Q_OBJECT
public:
    enum class Result {
        Written,     // the target now holds the downloaded bytes
        Unchanged,   // the target already held exactly these bytes and was left alone
        FetchFailed, // no complete, non-empty 2xx answer; the target is as it was
        WriteFailed, // not stored, or it did not read back as received; target as it was
        Cancelled,
    };

    StreamingDownload(QUrl url, DownType type, osfile::Place target, QObject* parent = nullptr);
    // A download still running is cancelled silently.
    ~StreamingDownload() override;

    // Overrides the program-wide stall limit; call before start().
    void setStallTimeoutMs(int ms);
    // How long reading may wait for a stick that takes nothing before the download
    // fails (30 s; 0: unbounded); call before start().
    void setStickStallTimeoutMs(int ms) { m_feed.setStickStallTimeoutMs(ms); }
    // Benchmarks only: skips the read-back from the medium, to measure what it costs.
    void setVerifyMedium(bool verify) { m_feed.setVerifyMedium(verify); }
    // Asked before anything is written beside the target, at least once a second
    // while it is written and before the result replaces it; a reason given stops
    // the download as WriteFailed.
    using WriteGuard = WriterFeed::WriteGuard;
    void setWriteGuard(WriteGuard guard) { m_feed.setWriteGuard(std::move(guard)); }

    // False when this object was started before.
    bool start();
    // Stops a running download and emits finished(Cancelled) before it returns. Its
    // temporary file is removed by then, or, while a slow stick is still being
    // written or synced, as soon as that returns; the target is left as it was.
    void cancel();

    bool isRunning() const { return m_running; }
    Result result() const { return m_result; }
    // Why the download failed, in German; empty after Written and Unchanged.
    const QString& errorText() const { return m_errorText; }
    // After FetchFailed: the server's HTTP status, 0 when no answer came.
    int httpStatus() const { return m_httpStatus; }
    // After WriteFailed: which step failed (ReadBackDiffers: the medium returned other
    // bytes than were written) and the error number of the failing call, 0 if none.
    PartFile::Failure writeFailure() const { return m_writeFailure; }
    int osError() const { return m_osError; }
    QString targetPath() const { return m_target.path(); }

signals:
    void status(const QString& text, const QString& toolTip);
    void progress(qint64 received, qint64 total);
    void finished(net::StreamingDownload::Result result);

private:
    bool takeBlock(const QByteArray& block);
    void onRefused(const QString& why);
    void keepFailure(const BackgroundWriter::Outcome& outcome);
    void onTransferFinished(bool ok);
    void onWritten(const BackgroundWriter::Outcome& outcome);
    void finish(Result result, const QString& why);

    osfile::Place m_target;
    WriterFeed m_feed;
    HttpTransfer* m_transfer; // child
    qint64 m_received = 0;
    Result m_result = Result::FetchFailed;
    QString m_errorText;
    int m_httpStatus = 0;
    PartFile::Failure m_writeFailure = PartFile::Failure::None;
    int m_osError = 0;
    bool m_started = false;
    bool m_running = false;
};

} // namespace net
