#pragma once

#include "support/osfile.h"
#include "update/download/backgroundwriter.h"
#include "update/download/partfile.h"
#include "update/download/writerfeed.h"

#include <QFile>
#include <QObject>
#include <QString>

class SharedPieces;

// Puts a file that is already on the PC, fetched and checked, onto a stick the way
// a download goes there: through the same writer, so a target that already holds
// exactly these bytes is left alone, and otherwise a part file beside it is written,
// synced, read back from the medium and renamed over it. Reading the source pauses
// while the stick lags; finished arrives on the caller's thread.
class LocalFileCopy : public QObject {
    Q_OBJECT
public:
    enum class Result {
        Written,      // the target now holds the source's bytes
        Unchanged,    // the target already held exactly these bytes
        SourceFailed, // the source could not be read whole, or is no longer that size
        WriteFailed,  // not stored, or it did not read back as written; target as it was
        Cancelled,
    };

    // size: what the source was checked to hold; any other length is a failure.
    LocalFileCopy(QString sourcePath, qint64 size, osfile::Place target, QObject* parent = nullptr);
    ~LocalFileCopy() override;

    // Asked before anything is written beside the target, at least once a second
    // while it is written and before the result replaces it; a reason given stops
    // the copy as WriteFailed.
    using WriteGuard = net::WriterFeed::WriteGuard;
    void setWriteGuard(WriteGuard guard) { m_feed.setWriteGuard(std::move(guard)); }
    // Pieces shared with the copies of the same file onto other sticks; must outlive
    // this copy. Call before start().
    void setSharedPieces(SharedPieces* pieces) { m_pieces = pieces; }
    // How long the stick may take nothing before the copy fails (30 s; 0: unbounded).
    void setStickStallTimeoutMs(int ms) { m_feed.setStickStallTimeoutMs(ms); }

    // False when this object was started before.
    bool start();
    // Emits finished(Cancelled) before it returns; the part file goes, the target stays.
    void cancel();

    Result result() const { return m_result; }
    // Why it failed, in German; empty after Written and Unchanged.
    const QString& errorText() const { return m_errorText; }
    // After WriteFailed: the failing step and its error number, 0 if none.
    net::PartFile::Failure writeFailure() const { return m_writeFailure; }
    int osError() const { return m_osError; }

signals:
    void progress(qint64 done, qint64 total);
    void finished(LocalFileCopy::Result result);

private:
    void feed();
    void endOfSource();
    void onWritten(const net::BackgroundWriter::Outcome& outcome);
    void keepFailure(const net::BackgroundWriter::Outcome& outcome);
    void finish(Result result, const QString& why);

    QFile m_source;
    const qint64 m_size;
    const osfile::Place m_target;
    SharedPieces* m_pieces = nullptr;
    net::WriterFeed m_feed;
    qint64 m_fed = 0;
    Result m_result = Result::SourceFailed;
    QString m_errorText;
    net::PartFile::Failure m_writeFailure = net::PartFile::Failure::None;
    int m_osError = 0;
    bool m_started = false;
    bool m_running = false;
    bool m_sourceEnded = false;
};
