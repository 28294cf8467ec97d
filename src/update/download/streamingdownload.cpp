#include "streamingdownload.h"

#include "update/download/contentdigest.h"
#include "update/download/httptransfer.h"
#include "update/download/partfile.h"
#include "update/download/samecontentcheck.h"

namespace net {

namespace {

// Enough to keep the connection busy, small enough that memory stays flat.
constexpr qint64 kReadBufferSize = 256 * 1024;

} // namespace

StreamingDownload::StreamingDownload(QUrl url, DownType type, QString targetPath, QObject* parent)
    : QObject(parent), m_targetPath(std::move(targetPath)),
      m_transfer(new HttpTransfer(std::move(url), type, this)) {
    m_transfer->setReadBufferSize(kReadBufferSize);
    m_transfer->setBodySink([this](QByteArrayView block) { return takeBlock(block); });
    connect(m_transfer, &HttpTransfer::status, this, &StreamingDownload::status);
    connect(m_transfer, &HttpTransfer::progress, this, &StreamingDownload::progress);
    connect(m_transfer, &HttpTransfer::finished, this, &StreamingDownload::onTransferFinished);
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
    m_digest = std::make_unique<ContentDigest>();
    m_sameCheck = std::make_unique<SameContentCheck>(m_targetPath);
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

bool StreamingDownload::takeBlock(QByteArrayView block) {
    m_digest->add(block);
    m_received += block.size();
    if (!m_part) {
        // While the bytes equal the file already there, nothing needs writing.
        m_sameCheck->feed(block);
        if (m_sameCheck->sameSoFar()) {
            return true;
        }
        if (!startPartFile()) {
            return false;
        }
    }
    if (!m_part->write(block)) {
        m_errorText = m_part->errorText();
        return false;
    }
    return true;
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

// The part file starts with what was found equal to the existing file so far.
bool StreamingDownload::startPartFile() {
    if (!mayWrite()) {
        return false;
    }
    m_part = std::make_unique<PartFile>(m_targetPath);
    if (!m_part->create()) {
        m_errorText = m_part->errorText();
        return false;
    }
    if (!m_sameCheck->copyPrefix(m_sameCheck->comparedLength(), m_part->device())) {
        m_errorText = tr("Der unveränderte Anfang der Datei konnte nicht übernommen werden.");
        return false;
    }
    m_sameCheck.reset();
    return true;
}

void StreamingDownload::onTransferFinished(bool ok) {
    if (!ok) {
        if (m_transfer->sinkFailed()) {
            finish(Result::WriteFailed, m_errorText);
        } else {
            finish(Result::FetchFailed, m_transfer->errorText());
        }
        return;
    }
    if (!m_part) {
        if (m_sameCheck->matchesWhole()) {
            finish(Result::Unchanged, {});
            return;
        }
        // The body was shorter than the existing file, or there is no file yet.
        if (!startPartFile()) {
            finish(Result::WriteFailed, m_errorText);
            return;
        }
    }
    if (!mayWrite()) {
        finish(Result::WriteFailed, m_errorText);
        return;
    }
    if (!m_part->commit(m_received, m_digest->result())) {
        finish(Result::WriteFailed, m_part->errorText());
        return;
    }
    finish(Result::Written, {});
}

void StreamingDownload::finish(Result result, const QString& why) {
    m_running = false;
    m_result = result;
    m_errorText = why;
    dropFiles();
    emit finished(result);
}

void StreamingDownload::dropFiles() {
    if (m_part) {
        m_part->discard();
    }
    m_sameCheck.reset();
    m_digest.reset();
}

} // namespace net
