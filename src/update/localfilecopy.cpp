#include "localfilecopy.h"

#include "update/sharedpieces.h"

#include <QTimer>

namespace {

constexpr qint64 kPieceSize = 2 * 1024 * 1024;

} // namespace

LocalFileCopy::LocalFileCopy(QString sourcePath, qint64 size, osfile::Place target, QObject* parent)
    : QObject(parent), m_source(sourcePath), m_size(size), m_target(std::move(target)) {
    connect(&m_feed, &net::WriterFeed::room, this, &LocalFileCopy::feed);
    connect(&m_feed, &net::WriterFeed::refused, this, [this](const QString& why) {
        if (m_running) {
            finish(Result::WriteFailed, why);
        }
    });
    connect(&m_feed, &net::WriterFeed::written, this, &LocalFileCopy::onWritten);
}

// The feed's writer removes its part file when it goes.
LocalFileCopy::~LocalFileCopy() = default;

bool LocalFileCopy::start() {
    if (m_started) {
        return false;
    }
    m_started = true;
    m_running = true;
    if (!m_source.open(QIODevice::ReadOnly)) {
        // Reported from the event loop, like every other ending.
        QTimer::singleShot(0, this, [this] {
            if (!m_running) {
                return;
            }
            finish(Result::SourceFailed, tr("Die Datei %1 ist nicht mehr lesbar: %2")
                                             .arg(m_source.fileName(), m_source.errorString()));
        });
        return true;
    }
    m_feed.start(m_target);
    QTimer::singleShot(0, this, &LocalFileCopy::feed);
    return true;
}

void LocalFileCopy::cancel() {
    if (m_running) {
        finish(Result::Cancelled, tr("Das Kopieren wurde abgebrochen."));
    }
}

// Queues pieces until the writer is full; its room call brings the next ones. Each
// call returns to the event loop soon, so several sticks are fed side by side.
void LocalFileCopy::feed() {
    while (m_running && !m_sourceEnded) {
        if (!m_feed.hasRoom()) {
            return;
        }
        // One more than is left: a source that grew since it was checked shows.
        const qint64 length = std::min(kPieceSize, m_size - m_fed + 1);
        const QByteArray piece =
            m_pieces ? m_pieces->read(m_source, m_fed, length) : m_source.read(length);
        if (piece.isEmpty()) {
            endOfSource();
            return;
        }
        m_fed += piece.size();
        if (m_fed > m_size) {
            finish(Result::SourceFailed, tr("Die Datei %1 ist größer geworden, als sie geprüft "
                                            "wurde.")
                                             .arg(m_source.fileName()));
            return;
        }
        if (!m_feed.add(piece)) {
            keepFailure(m_feed.failure());
            finish(Result::WriteFailed, m_errorText);
            return;
        }
        emit progress(m_fed, m_size);
    }
}

void LocalFileCopy::endOfSource() {
    if (m_source.error() != QFileDevice::NoError || m_fed != m_size) {
        finish(
            Result::SourceFailed,
            tr("Die Datei %1 konnte nicht vollständig gelesen werden.").arg(m_source.fileName()));
        return;
    }
    m_sourceEnded = true;
    m_source.close();
    if (QString why; !m_feed.finish(&why)) {
        finish(Result::WriteFailed, why);
    }
}

void LocalFileCopy::onWritten(const net::BackgroundWriter::Outcome& outcome) {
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

void LocalFileCopy::keepFailure(const net::BackgroundWriter::Outcome& outcome) {
    m_writeFailure = outcome.failure;
    m_osError = outcome.osError;
    m_errorText = outcome.errorText;
}

void LocalFileCopy::finish(Result result, const QString& why) {
    m_running = false;
    m_result = result;
    m_errorText = why;
    // A writer still at work stops and removes its part file.
    m_feed.stop();
    m_source.close();
    emit finished(result);
}
