#include "backgroundwriter.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace net {

namespace {

constexpr qint64 kMaxQueuedBytes = 4 * 1024 * 1024;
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
    bool failed = false;
    bool stopped = false;
    bool roomWanted = false;
    BackgroundWriter::Outcome failure;
    std::unique_ptr<PartFile> part;
    QObject* receiver = nullptr; // valid until abandoned
    BackgroundWriter::Done done;
    BackgroundWriter::Room room;

    BackgroundWriter::Outcome outcomeOf(bool ok) const {
        return {ok, part->failure(), part->osError(), part->errorText()};
    }

    void run() {
        work();
        // Nothing of an abandoned or failed part file stays behind.
        part->discard();
        const std::lock_guard lock(mutex);
        stopped = true;
        changed.notify_all();
    }

    // On the worker: writes until finished, failed or abandoned, then commits.
    void work() {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return abandoned || finishing || !queue.empty(); });
                if (abandoned) {
                    return;
                }
                if (queue.empty()) {
                    break;
                }
                piece = std::move(queue.front());
                queue.pop_front();
                queuedBytes -= piece.size();
                if (queuedBytes <= kRoomBytes) {
                    tellRoom();
                }
            }
            changed.notify_all();
            if (!part->write(piece)) {
                std::unique_lock lock(mutex);
                failed = true;
                failure = outcomeOf(false);
                // A receiver waiting for room hears of the failure with its next piece.
                tellRoom();
                changed.notify_all();
                // The receiver hears of it with its next piece, or here once it has
                // said that no more will come.
                changed.wait(lock, [this] { return abandoned || finishing; });
                if (!abandoned) {
                    report(failure);
                }
                return;
            }
        }
        const bool ok = part->commit([this] {
            const std::lock_guard lock(mutex);
            return !abandoned;
        });
        const std::lock_guard lock(mutex);
        if (!abandoned) {
            report(outcomeOf(ok));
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

BackgroundWriter::BackgroundWriter(std::unique_ptr<PartFile> part, QObject* receiver, Done done,
                                   Room room)
    : m_state(std::make_shared<BackgroundWriterState>()) {
    m_state->part = std::move(part);
    m_state->receiver = receiver;
    m_state->done = std::move(done);
    m_state->room = std::move(room);
    QThreadPool::globalInstance()->start([state = m_state] { state->run(); });
}

BackgroundWriter::~BackgroundWriter() {
    abandon();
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
