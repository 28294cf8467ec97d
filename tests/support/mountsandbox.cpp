/*
 * Gives the process a private mount namespace and keeps the outcome in one string, empty on
 * success. Tmpfs reads that string before it mounts, so without a successful enter() it records
 * the reason and touches nothing.
 */
#include "support/mountsandbox.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace mountsandbox {

namespace {

// Starts non-empty, so a program that never calls enter() counts as unable to mount.
QString g_unavailable = QStringLiteral("the mount namespace was not set up");

QString lastError(const char* what) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

QString enter() {
    // A new namespace alone is not enough: where / is shared, mounts would still propagate back to
    // the machine. Making the whole tree private stops that.
    if (::unshare(CLONE_NEWNS) != 0) {
        g_unavailable = lastError("unshare(CLONE_NEWNS) not allowed");
    } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_unavailable = lastError("cannot make / private");
    } else {
        g_unavailable.clear();
    }
    return g_unavailable;
}

QString unavailableReason() {
    return g_unavailable;
}

Tmpfs::Tmpfs(const QString& folder, const QString& options) : m_folder(folder), m_options(options) {
    if (!g_unavailable.isEmpty()) {
        m_error = g_unavailable;
        return;
    }
    const QByteArray path = QFile::encodeName(folder);
    const QByteArray data = options.toLatin1();
    if (::mount("tmpfs", path.constData(), "tmpfs", 0, data.constData()) != 0) {
        m_error = lastError("mount tmpfs");
        return;
    }
    m_mounted = true;
}

Tmpfs::~Tmpfs() {
    if (m_mounted) {
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
}

bool Tmpfs::remountReadOnly() {
    const QByteArray path = QFile::encodeName(m_folder);
    const QByteArray data = m_options.toLatin1();
    // The options are passed again with the remount; a failure sets m_error but leaves m_mounted,
    // so the destructor still unmounts.
    if (::mount("tmpfs", path.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, data.constData()) !=
        0) {
        m_error = lastError("remount read-only");
        return false;
    }
    return true;
}

} // namespace mountsandbox
