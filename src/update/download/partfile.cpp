#include "partfile.h"

#include "support/replacement.h"

#include <QObject>

#include <cerrno>
#include <mutex>
#include <vector>

namespace net {

namespace {

// Small enough to stay in the CPU cache between the read and the hash: 4 MiB pieces
// made the read-back five times slower.
constexpr qint64 kReadBackChunk = 256 * 1024;
constexpr qint64 kWritebackStep = 8 * 1024 * 1024;
// FAT holds names of up to 255 UTF-16 units; some systems report a longer one as
// missing rather than as too long.
constexpr qsizetype kMaxNameUnits = 255;

std::mutex g_hookMutex;
PartFile::ReadBackHook g_readBackHook;
PartFile::WriteHook g_writeHook;

PartFile::ReadBackHook readBackHook() {
    const std::lock_guard lock(g_hookMutex);
    return g_readBackHook;
}

PartFile::WriteHook writeHook() {
    const std::lock_guard lock(g_hookMutex);
    return g_writeHook;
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
    if (const int error = m_file.write(data.data(), data.size()); error != 0) {
        return fail(Failure::Write, error, writeErrorText(error));
    }
    m_digest.add(data);
    m_written += data.size();
    // Hands what was written so far to the device without waiting for it, so that the
    // final sync has little left to do and dirty pages do not pile up.
    if (m_written - m_writebackStarted >= kWritebackStep) {
        m_file.startWriteback(m_writebackStarted, m_written - m_writebackStarted);
        m_writebackStarted = m_written;
    }
    return true;
}

bool PartFile::commit(qint64 expectedSize, const QByteArray& expectedDigest) {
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
    if (const int error = m_file.sync(); error != 0) {
        return fail(Failure::Sync, error, writeErrorText(error));
    }
    m_file.dropCachedPages();
    if (m_readBack && !readBackMatches()) {
        return false;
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

bool PartFile::readBackMatches() {
    const ReadBackHook hook = readBackHook();
    ContentDigest digest;
    std::vector<char> buffer(std::size_t(std::min(kReadBackChunk, std::max<qint64>(m_written, 1))));
    qint64 offset = 0;
    for (;;) {
        int error = 0;
        const qint64 n = m_file.readAt(buffer.data(), qint64(buffer.size()), offset, &error);
        if (n < 0) {
            return fail(
                Failure::ReadBack, error,
                QObject::tr("Lesefehler beim Prüfen: %1").arg(osfile::systemErrorText(error)));
        }
        if (n == 0) {
            break;
        }
        if (hook) {
            hook(buffer.data(), n, offset);
        }
        digest.add(QByteArrayView(buffer.data(), n));
        offset += n;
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
    if (m_partName.isEmpty()) {
        m_file.close();
        return;
    }
    m_file.removeAndClose();
    m_partName.clear();
}

bool PartFile::fail(Failure failure, int osError, const QString& why) {
    m_failure = failure;
    m_osError = osError;
    m_errorText = why;
    discard();
    return false;
}

} // namespace net
