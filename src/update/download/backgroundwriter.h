#pragma once

#include "update/download/partfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace net {

struct BackgroundWriterState;

// Takes the bytes of a file as they arrive and, on a worker thread, first compares
// them with the file already at the target; from the first difference on it writes
// them to a part file beside it, starting with the equal beginning copied from the
// old file, and commits that (sync, read-back, rename). So neither the reads nor the
// writes of a slow or hung stick hold up the caller's thread, and an identical file
// is never written. add() never waits: once a few megabytes are queued, hasRoom()
// says so and the caller stops feeding until room is called.
class BackgroundWriter {
public:
    struct Outcome {
        bool ok = false;
        // With ok: the target already held exactly these bytes and was not touched.
        bool unchanged = false;
        PartFile::Failure failure = PartFile::Failure::None;
        int osError = 0;
        QString errorText;
    };
    // The callbacks are called on the receiver's thread, unless the writer was
    // abandoned first.
    using Done = std::function<void(const Outcome&)>;
    using Room = std::function<void()>;
    using Differs = std::function<void()>;

    // The worker starts at once. differs follows the first difference from the file
    // there (or the end of data that was not the whole file); nothing is created
    // before startWriting() answers it. room follows a hasRoom() that was false, once
    // the queue has drained to half or a write failed. readBack false: commit
    // without reading the medium back (benchmarks only).
    BackgroundWriter(osfile::Place target, QObject* receiver, Done done, Room room, Differs differs,
                     bool readBack = true);
    // Abandons a writer that was not finished.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues the piece; false once a write has failed, failure() then tells why.
    bool add(const QByteArray& piece);
    // False while the queue is full; room is then called once it is not.
    bool hasRoom();
    // After differs: the worker creates the part file and writes from there on.
    void startWriting();
    // No more data: the worker reports once it has compared or written everything,
    // after committing the part file if there is one.
    void finish();
    // The worker stops and removes the part file; done is never called. Waits a
    // moment for that; a read, write or sync the worker is in on a slow stick
    // finishes first, and the removal then follows on the worker.
    void abandon();

    Outcome failure() const;

private:
    std::shared_ptr<BackgroundWriterState> m_state;
};

} // namespace net
