#pragma once

#include "update/download/downtype.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace net {

class ContentDigest;
class HttpTransfer;
class PartFile;
class SameContentCheck;

// Downloads one URL into a file without holding the body in memory. The body goes
// to a temporary file beside the target, which replaces the target only when the
// download is complete and the file reads back as received. A target that already
// holds exactly these bytes is recognised while they arrive and is not written.
class StreamingDownload : public QObject {
    Q_OBJECT
public:
    enum class Result {
        Written,     // the target now holds the downloaded bytes
        Unchanged,   // the target already held exactly these bytes and was left alone
        FetchFailed, // no complete 2xx answer; the target is as it was
        WriteFailed, // not stored, or it did not read back as received; target as it was
        Cancelled,
    };

    StreamingDownload(QUrl url, DownType type, QString targetPath, QObject* parent = nullptr);
    // A download still running is cancelled silently.
    ~StreamingDownload() override;

    // Overrides the program-wide stall limit; call before start().
    void setStallTimeoutMs(int ms);
    // Asked before anything is written beside the target and before the result
    // replaces it; a reason given stops the download as WriteFailed.
    using WriteGuard = std::function<QString()>;
    void setWriteGuard(WriteGuard guard) { m_writeGuard = std::move(guard); }

    // False when this object was started before.
    bool start();
    // Stops a running download, removes its temporary file and emits
    // finished(Cancelled) before it returns.
    void cancel();

    bool isRunning() const { return m_running; }
    Result result() const { return m_result; }
    // Why the download failed; empty after Written and Unchanged.
    const QString& errorText() const { return m_errorText; }
    const QString& targetPath() const { return m_targetPath; }

signals:
    void status(const QString& text, const QString& toolTip);
    void progress(qint64 received, qint64 total);
    void finished(net::StreamingDownload::Result result);

private:
    bool takeBlock(QByteArrayView block);
    bool mayWrite();
    bool startPartFile();
    void onTransferFinished(bool ok);
    void finish(Result result, const QString& why);
    void dropFiles();

    QString m_targetPath;
    WriteGuard m_writeGuard;
    HttpTransfer* m_transfer; // child
    std::unique_ptr<ContentDigest> m_digest;
    std::unique_ptr<SameContentCheck> m_sameCheck;
    std::unique_ptr<PartFile> m_part;
    qint64 m_received = 0;
    Result m_result = Result::FetchFailed;
    QString m_errorText;
    bool m_started = false;
    bool m_running = false;
};

} // namespace net
