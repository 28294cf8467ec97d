#pragma once

#include "update/download/partfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace net {

struct BackgroundWriterState;

// Writes a part file on a worker thread while the caller goes on receiving, then
// commits it there (sync, read-back, rename), so that neither the writes nor the
// read-back of a slow stick hold up the caller's thread. add() never waits: once a
// few megabytes are queued, hasRoom() says so and the caller stops feeding until
// room is called.
class BackgroundWriter {
public:
    struct Outcome {
        bool ok = false;
        PartFile::Failure failure = PartFile::Failure::None;
        int osError = 0;
        QString errorText;
    };
    // Called on the receiver's thread, unless the writer was abandoned first.
    using Done = std::function<void(const Outcome&)>;
    using Room = std::function<void()>;

    // Takes over a created part file; the worker starts at once. room follows a
    // hasRoom() that was false, once the queue has drained to half or a write failed.
    BackgroundWriter(std::unique_ptr<PartFile> part, QObject* receiver, Done done, Room room = {});
    // Abandons a writer that was not finished.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues the piece; false once a write has failed, failure() then tells why.
    bool add(const QByteArray& piece);
    // False while the queue is full; room is then called once it is not.
    bool hasRoom();
    // No more data: the worker commits once it has written everything, then reports.
    void finish();
    // The worker stops and removes the part file; done is never called. Waits a
    // moment for that; a write or sync the worker is in on a slow stick finishes
    // first, and the removal then follows on the worker.
    void abandon();

    Outcome failure() const;

private:
    std::shared_ptr<BackgroundWriterState> m_state;
};

} // namespace net
