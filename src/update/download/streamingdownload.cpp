#include "streamingdownload.h"

#include "update/download/httptransfer.h"

namespace net {

namespace {

// The pieces the writer gets: large enough to cross threads a thousand times for
// 256 MiB rather than tens of thousands, small beside the writer's few megabytes.
constexpr qint64 kReadBufferSize = 256 * 1024;

} // namespace

StreamingDownload::StreamingDownload(QUrl url, DownType type, osfile::Place target, QObject* parent)
    : QObject(parent), m_target(std::move(target)),
      m_transfer(new HttpTransfer(std::move(url), type, this)) {
    m_transfer->setReadBufferSize(kReadBufferSize);
    // What goes onto the stick must be known to be whole: its length declared up front.
    m_transfer->setDeclaredLengthRequired(true);
    m_transfer->setBodySink([this](const QByteArray& block) { return takeBlock(block); });
    connect(m_transfer, &HttpTransfer::status, this, &StreamingDownload::status);
    connect(m_transfer, &HttpTransfer::progress, this, &StreamingDownload::progress);
    connect(m_transfer, &HttpTransfer::finished, this, &StreamingDownload::onTransferFinished);
    connect(&m_feed, &WriterFeed::room, m_transfer, &HttpTransfer::resumeReading);
    connect(&m_feed, &WriterFeed::refused, this, &StreamingDownload::onRefused);
    connect(&m_feed, &WriterFeed::written, this, &StreamingDownload::onWritten);
}

StreamingDownload::~StreamingDownload() {
    if (m_running) {
        m_transfer->abort();
        m_feed.stop();
    }
}

void StreamingDownload::setStallTimeoutMs(int ms) {
    m_transfer->setStallTimeoutMs(ms);
}

bool StreamingDownload::start() {
    if (m_started) {
        return false;
    }
    m_started = true;
    m_running = true;
    m_feed.start(m_target);
    m_transfer->start();
    return true;
}

void StreamingDownload::cancel() {
    if (!m_running) {
        return;
    }
    m_transfer->abort();
    finish(Result::Cancelled, tr("Der Download wurde abgebrochen."));
}

bool StreamingDownload::takeBlock(const QByteArray& block) {
    m_received += block.size();
    if (!m_feed.add(block)) {
        keepFailure(m_feed.failure());
        return false;
    }
    // A slow stick: the rest waits in the network until the writer has room.
    if (!m_feed.hasRoom()) {
        m_transfer->pauseReading();
    }
    return true;
}

// The guard said no, or the stick stopped taking data.
void StreamingDownload::onRefused(const QString& why) {
    if (!m_running) {
        return;
    }
    m_transfer->abort();
    finish(Result::WriteFailed, why);
}

void StreamingDownload::keepFailure(const BackgroundWriter::Outcome& outcome) {
    m_writeFailure = outcome.failure;
    m_osError = outcome.osError;
    m_errorText = outcome.errorText;
}

void StreamingDownload::onTransferFinished(bool ok) {
    m_httpStatus = m_transfer->httpStatus();
    if (!ok) {
        if (m_transfer->sinkFailed()) {
            finish(Result::WriteFailed, m_errorText);
        } else {
            finish(Result::FetchFailed, m_transfer->errorText());
        }
        return;
    }
    // A server that sends nothing has not sent the file; the stick keeps its own.
    if (m_received == 0) {
        finish(Result::FetchFailed,
               tr("Der Server sendete eine leere Datei (HTTP %1).").arg(m_httpStatus));
        return;
    }
    // The worker compares or writes what is still queued, then syncs, reads back and
    // renames, or finds the file unchanged; a comparison still running asks the guard
    // when it finds a difference.
    if (QString why; !m_feed.finish(&why)) {
        finish(Result::WriteFailed, why);
    }
}

void StreamingDownload::onWritten(const BackgroundWriter::Outcome& outcome) {
    if (!m_running) {
        return;
    }
    if (!outcome.ok) {
        keepFailure(outcome);
        finish(Result::WriteFailed, outcome.errorText);
        return;
    }
    finish(outcome.unchanged ? Result::Unchanged : Result::Written, {});
}

void StreamingDownload::finish(Result result, const QString& why) {
    m_running = false;
    m_result = result;
    m_errorText = why;
    m_feed.stop();
    emit finished(result);
}

} // namespace net
