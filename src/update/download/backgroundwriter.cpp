#include "backgroundwriter.h"

#include "update/download/detachedworker.h"
#include "update/download/samecontentcheck.h"

#include <chrono>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <condition_variable>
#include <deque>
#include <mutex>

namespace net {

namespace {

// Covers the network while the worker reads a written piece back; a longer queue
// only holds more memory (4 MiB was no faster, and left the caches sooner).
constexpr qint64 kMaxQueuedBytes = 2 * 1024 * 1024;
// Refilling from half keeps the worker busy while the network catches up.
constexpr qint64 kRoomBytes = kMaxQueuedBytes / 2;
// How long abandon() waits for the worker to remove the part file itself; a write
// to a slow stick may take longer, and then the removal follows on the worker.
constexpr auto kAbandonWait = std::chrono::milliseconds(500);

} // namespace

struct BackgroundWriterState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> queue;
    qint64 queuedBytes = 0;
    bool finishing = false;
    bool abandoned = false;
    bool writeAllowed = false;
    bool failed = false;
    bool stopped = false;
    bool roomWanted = false;
    BackgroundWriter::Outcome failure;
    osfile::Place target{QString()};
    bool readBack = true;
    std::unique_ptr<PartFile> part; // the worker's alone
    QObject* receiver = nullptr;    // valid until abandoned
    BackgroundWriter::Done done;
    BackgroundWriter::Room room;
    BackgroundWriter::Differs differs;

    enum class Next { Piece, End, Abandoned };

    BackgroundWriter::Outcome outcomeOf(bool ok) const {
        return {ok, false, part->failure(), part->osError(), part->errorText()};
    }

    bool stillWanted() {
        const std::lock_guard lock(mutex);
        return !abandoned;
    }

    void run() {
        work();
        // Nothing of an abandoned or failed part file stays behind.
        if (part) {
            part->discard();
        }
        const std::lock_guard lock(mutex);
        stopped = true;
        changed.notify_all();
    }

    // On the worker: compares until the first difference, then writes until finished,
    // failed or abandoned, then commits.
    void work() {
        auto existing = std::make_unique<SameContentCheck>(target);
        QByteArray differing;
        if (!findDifference(*existing, differing) || !waitForWriteAllowed() ||
            !startPartFile(*existing, differing)) {
            return;
        }
        existing.reset();
        differing = QByteArray();
        for (QByteArray piece;;) {
            const Next next = take(piece);
            if (next == Next::Abandoned) {
                return;
            }
            if (next == Next::End) {
                break;
            }
            if (!part->write(piece)) {
                failWriting(outcomeOf(false));
                return;
            }
        }
        const bool ok = part->commit([this] { return stillWanted(); });
        const std::lock_guard lock(mutex);
        if (!abandoned) {
            report(outcomeOf(ok));
        }
    }

    // False when nothing is left to do: abandoned, or the data was the whole file.
    // Otherwise the piece that differs is kept; none when the data ended short.
    bool findDifference(SameContentCheck& existing, QByteArray& differing) {
        for (;;) {
            switch (take(differing)) {
            case Next::Abandoned:
                return false;
            case Next::End: {
                differing.clear();
                if (!existing.matchesWhole()) {
                    return true;
                }
                const std::lock_guard lock(mutex);
                if (!abandoned) {
                    BackgroundWriter::Outcome unchanged;
                    unchanged.ok = true;
                    unchanged.unchanged = true;
                    report(unchanged);
                }
                return false;
            }
            case Next::Piece:
                existing.feed(differing);
                if (!existing.sameSoFar()) {
                    return true;
                }
                break;
            }
        }
    }

    // The receiver decides whether the stick may be written at all; pieces arriving
    // meanwhile stay queued.
    bool waitForWriteAllowed() {
        std::unique_lock lock(mutex);
        if (abandoned) {
            return false;
        }
        QMetaObject::invokeMethod(receiver, differs, Qt::QueuedConnection);
        changed.wait(lock, [this] { return abandoned || writeAllowed; });
        return !abandoned;
    }

    // The part file starts with what was found equal to the existing file.
    bool startPartFile(SameContentCheck& existing, const QByteArray& differing) {
        part = std::make_unique<PartFile>(target);
        part->setReadBack(readBack);
        if (!part->create()) {
            failWriting(outcomeOf(false));
            return false;
        }
        if (!existing.copyPrefix(existing.comparedLength(), *part,
                                 [this] { return stillWanted(); })) {
            if (!stillWanted()) {
                return false;
            }
            BackgroundWriter::Outcome outcome = outcomeOf(false);
            if (outcome.errorText.isEmpty()) {
                outcome.errorText = QObject::tr(
                    "Der unveränderte Anfang der Datei konnte nicht übernommen werden.");
            }
            failWriting(outcome);
            return false;
        }
        if (!differing.isEmpty() && !part->write(differing)) {
            failWriting(outcomeOf(false));
            return false;
        }
        return true;
    }

    // The next queued piece, once there is one, the data has ended or the writer
    // was abandoned.
    Next take(QByteArray& piece) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return abandoned || finishing || !queue.empty(); });
            if (abandoned) {
                return Next::Abandoned;
            }
            if (queue.empty()) {
                return Next::End;
            }
            piece = std::move(queue.front());
            queue.pop_front();
            queuedBytes -= piece.size();
            if (queuedBytes <= kRoomBytes) {
                tellRoom();
            }
        }
        changed.notify_all();
        return Next::Piece;
    }

    void failWriting(const BackgroundWriter::Outcome& outcome) {
        std::unique_lock lock(mutex);
        failed = true;
        failure = outcome;
        // A receiver waiting for room hears of the failure with its next piece.
        tellRoom();
        changed.notify_all();
        // The receiver hears of it with its next piece, or here once it has said that
        // no more will come.
        changed.wait(lock, [this] { return abandoned || finishing; });
        if (!abandoned) {
            report(failure);
        }
    }

    // Under the mutex, so the receiver is not going away meanwhile; an event posted
    // before it goes is dropped with it.
    void report(const BackgroundWriter::Outcome& outcome) {
        QMetaObject::invokeMethod(
            receiver, [done = done, outcome] { done(outcome); }, Qt::QueuedConnection);
    }

    // Under the mutex.
    void tellRoom() {
        if (!roomWanted || abandoned) {
            return;
        }
        roomWanted = false;
        if (room) {
            QMetaObject::invokeMethod(receiver, room, Qt::QueuedConnection);
        }
    }
};

BackgroundWriter::BackgroundWriter(osfile::Place target, QObject* receiver, Done done, Room room,
                                   Differs differs, bool readBack)
    : m_state(std::make_shared<BackgroundWriterState>()) {
    m_state->target = std::move(target);
    m_state->readBack = readBack;
    m_state->receiver = receiver;
    m_state->done = std::move(done);
    m_state->room = std::move(room);
    m_state->differs = std::move(differs);
    startDetachedWorker([state = m_state] { state->run(); });
}

BackgroundWriter::~BackgroundWriter() {
    abandon();
    // The pieces of a large download were freed, but glibc keeps freed memory for
    // later; a window open for hours gives it back after each download instead.
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

bool BackgroundWriter::add(const QByteArray& piece) {
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->failed) {
            return false;
        }
        m_state->queue.push_back(piece);
        m_state->queuedBytes += piece.size();
    }
    m_state->changed.notify_all();
    return true;
}

bool BackgroundWriter::hasRoom() {
    const std::lock_guard lock(m_state->mutex);
    if (m_state->failed || m_state->queuedBytes < kMaxQueuedBytes) {
        return true;
    }
    m_state->roomWanted = true;
    return false;
}

void BackgroundWriter::startWriting() {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->writeAllowed = true;
    }
    m_state->changed.notify_all();
}

void BackgroundWriter::finish() {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->finishing = true;
    }
    m_state->changed.notify_all();
}

void BackgroundWriter::abandon() {
    std::unique_lock lock(m_state->mutex);
    if (m_state->abandoned) {
        return;
    }
    m_state->abandoned = true;
    m_state->queue.clear();
    m_state->queuedBytes = 0;
    m_state->changed.notify_all();
    m_state->changed.wait_for(lock, kAbandonWait, [this] { return m_state->stopped; });
}

BackgroundWriter::Outcome BackgroundWriter::failure() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->failure;
}

} // namespace net
