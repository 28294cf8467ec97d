#include "partfile.h"

#include "support/replacement.h"

#include <QObject>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace net {

namespace {

// Small enough to stay in the CPU cache between the read and the hash: 4 MiB pieces
// made the read-back five times slower.
constexpr qint64 kReadBackChunk = 256 * 1024;
constexpr qint64 kPiece = ContentDigest::kPieceSize;
constexpr qint64 kProbe = PartFile::kProbeSize;
// FAT holds names of up to 255 UTF-16 units; some systems report a longer one as
// missing rather than as too long.
constexpr qsizetype kMaxNameUnits = 255;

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

QString differsText() {
    return QObject::tr("Der Datenträger lieferte beim Zurücklesen andere Daten, als "
                       "geschrieben wurden.");
}

// Copies what of [from, from + length) lies in [probeStart, probeStart + kProbe).
void copyIntoProbe(std::array<char, kProbe>& probe, qint64 probeStart, const char* data,
                   qint64 from, qint64 length) {
    const qint64 begin = std::max(probeStart, from);
    const qint64 end = std::min(probeStart + kProbe, from + length);
    if (begin < end) {
        std::memcpy(probe.data() + (begin - probeStart), data + (begin - from),
                    std::size_t(end - begin));
    }
}

QString writeErrorText(int error) {
    return QObject::tr("Schreibfehler: %1").arg(osfile::systemErrorText(error));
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

PartFile::PartFile(osfile::Place target) : m_target(std::move(target)) {}

// After a successful commit m_partPath is empty, so this removes nothing; otherwise an unfinished
// part file goes with the object.
PartFile::~PartFile() {
    discard();
}

QString PartFile::path() const {
    return m_folder && !m_partName.isEmpty() ? m_folder->filePath(m_partName) : QString();
}

bool PartFile::create() {
    const QString targetName = m_target.name();
    int error = 0;
    m_folder = m_target.folder(&error);
    if (!m_folder) {
        return fail(Failure::Create, error,
                    QObject::tr("Die Datei %1 konnte nicht angelegt werden: %2")
                        .arg(targetName, osfile::systemErrorText(error)));
    }
    const osfile::TargetState state = osfile::inspect(*m_folder, targetName);
    if (state.kind == osfile::TargetState::Kind::Directory) {
        return fail(Failure::Create, EISDIR,
                    QObject::tr("An Stelle der Datei %1 steht ein Ordner.").arg(targetName));
    }
    // A replaced file keeps its permissions; anything else gets a new file's.
    const int permissions = state.kind == osfile::TargetState::Kind::RegularFile
                                ? state.permissions
                                : osfile::newFilePermissions();
    // A name near the file system's limit leaves no room for the decoration; the
    // rename then tells whether the name itself fits.
    bool shortName = osfile::partName(targetName).size() > kMaxNameUnits;
    const auto makeName = [&] {
        return shortName ? osfile::shortPartName() : osfile::partName(targetName);
    };
    error = osfile::createBeside(m_folder, makeName, permissions, m_file, &m_partName);
    if (error == ENAMETOOLONG && !shortName) {
        shortName = true;
        error = osfile::createBeside(m_folder, makeName, permissions, m_file, &m_partName);
    }
    if (error != 0) {
        m_partName.clear();
        return fail(Failure::Create, error,
                    QObject::tr("Die Datei %1 konnte nicht angelegt werden: %2")
                        .arg(targetName, osfile::systemErrorText(error)));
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
    if (const int error = m_file.writeAt(data.data(), data.size(), m_written); error != 0) {
        return fail(Failure::Write, error, writeErrorText(error));
    }
    m_digest.add(data);
    m_written += data.size();
    // A complete piece goes to the device at once, without waiting, so that dirty
    // pages do not pile up; it is waited for and read back a piece later, which gives
    // the device time to take it.
    const qint64 complete = qint64(m_digest.pieceHashes().size());
    for (; m_piecesPushed < complete; ++m_piecesPushed) {
        m_file.startWriteback(m_piecesPushed * kPiece, kPiece);
        if (m_readBack && m_piecesPushed > 0 && !checkBehind(m_piecesPushed - 1)) {
            return false;
        }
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
    if (!collectCheck()) {
        return false;
    }
    if (const int error = m_file.sync(); error != 0) {
        return fail(Failure::Sync, error, writeErrorText(error));
    }
    if (m_readBack) {
        m_file.dropCachedPages();
        const qint64 pieces = (m_written + kPiece - 1) / kPiece;
        if (!checkProbes() || !checkPiecesBefore(pieces)) {
            return false;
        }
        // Nothing beyond what was written: the file on the medium has that size.
        if (m_file.size() != m_written) {
            return fail(Failure::ReadBackDiffers, 0, differsText());
        }
    }
    if (stillWanted && !stillWanted()) {
        return fail(Failure::Abandoned, 0, QObject::tr("Der Download wurde abgebrochen."));
    }
    // Renamed while still open and locked: no other run's clean-up can take it
    // between the close and the rename.
    if (const int error = m_file.renameTo(m_target.name()); error != 0) {
        return fail(Failure::Replace, error,
                    QObject::tr("Die Datei %1 konnte nicht ersetzt werden: %2")
                        .arg(m_target.name(), osfile::systemErrorText(error)));
    }
    m_partName.clear();
    if (const int error = m_file.close(); error != 0) {
        return fail(Failure::Sync, error, writeErrorText(error));
    }
    return true;
}

// The check runs while the owner writes on; only the bytes of finished pieces and the
// hash given here are the checker's to read.
bool PartFile::checkBehind(qint64 index) {
    if (!collectCheck()) {
        return false;
    }
    const quint64 expected = m_digest.pieceHashes()[std::size_t(index)];
    m_checking = index;
    m_checker.run([this, index, expected] {
        m_checkPassed = checkPiece(index, kPiece, expected, true, &m_checkFault);
    });
    return true;
}

bool PartFile::collectCheck() {
    if (m_checking < 0) {
        return true;
    }
    m_checker.wait();
    m_checking = -1;
    if (!m_checkPassed) {
        return fail(m_checkFault);
    }
    ++m_piecesChecked;
    return true;
}

// The last pieces, on the owner's thread once nothing is written any more.
bool PartFile::checkPiecesBefore(qint64 end) {
    const auto& hashes = m_digest.pieceHashes();
    for (; m_piecesChecked < end; ++m_piecesChecked) {
        const qint64 index = m_piecesChecked;
        const quint64 expected =
            index < qint64(hashes.size()) ? hashes[std::size_t(index)] : m_digest.openPieceHash();
        const qint64 length = std::min(kPiece, m_written - index * kPiece);
        Fault fault;
        if (!checkPiece(index, length, expected, false, &fault)) {
            return fail(fault);
        }
    }
    return true;
}

// The piece is put on the medium, dropped from the cache and read back from the
// medium; its hash must be the one of the bytes written there.
bool PartFile::checkPiece(qint64 index, qint64 length, quint64 expected, bool keepProbe,
                          Fault* fault) {
    const qint64 start = index * kPiece;
    if (const int error = m_file.syncRange(start, length); error != 0) {
        *fault = {Failure::Sync, error, writeErrorText(error)};
        return false;
    }
    m_file.dropCachedRange(start, length);
    const ReadBackHook hook = readBackHook();
    ContentDigest digest;
    std::array<char, kProbe> head{};
    std::array<char, kProbe> tail{};
    // Made once per file: a fresh buffer per piece cost a mapping, its page faults and
    // its zeroing each time.
    if (m_readBackBuffer.empty()) {
        m_readBackBuffer.resize(std::size_t(kReadBackChunk));
    }
    char* const buffer = m_readBackBuffer.data();
    for (qint64 done = 0; done < length;) {
        const qint64 n = std::min(kReadBackChunk, length - done);
        if (!readFromMedium(buffer, n, start + done, hook, fault)) {
            return false;
        }
        if (keepProbe) {
            copyIntoProbe(head, start, buffer, start + done, n);
            copyIntoProbe(tail, start + length - kProbe, buffer, start + done, n);
        }
        digest.add(QByteArrayView(buffer, n));
        done += n;
    }
    const quint64 got = length == kPiece ? digest.pieceHashes().front() : digest.openPieceHash();
    if (got != expected) {
        *fault = {Failure::ReadBackDiffers, 0, differsText()};
        return false;
    }
    if (keepProbe) {
        m_probes.push_back({ContentDigest::hashOf(QByteArrayView(head.data(), kProbe)),
                            ContentDigest::hashOf(QByteArrayView(tail.data(), kProbe))});
    }
    return true;
}

// Nothing is written any more: the pieces checked while later ones were written must
// still read back as they did then. One read per piece boundary takes the tail of
// one piece and the head of the next.
bool PartFile::checkProbes() {
    if (m_probes.empty()) {
        return true;
    }
    m_file.adviseScatteredReads(true);
    const qint64 count = qint64(m_probes.size());
    // All windows are asked for at once, so the device is not kept waiting for each
    // read's round trip.
    for (qint64 boundary = 0; boundary <= count; ++boundary) {
        const qint64 start = std::max<qint64>(0, boundary * kPiece - kProbe);
        m_file.prefetchRange(start, std::min(boundary * kPiece + kProbe, count * kPiece) - start);
    }
    const ReadBackHook hook = readBackHook();
    std::array<char, 2 * kProbe> window{};
    for (qint64 boundary = 0; boundary <= count; ++boundary) {
        const qint64 tailBytes = boundary > 0 ? kProbe : 0;
        const qint64 headBytes = boundary < count ? kProbe : 0;
        if (Fault fault; !readFromMedium(window.data(), tailBytes + headBytes,
                                         boundary * kPiece - tailBytes, hook, &fault)) {
            return fail(fault);
        }
        const bool tailChanged =
            tailBytes > 0 && ContentDigest::hashOf(QByteArrayView(window.data(), kProbe)) !=
                                 m_probes[std::size_t(boundary - 1)].tail;
        const bool headChanged =
            headBytes > 0 &&
            ContentDigest::hashOf(QByteArrayView(window.data() + tailBytes, kProbe)) !=
                m_probes[std::size_t(boundary)].head;
        if (tailChanged || headChanged) {
            return fail(Failure::ReadBackDiffers, 0, differsText());
        }
    }
    m_file.adviseScatteredReads(false);
    return true;
}

// Exactly length bytes at offset, from the medium; the end of the file before them
// means the medium lost some.
bool PartFile::readFromMedium(char* buffer, qint64 length, qint64 offset, const ReadBackHook& hook,
                              Fault* fault) {
    for (qint64 done = 0; done < length;) {
        int error = 0;
        const qint64 n = m_file.readAt(buffer + done, length - done, offset + done, &error);
        if (n < 0) {
            *fault = {
                Failure::ReadBack, error,
                QObject::tr("Lesefehler beim Prüfen: %1").arg(osfile::systemErrorText(error))};
            return false;
        }
        if (n == 0) {
            *fault = {Failure::ReadBackDiffers, 0, differsText()};
            return false;
        }
        if (hook) {
            hook(buffer + done, n, offset + done);
        }
        done += n;
    }
    return true;
}

void PartFile::discard() {
    // A check still reading the file ends first.
    m_checker.wait();
    m_checking = -1;
    if (m_partName.isEmpty()) {
        m_file.close();
        return;
    }
    m_file.removeAndClose();
    m_partName.clear();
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
