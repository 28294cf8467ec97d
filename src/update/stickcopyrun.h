#pragma once

#include "update/download/partfile.h"
#include "update/sticktarget.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class LocalFileCopy;
class SharedPieces;

// A file of the run as it lies checked on the PC, and the name it gets on the stick.
struct CheckedFile {
    QString name;
    QString path;
    qint64 size = 0;
};

// How one stick of a run ended.
struct StickResult {
    enum class Kind { Pending, Succeeded, NotEnoughSpace, Removed, WriteFailed, Cancelled };
    Kind kind = Kind::Pending;
    QString file; // the file that failed, if one did
    net::PartFile::Failure failure = net::PartFile::Failure::None;
    int osError = 0;
    QString detail; // the failing step's own words
};

// Puts the checked files onto one stick, one after another, each with the target
// checked before it is written: the comparison with the file there, part file,
// sync, read-back from this stick and rename.
class StickCopyRun : public QObject {
    Q_OBJECT
public:
    // pieces, when given, is shared with the runs onto other sticks and outlives this one.
    StickCopyRun(StickTarget target, QList<CheckedFile> files, SharedPieces* pieces = nullptr,
                 QObject* parent = nullptr);
    ~StickCopyRun() override;

    void start();
    // finished follows before it returns, unless the run had ended.
    void cancel();
    const StickResult& result() const { return m_result; }
    const StickTarget& target() const { return m_target; }

signals:
    // Of all the files' bytes together.
    void progress(int percent);
    void finished();

private:
    void copyNext();
    void onCopied(int result);
    bool stickStillThere();
    void end(StickResult result);

    StickTarget m_target;
    const QList<CheckedFile> m_files;
    SharedPieces* m_pieces;
    qint64 m_totalBytes = 0;
    qint64 m_doneBytes = 0; // of the files before the current one
    int m_next = 0;
    int m_percent = -1;
    bool m_stickGone = false;
    QPointer<LocalFileCopy> m_copy;
    StickResult m_result;
};
