#include "streamingdownload.h"

#include "update/download/backgroundwriter.h"
#include "update/download/httptransfer.h"

namespace net {

namespace {

// A stick swapped or pulled while the data flows gets at most this much more
// time of it.
constexpr int kGuardIntervalMs = 1000;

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
    m_stickStall.setSingleShot(true);
    connect(&m_stickStall, &QTimer::timeout, this, &StreamingDownload::onStickStalled);
    m_guardAgain.setInterval(kGuardIntervalMs);
    connect(&m_guardAgain, &QTimer::timeout, this, &StreamingDownload::askGuardAgain);
}

StreamingDownload::~StreamingDownload() {
    if (m_running) {
        m_transfer->abort();
        dropFiles();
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
    m_writer = std::make_unique<BackgroundWriter>(
        m_target, this, [this](const BackgroundWriter::Outcome& outcome) { onWritten(outcome); },
        [this] { onRoom(); }, [this] { onDiffers(); }, m_verifyMedium);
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
    if (!m_writer->add(block)) {
        keepFailure(m_writer->failure());
        return false;
    }
    // A slow stick: the rest waits in the network until the writer has room.
    if (!m_writer->hasRoom()) {
        m_transfer->pauseReading();
        if (m_stickStallMs > 0) {
            m_stickStall.start(m_stickStallMs);
        }
    }
    return true;
}

void StreamingDownload::onRoom() {
    m_stickStall.stop();
    m_transfer->resumeReading();
}

// A stick that has not taken a few megabytes in that long has hung; the user hears
// so instead of watching the progress stand still.
void StreamingDownload::onStickStalled() {
    if (!m_running) {
        return;
    }
    m_transfer->abort();
    finish(Result::WriteFailed, tr("Der USB-Stick hat %1 s lang keine Daten angenommen.")
                                    .arg(QString::number(m_stickStallMs / 1000.0, 'g', 3)));
}

void StreamingDownload::askGuardAgain() {
    if (m_running && !mayWrite()) {
        m_transfer->abort();
        finish(Result::WriteFailed, m_errorText);
    }
}

bool StreamingDownload::mayWrite() {
    if (m_writeGuard) {
        const QString why = m_writeGuard();
        if (!why.isEmpty()) {
            m_errorText = why;
            return false;
        }
    }
    return true;
}

// The bytes differ from the file on the stick, which is written from here on if the
// guard allows it; a body already complete needs its leave for the commit as well.
void StreamingDownload::onDiffers() {
    if (!m_running) {
        return;
    }
    if (!mayWrite() || (m_bodyComplete && !mayWrite())) {
        m_transfer->abort();
        finish(Result::WriteFailed, m_errorText);
        return;
    }
    m_writing = true;
    m_guardAgain.start();
    m_writer->startWriting();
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
    // Before the commit; a comparison still running asks when it finds a difference.
    if (m_writing && !mayWrite()) {
        finish(Result::WriteFailed, m_errorText);
        return;
    }
    m_bodyComplete = true;
    // The worker compares or writes what is still queued, then syncs, reads back and
    // renames, or finds the file unchanged.
    m_writer->finish();
}

void StreamingDownload::onWritten(const BackgroundWriter::Outcome& outcome) {
    m_writer.reset();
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
    m_stickStall.stop();
    m_guardAgain.stop();
    m_result = result;
    m_errorText = why;
    dropFiles();
    emit finished(result);
}

// A writer still at work stops and removes its part file; a read, write or sync it
// is in finishes first, on the worker.
void StreamingDownload::dropFiles() {
    m_writer.reset();
}

} // namespace net
