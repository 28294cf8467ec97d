#include "partfile.h"

#include "update/download/contentdigest.h"
#include "update/download/wholefile.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace net {

namespace {

constexpr qint64 kReadBackChunk = 1024 * 1024;
constexpr qint64 kWritebackStep = 8 * 1024 * 1024;

// What a newly created file would get, so a downloaded file does not end up
// private just because its temporary file was.
QFileDevice::Permissions newFilePermissions() {
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser;
#ifdef Q_OS_UNIX
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    permissions = {};
    if (mode & S_IRUSR) {
        permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    }
    if (mode & S_IWUSR) {
        permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    }
    if (mode & S_IRGRP) {
        permissions |= QFileDevice::ReadGroup;
    }
    if (mode & S_IWGRP) {
        permissions |= QFileDevice::WriteGroup;
    }
    if (mode & S_IROTH) {
        permissions |= QFileDevice::ReadOther;
    }
    if (mode & S_IWOTH) {
        permissions |= QFileDevice::WriteOther;
    }
#endif
    return permissions;
}

// Makes the rename itself survive a power cut or a pulled stick.
void syncDirectory(const QString& directory) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(directory);
#endif
}

} // namespace

PartFile::PartFile(QString targetPath) : m_targetPath(std::move(targetPath)) {}

PartFile::~PartFile() = default;

QString PartFile::path() const {
    return m_file ? m_file->fileName() : QString();
}

bool PartFile::create() {
    const QFileInfo target(m_targetPath);
    auto file =
        std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") +
                                         target.fileName() + QStringLiteral(".part-XXXXXX"));
    file->setAutoRemove(true);
    if (!file->open()) {
        return fail(QObject::tr("Die Datei %1 konnte nicht angelegt werden: %2")
                        .arg(target.fileName(), file->errorString()));
    }
    // Not every file system keeps permissions (FAT does not); that is no failure.
    file->setPermissions(FileExists(m_targetPath) ? QFile::permissions(m_targetPath)
                                                  : newFilePermissions());
    m_file = std::move(file);
    return true;
}

bool PartFile::write(QByteArrayView data) {
    if (m_file->write(data.data(), data.size()) != data.size()) {
        return fail(QObject::tr("Schreibfehler: %1").arg(m_file->errorString()));
    }
    m_written += data.size();
    if (m_written - m_writebackStarted >= kWritebackStep) {
        return startWriteback();
    }
    return true;
}

// Hands what was written so far to the device without waiting for it, so that the
// final sync has little left to do and dirty pages do not pile up.
bool PartFile::startWriteback() {
    if (!m_file->flush()) {
        return fail(QObject::tr("Schreibfehler: %1").arg(m_file->errorString()));
    }
#ifdef Q_OS_LINUX
    ::sync_file_range(m_file->handle(), m_writebackStarted, m_written - m_writebackStarted,
                      SYNC_FILE_RANGE_WRITE);
#endif
    m_writebackStarted = m_written;
    return true;
}

bool PartFile::commit(qint64 expectedSize, const QByteArray& expectedDigest) {
    if (!m_file) {
        return fail(QObject::tr("Keine Datei zum Übernehmen."));
    }
    if (!syncToMedium()) {
        return false;
    }
    if (!readBackMatches(expectedSize, expectedDigest)) {
        return fail(QObject::tr("Die geschriebene Datei stimmt nicht mit den empfangenen Daten "
                                "überein."));
    }
    m_file->close();
    std::error_code error;
    std::filesystem::rename(QFileInfo(m_file->fileName()).filesystemFilePath(),
                            QFileInfo(m_targetPath).filesystemFilePath(), error);
    if (error) {
        return fail(
            QObject::tr("Die Datei %1 konnte nicht ersetzt werden: %2")
                .arg(QFileInfo(m_targetPath).fileName(), QString::fromStdString(error.message())));
    }
    m_file->setAutoRemove(false);
    m_file.reset();
    syncDirectory(QFileInfo(m_targetPath).absolutePath());
    return true;
}

void PartFile::discard() {
    m_file.reset();
}

bool PartFile::syncToMedium() {
    if (!m_file->flush()) {
        return fail(QObject::tr("Schreibfehler: %1").arg(m_file->errorString()));
    }
#ifdef Q_OS_UNIX
    if (::fsync(m_file->handle()) != 0) {
        return fail(
            QObject::tr("Schreibfehler: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
#endif
    return true;
}

bool PartFile::readBackMatches(qint64 expectedSize, const QByteArray& expectedDigest) {
    if (!m_file->seek(0)) {
        return false;
    }
    ContentDigest digest;
    std::vector<char> buffer(static_cast<std::size_t>(kReadBackChunk));
    qint64 total = 0;
    for (;;) {
        const qint64 n = m_file->read(buffer.data(), kReadBackChunk);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        digest.add(QByteArrayView(buffer.data(), n));
        total += n;
    }
    return total == expectedSize && digest.result() == expectedDigest;
}

bool PartFile::fail(const QString& why) {
    m_errorText = why;
    m_file.reset();
    return false;
}

} // namespace net
