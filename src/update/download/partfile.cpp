/*
 * Writes a download to a randomly named file beside the target and renames it over the target as
 * the last step. create() picks the name, write() appends while counting and hashing, and commit()
 * syncs, reads the file back if m_readBack is set, closes and renames. Failures go through fail(),
 * which records the reason and deletes the part file, so the target keeps its old content until
 * the rename succeeds. After a failure or a commit no file is open, and a further write() or
 * commit() reports EBADF.
 */
#include "partfile.h"

#include <QFileInfo>
#include <QObject>
#include <QRandomGenerator>

#include <cerrno>
#include <mutex>
#include <vector>

namespace net {

namespace {

// Small enough to stay in the CPU cache between the read and the hash: 4 MiB pieces
// made the read-back five times slower.
constexpr qint64 kReadBackChunk = 256 * 1024;
constexpr qint64 kWritebackStep = 8 * 1024 * 1024;
constexpr int kCreateAttempts = 64;

std::mutex g_hookMutex;
PartFile::ReadBackHook g_readBackHook;
PartFile::WriteHook g_writeHook;

// Returns a copy made under the lock, so the hook itself runs unlocked and may take its time or
// set another hook.
PartFile::ReadBackHook readBackHook() {
    const std::lock_guard lock(g_hookMutex);
    return g_readBackHook;
}

PartFile::WriteHook writeHook() {
    const std::lock_guard lock(g_hookMutex);
    return g_writeHook;
}

QString randomSuffix() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i) {
        // sizeof counts the closing NUL, so one is taken off: 62 characters, and bounded() gives
        // an index from 0 to 61.
        suffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    }
    return suffix;
}

QString writeErrorText(int error) {
    return QObject::tr("Schreibfehler: %1").arg(systemErrorText(error));
}

} // namespace

void PartFile::setReadBackHookForTesting(ReadBackHook hook) {
    const std::lock_guard lock(g_hookMutex);
    g_readBackHook = std::move(hook);
}

void PartFile::setWriteHookForTesting(WriteHook hook) {
    const std::lock_guard lock(g_hookMutex);
    g_writeHook = std::move(hook);
}

PartFile::PartFile(QString targetPath) : m_targetPath(std::move(targetPath)) {}

// After a successful commit m_partPath is empty, so this removes nothing; otherwise an unfinished
// part file goes with the object.
PartFile::~PartFile() {
    discard();
}

bool PartFile::create() {
    const QFileInfo target(m_targetPath);
    const TargetState state = inspectTarget(m_targetPath);
    if (state.kind == TargetState::Kind::Directory) {
        return fail(Failure::Create, EISDIR,
                    QObject::tr("An Stelle der Datei %1 steht ein Ordner.").arg(target.fileName()));
    }
    // A replaced file keeps its permissions; anything else gets a new file's.
    const int permissions =
        state.kind == TargetState::Kind::RegularFile ? state.permissions : newFilePermissions();
    const QString folder = target.absolutePath() + QLatin1Char('/');
    bool shortName = false;
    // Starting with EEXIST lets the loop begin. It goes on only while the chosen name is taken;
    // success or another error ends it.
    int error = EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
        // A name near the file system's limit leaves no room for the decoration; the
        // rename then tells whether the name itself fits.
        const QString candidate = shortName ? folder + QStringLiteral(".part-") + randomSuffix()
                                            : folder + QLatin1Char('.') + target.fileName() +
                                                  QStringLiteral(".part-") + randomSuffix();
        error = m_file.createNew(candidate, permissions);
        // The decoration adds 13 characters, so a 250-byte name becomes 263 and breaks a limit of
        // 255, while the short form has 12 in all. The switch happens once; a second ENAMETOOLONG
        // ends the loop as a failure.
        if (error == ENAMETOOLONG && !shortName) {
            shortName = true;
            error = EEXIST;
            continue;
        }
        if (error == 0) {
            m_partPath = candidate;
        }
    }
    if (error != 0) {
        return fail(Failure::Create, error,
                    QObject::tr("Die Datei %1 konnte nicht angelegt werden: %2")
                        .arg(target.fileName(), systemErrorText(error)));
    }
    return true;
}

bool PartFile::write(QByteArrayView data) {
    if (!m_file.isOpen()) {
        return fail(Failure::Write, EBADF, writeErrorText(EBADF));
    }
    if (const WriteHook hook = writeHook()) {
        hook(m_written, data.size());
    }
    if (const int error = m_file.write(data.data(), data.size()); error != 0) {
        return fail(Failure::Write, error, writeErrorText(error));
    }
    // Hashed and counted only after the write succeeded, so m_digest and m_written describe the
    // same bytes, the ones the read-back must find.
    m_digest.add(data);
    m_written += data.size();
    // Hands what was written so far to the device without waiting for it, so that the
    // final sync has little left to do and dirty pages do not pile up.
    if (m_written - m_writebackStarted >= kWritebackStep) {
        // With pieces of 3 MiB the third one reaches 9 MiB: the range from 0 to 9 MiB is handed
        // over, and the next one starts at 9 MiB.
        m_file.startWriteback(m_writebackStarted, m_written - m_writebackStarted);
        m_writebackStarted = m_written;
    }
    return true;
}

bool PartFile::commit(qint64 expectedSize, const QByteArray& expectedDigest) {
    // A file that is not open skips this comparison, so that commit() below reports it as EBADF
    // rather than as differing data.
    if (m_file.isOpen() && (m_written != expectedSize || digest() != expectedDigest)) {
        return fail(Failure::Write, 0,
                    QObject::tr("Die geschriebenen Daten sind nicht die empfangenen."));
    }
    return commit();
}

bool PartFile::commit(const std::function<bool()>& stillWanted) {
    if (!m_file.isOpen()) {
        return fail(Failure::Write, EBADF, QObject::tr("Keine Datei zum Übernehmen."));
    }
    // The sync has to come before the read-back: pages not yet written stay in the cache, and the
    // comparison would then see memory instead of the medium.
    if (const int error = m_file.sync(); error != 0) {
        return fail(Failure::Sync, error, writeErrorText(error));
    }
    m_file.dropCachedPages();
    if (m_readBack && !readBackMatches()) {
        return false;
    }
    // Closed before the rename because Windows does not rename a file held open this way, and
    // because an error reported only on closing must still leave the target alone.
    if (const int error = m_file.close(); error != 0) {
        return fail(Failure::Sync, error, writeErrorText(error));
    }
    // Asked after the slow sync and read-back, so a cancellation during them still keeps the old
    // target.
    if (stillWanted && !stillWanted()) {
        return fail(Failure::Abandoned, 0, QObject::tr("Der Download wurde abgebrochen."));
    }
    if (const int error = replaceByRename(m_partPath, m_targetPath); error != 0) {
        return fail(Failure::Replace, error,
                    QObject::tr("Die Datei %1 konnte nicht ersetzt werden: %2")
                        .arg(QFileInfo(m_targetPath).fileName(), systemErrorText(error)));
    }
    // The part name no longer exists, and clearing it keeps discard() from trying to remove it.
    m_partPath.clear();
    syncDirectory(QFileInfo(m_targetPath).absolutePath());
    return true;
}

bool PartFile::readBackMatches() {
    const ReadBackHook hook = readBackHook();
    ContentDigest digest;
    // A 1000-byte file gets a 1000-byte buffer, a large one 256 KiB. An empty file still gets one
    // byte, since a read of length zero returns 0 even if the file holds data.
    std::vector<char> buffer(std::size_t(std::min(kReadBackChunk, std::max<qint64>(m_written, 1))));
    qint64 offset = 0;
    for (;;) {
        int error = 0;
        const qint64 n = m_file.readAt(buffer.data(), qint64(buffer.size()), offset, &error);
        if (n < 0) {
            return fail(Failure::ReadBack, error,
                        QObject::tr("Lesefehler beim Prüfen: %1").arg(systemErrorText(error)));
        }
        if (n == 0) {
            break;
        }
        if (hook) {
            // Runs before the hash, so any change it makes to the buffer counts as data read from
            // the medium.
            hook(buffer.data(), n, offset);
        }
        digest.add(QByteArrayView(buffer.data(), n));
        offset += n;
        // More bytes than were written already prove a difference, so the rest need not be read.
        if (offset > m_written) {
            break;
        }
    }
    if (offset != m_written || digest.result() != m_digest.result()) {
        return fail(Failure::ReadBackDiffers, 0,
                    QObject::tr("Der Datenträger lieferte beim Zurücklesen andere Daten, als "
                                "geschrieben wurden."));
    }
    return true;
}

void PartFile::discard() {
    // The file is closed before it is removed, since Windows refuses to delete it while this
    // descriptor is open. Both steps do nothing when repeated, so fail() and the destructor may
    // each call this.
    m_file.close();
    if (!m_partPath.isEmpty()) {
        removeFile(m_partPath);
        m_partPath.clear();
    }
}

// Returns false every time, so callers can end with "return fail(...)". The number comes in by
// value, and errors during the clean-up do not replace it.
bool PartFile::fail(Failure failure, int osError, const QString& why) {
    m_failure = failure;
    m_osError = osError;
    m_errorText = why;
    discard();
    return false;
}

} // namespace net
