#include "streamingdownload.h"

#include "update/download/httptransfer.h"
#include "update/download/samecontentcheck.h"

#include <QThreadPool>

#include <mutex>
#include <utility>

namespace net {

namespace {

// Enough to keep the connection busy, small enough that memory stays flat.
constexpr qint64 kReadBufferSize = 256 * 1024;

} // namespace

// Shared between the download and the worker that syncs and reads back its part file.
// Whoever ends last removes an uncommitted part file, with the state.
struct CommitState {
    std::mutex mutex;
    StreamingDownload* owner = nullptr; // null once the download no longer wants the result
    std::unique_ptr<PartFile> part;
};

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
        abandonCommit();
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
    m_sameCheck = std::make_unique<SameContentCheck>(m_targetPath);
    m_transfer->start();
    return true;
}

void StreamingDownload::cancel() {
    if (!m_running) {
        return;
    }
    m_transfer->abort();
    abandonCommit();
    finish(Result::Cancelled, tr("Der Download wurde abgebrochen."));
}

bool StreamingDownload::takeBlock(QByteArrayView block) {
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
        keepPartFailure();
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
    m_part->setReadBack(m_verifyMedium);
    if (!m_part->create()) {
        keepPartFailure();
        return false;
    }
    if (!m_sameCheck->copyPrefix(m_sameCheck->comparedLength(), *m_part)) {
        keepPartFailure();
        if (m_errorText.isEmpty()) {
            m_errorText = tr("Der unveränderte Anfang der Datei konnte nicht übernommen werden.");
        }
        return false;
    }
    m_sameCheck.reset();
    return true;
}

void StreamingDownload::keepPartFailure() {
    m_writeFailure = m_part->failure();
    m_osError = m_part->osError();
    m_errorText = m_part->errorText();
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
    commitInBackground();
}

void StreamingDownload::commitInBackground() {
    auto state = std::make_shared<CommitState>();
    state->owner = this;
    state->part = std::move(m_part);
    m_commit = state;
    QThreadPool::globalInstance()->start([state] {
        PartFile& part = *state->part;
        const bool ok = part.commit([&state] {
            const std::lock_guard lock(state->mutex);
            return state->owner != nullptr;
        });
        const std::lock_guard lock(state->mutex);
        if (StreamingDownload* owner = state->owner) {
            QMetaObject::invokeMethod(
                owner,
                [owner, ok, failure = part.failure(), osError = part.osError(),
                 why = part.errorText()] { owner->onCommitted(ok, failure, osError, why); },
                Qt::QueuedConnection);
        }
    });
}

void StreamingDownload::onCommitted(bool ok, PartFile::Failure failure, int osError,
                                    const QString& why) {
    m_commit.reset();
    if (!m_running) {
        return;
    }
    if (!ok) {
        m_writeFailure = failure;
        m_osError = osError;
        finish(Result::WriteFailed, why);
        return;
    }
    finish(Result::Written, {});
}

// The worker finishes the sync it is in, then removes the part file instead of
// renaming it, and reports to nobody.
void StreamingDownload::abandonCommit() {
    const std::shared_ptr<CommitState> state = std::exchange(m_commit, {});
    if (!state) {
        return;
    }
    const std::lock_guard lock(state->mutex);
    state->owner = nullptr;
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
}

} // namespace net
