#include "writerfeed.h"

namespace net {

namespace {

// A stick swapped or pulled while the data flows gets at most this much more time
// of it.
constexpr int kGuardIntervalMs = 1000;

} // namespace

WriterFeed::WriterFeed(QObject* parent) : QObject(parent) {
    m_stickStall.setSingleShot(true);
    connect(&m_stickStall, &QTimer::timeout, this, &WriterFeed::onStickStalled);
    m_guardAgain.setInterval(kGuardIntervalMs);
    connect(&m_guardAgain, &QTimer::timeout, this, &WriterFeed::askGuardAgain);
}

WriterFeed::~WriterFeed() {
    stop();
}

void WriterFeed::start(osfile::Place target) {
    m_running = true;
    m_writer = std::make_unique<BackgroundWriter>(
        std::move(target), this,
        [this](const BackgroundWriter::Outcome& outcome) {
            if (m_running) {
                stop();
                emit written(outcome);
            }
        },
        [this] { onRoom(); }, [this] { onDiffers(); }, m_verifyMedium);
}

bool WriterFeed::add(const QByteArray& block) {
    return m_writer && m_writer->add(block);
}

bool WriterFeed::hasRoom() {
    if (!m_writer || m_writer->hasRoom()) {
        return true;
    }
    if (m_stickStallMs > 0) {
        m_stickStall.start(m_stickStallMs);
    }
    return false;
}

bool WriterFeed::finish(QString* why) {
    if (m_writing && !mayWrite(why)) {
        return false;
    }
    m_finishing = true;
    m_writer->finish();
    return true;
}

// A writer still at work stops and removes its part file; a read, write or sync it
// is in finishes first, on the worker.
void WriterFeed::stop() {
    m_running = false;
    m_stickStall.stop();
    m_guardAgain.stop();
    m_writer.reset();
}

BackgroundWriter::Outcome WriterFeed::failure() const {
    return m_writer ? m_writer->failure() : BackgroundWriter::Outcome{};
}

bool WriterFeed::mayWrite(QString* why) {
    if (m_writeGuard) {
        if (QString reason = m_writeGuard(); !reason.isEmpty()) {
            *why = std::move(reason);
            return false;
        }
    }
    return true;
}

// The bytes differ from the file on the stick, which is written from here on if the
// guard allows it; data already complete needs its leave for the commit as well.
void WriterFeed::onDiffers() {
    if (!m_running) {
        return;
    }
    QString why;
    if (!mayWrite(&why) || (m_finishing && !mayWrite(&why))) {
        refuse(why);
        return;
    }
    m_writing = true;
    m_guardAgain.start();
    m_writer->startWriting();
}

void WriterFeed::onRoom() {
    m_stickStall.stop();
    if (m_running) {
        emit room();
    }
}

// A stick that has not taken a few megabytes in that long has hung; the user hears
// so instead of watching the progress stand still.
void WriterFeed::onStickStalled() {
    if (m_running) {
        refuse(tr("Der USB-Stick hat %1 s lang keine Daten angenommen.")
                   .arg(QString::number(m_stickStallMs / 1000.0, 'g', 3)));
    }
}

void WriterFeed::askGuardAgain() {
    QString why;
    if (m_running && !mayWrite(&why)) {
        refuse(why);
    }
}

void WriterFeed::refuse(const QString& why) {
    stop();
    emit refused(why);
}

} // namespace net
