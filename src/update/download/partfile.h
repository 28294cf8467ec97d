#pragma once

#include "support/osfile.h"
#include "update/download/contentdigest.h"
#include "update/download/helperthread.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

namespace net {

// A new hidden file beside the target (".<name>.part-XXXXXX") that takes the target's
// name only once it is on the medium and reads back from it as written. Until then
// the target stays as it was; a part file that is given up is removed. The target is
// never opened: a link, FIFO or device at its name is replaced by renaming over the
// name, so the file a link points to stays as it is. A folder at the name is a failure.
// Everything happens in the target's folder as it was when taken (a stick swapped
// meanwhile gets nothing, and its part file goes from the stick it was made on), under
// a lock that keeps other runs' clean-up away.
class PartFile {
public:
    static constexpr qint64 kProbeSize = 4096;

    enum class Failure {
        None,
        Create,          // the part file could not be made
        Write,           // writing it failed (full, removed, read-only)
        Sync,            // the medium did not take it
        ReadBack,        // reading it back from the medium failed
        ReadBackDiffers, // the medium returned other bytes than were written
        Replace,         // it could not take the target's name
        Abandoned,       // given up before it took the target's name
    };

    explicit PartFile(osfile::Place target);
    // Removes a part file that was not committed.
    ~PartFile();

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool create();
    // Benchmarks only: commit without reading back, to measure what the read-back costs.
    void setReadBack(bool readBack) { m_readBack = readBack; }
    bool isCreated() const { return m_file.isOpen(); }
    bool write(QByteArrayView data);

    // Writing checks behind itself: each piece of ContentDigest::kPieceSize, once the
    // next one is written, is pushed to the medium, its cached pages dropped, and it
    // is read back and compared on a thread of its own while the writing goes on, so
    // that the download waits neither for a read-back of the whole file at its end
    // nor for each piece's. The write that completes the piece after the next one
    // has the check's outcome, and fails on a difference. commit() syncs
    // everything, checks the pieces not yet checked the same way, then renames the
    // file over the target: every byte has then been read back from the medium and
    // matched. A piece checked early may still be overwritten by later writes (a
    // stick that claims more room than it has wraps them onto earlier sectors), so
    // commit() also reads again, from the medium, the first and last kProbeSize bytes
    // of every such piece: an overwrite of at least kPieceSize - 2 * kProbeSize + 1
    // contiguous bytes always reaches one. It may run on another thread than the
    // writes, as long as only one thread uses the object at a time. stillWanted,
    // when given, is asked last before the rename.
    bool commit(const std::function<bool()>& stillWanted = {});
    // The same, and what was written must also have this size and digest.
    bool commit(qint64 expectedSize, const QByteArray& expectedDigest);
    // Removes the part file; the target is not touched.
    void discard();

    // Empty when no part file stands.
    QString path() const;
    QString targetPath() const { return m_target.path(); }
    qint64 written() const { return m_written; }
    // What was written, as ContentDigest gives it.
    QByteArray digest() const { return m_digest.result(); }

    Failure failure() const { return m_failure; }
    // The error number of the failing system call, 0 when the failure had none
    // (a read-back that differed, for one).
    int osError() const { return m_osError; }
    // Why, in German, for the details of a message.
    const QString& errorText() const { return m_errorText; }

    // Tests only: sees (and may change) every piece read back from the medium, to
    // stand in for a stick that returns other data than was written.
    using ReadBackHook = std::function<void(char* data, qint64 length, qint64 offset)>;
    static void setReadBackHookForTesting(ReadBackHook hook);
    // Tests only: called before every write, to stand in for a slow stick.
    using WriteHook = std::function<void(qint64 offset, qint64 length)>;
    static void setWriteHookForTesting(WriteHook hook);

private:
    // What the first and last kProbeSize bytes of a piece read back as.
    struct Probe {
        quint64 head = 0;
        quint64 tail = 0;
    };
    struct Fault {
        Failure failure = Failure::None;
        int osError = 0;
        QString text;
    };

    // On the checker's thread, or on the owner's with none running.
    bool checkPiece(qint64 index, qint64 length, quint64 expected, bool keepProbe, Fault* fault);
    bool readFromMedium(char* buffer, qint64 length, qint64 offset, const ReadBackHook& hook,
                        Fault* fault);
    // Hands the piece to the checker once the check before it has been collected.
    bool checkBehind(qint64 index);
    bool collectCheck();
    bool checkPiecesBefore(qint64 end);
    bool checkProbes();
    bool fail(Failure failure, int osError, const QString& why);
    bool fail(const Fault& fault) { return fail(fault.failure, fault.osError, fault.text); }

    osfile::Place m_target;
    std::shared_ptr<const osfile::Folder> m_folder;
    QString m_partName;
    osfile::File m_file;
    ContentDigest m_digest;
    qint64 m_written = 0;
    qint64 m_piecesPushed = 0;   // complete pieces handed to the device
    qint64 m_piecesChecked = 0;  // pieces read back and matched
    std::vector<Probe> m_probes; // of the pieces checked before the commit
    std::vector<char> m_readBackBuffer;
    bool m_readBack = true;
    Failure m_failure = Failure::None;
    int m_osError = 0;
    QString m_errorText;
    // The piece the checker has, -1 when none; its outcome once collected.
    qint64 m_checking = -1;
    bool m_checkPassed = false;
    Fault m_checkFault;
    // Last: it ends, and its job with it, before what the job uses goes.
    HelperThread m_checker;
};

} // namespace net
