/*
 * Copies a list of checked files onto one stick, strictly one at a time. copyNext() starts a
 * LocalFileCopy for m_files[m_next], its finished signal leads to onCopied(), and that either
 * advances m_next and calls copyNext() again or hands a result to end(). end() takes only the
 * first result, so finished is emitted once whichever path gets there first.
 */
#include "stickcopyrun.h"

#include "update/localfilecopy.h"

StickCopyRun::StickCopyRun(StickTarget target, QList<CheckedFile> files, SharedPieces* pieces,
                           QObject* parent)
    : QObject(parent), m_target(std::move(target)), m_files(std::move(files)), m_pieces(pieces) {
    for (const CheckedFile& file : m_files) {
        m_totalBytes += file.size;
    }
}

StickCopyRun::~StickCopyRun() {
    if (m_copy) {
        m_copy->disconnect(this);
        delete m_copy;
    }
}

void StickCopyRun::start() {
    emit progress(0);
    copyNext();
}

void StickCopyRun::cancel() {
    if (m_result.kind != StickResult::Kind::Pending) {
        return;
    }
    if (m_copy) {
        // Disconnected before it is cancelled, so that its finished signal cannot reach onCopied()
        // while the run is being ended here.
        m_copy->disconnect(this);
        m_copy->cancel();
        m_copy->deleteLater();
    }
    end({StickResult::Kind::Cancelled, {}, {}, 0, {}});
}

// The loss is remembered: a stick pulled out and put back at once may look mounted again, but the
// run still ends as Removed.
bool StickCopyRun::stickStillThere() {
    if (!m_stickGone && m_target.stillMounted()) {
        return true;
    }
    m_stickGone = true;
    return false;
}

void StickCopyRun::copyNext() {
    if (m_next == m_files.size()) {
        end({StickResult::Kind::Succeeded, {}, {}, 0, {}});
        return;
    }
    const CheckedFile& file = m_files[m_next];
    if (!stickStillThere()) {
        end({StickResult::Kind::Removed, file.name, {}, 0, {}});
        return;
    }
    // Through the root folder held since the stick was taken, as the downloads of a
    // single run write: a stick swapped in at the same place is never written.
    auto* copy = new LocalFileCopy(file.path, file.size, m_target.place(file.name), this);
    m_copy = copy;
    copy->setSharedPieces(m_pieces);
    copy->setWriteGuard([this]() -> QString {
        if (stickStillThere()) {
            return {};
        }
        return tr("Der USB-Stick ist nicht mehr eingehängt.");
    });
    connect(copy, &LocalFileCopy::progress, this, [this](qint64 done, qint64) {
        // With 300 bytes in all, 100 in finished files and 50 of the current one done, (100 + 50)
        // * 100 / 300 gives 50.
        const int percent = m_totalBytes > 0 ? int((m_doneBytes + done) * 100 / m_totalBytes) : 0;
        if (percent != m_percent) {
            m_percent = percent;
            emit progress(percent);
        }
    });
    connect(copy, &LocalFileCopy::finished, this,
            [this](LocalFileCopy::Result result) { onCopied(int(result)); });
    copy->start();
}

void StickCopyRun::onCopied(int resultCode) {
    LocalFileCopy* copy = m_copy;
    const CheckedFile& file = m_files[m_next];
    const auto result = LocalFileCopy::Result(resultCode);
    copy->deleteLater();
    // copy itself stays readable below, as deleteLater() acts only once control is back in the
    // event loop.
    m_copy = nullptr;
    switch (result) {
    case LocalFileCopy::Result::Written:
    case LocalFileCopy::Result::Unchanged:
        // An unchanged file may have been compared on a stick that went away meanwhile.
        if (!stickStillThere()) {
            end({StickResult::Kind::Removed, file.name, {}, 0, {}});
            return;
        }
        m_doneBytes += file.size;
        ++m_next;
        copyNext();
        return;
    case LocalFileCopy::Result::SourceFailed:
        // A file that cannot be read from the PC also ends as WriteFailed, but without a failure
        // kind or system error.
        end({StickResult::Kind::WriteFailed, file.name, {}, 0, copy->errorText()});
        return;
    case LocalFileCopy::Result::WriteFailed:
        if (!stickStillThere()) {
            end({StickResult::Kind::Removed, file.name, {}, 0, copy->errorText()});
        } else {
            end({StickResult::Kind::WriteFailed, file.name, copy->writeFailure(), copy->osError(),
                 copy->errorText()});
        }
        return;
    case LocalFileCopy::Result::Cancelled:
        end({StickResult::Kind::Cancelled, file.name, {}, 0, {}});
        return;
    }
}

void StickCopyRun::end(StickResult result) {
    if (m_result.kind != StickResult::Kind::Pending) {
        return;
    }
    m_result = std::move(result);
    if (m_result.kind == StickResult::Kind::Succeeded) {
        // Sent here as well because an empty list, or files of 0 bytes, never get to 100 through
        // the copies.
        emit progress(100);
    }
    emit finished();
}
