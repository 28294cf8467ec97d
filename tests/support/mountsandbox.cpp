/*
 * Gives tests a private mount namespace in one of two ways, and a tmpfs to mount inside it.
 * enter() moves the running process and records the outcome in g_unavailable;
 * rerunInPrivateMounts() starts the test program again under the unshare command, with an
 * environment variable that tells the child where it is. unavailableReason() combines both, and
 * Tmpfs asks it before mounting.
 */
#include "support/mountsandbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace mountsandbox {

namespace {

constexpr const char* kInsideVariable = "ORVANTA_PRIVATE_MOUNTS";

// Starts out non-empty, so a program that never called enter() is refused by Tmpfs instead of
// mounting in the machine's own table.
QString g_unavailable = QStringLiteral("the mount namespace was not set up");

// Reads errno, so call it directly after the failed call, before anything else can overwrite it.
QString lastError(const char* what) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

QString enter() {
    if (::unshare(CLONE_NEWNS) != 0) {
        g_unavailable = lastError("unshare(CLONE_NEWNS) not allowed");
    } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // The process already has its own namespace at this point, but its mounts could still
        // propagate back to the machine's, so this counts as unavailable too.
        g_unavailable = lastError("cannot make / private");
    } else {
        g_unavailable.clear();
    }
    return g_unavailable;
}

QString unavailableReason() {
    // In a rerun child the variable decides, whatever g_unavailable holds, because unshare set up
    // the namespace before the program started.
    return insidePrivateMounts() ? QString() : g_unavailable;
}

bool insidePrivateMounts() {
    return qEnvironmentVariable(kInsideVariable) == u"1";
}

NamespaceRun rerunInPrivateMounts() {
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    // Qt Test accepts "function:tag" on its command line to run a single data row; without a tag
    // the bare function name is passed.
    if (const char* tag = QTest::currentDataTag()) {
        function += u':' + QString::fromUtf8(tag);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    QString refused = QStringLiteral("unshare is not available");
    // The second form adds -r, which maps the user to root in a new user namespace. It is tried
    // only when the first never got as far as running the test.
    for (const QStringList& unshare : {QStringList{"-m", "--propagation", "private"},
                                       QStringList{"-r", "-m", "--propagation", "private"}}) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
                    unshare + QStringList{QCoreApplication::applicationFilePath(), function});
        if (!child.waitForFinished(240000)) {
            child.kill();
            child.waitForFinished();
            return {NamespaceRun::Outcome::Failed, QStringLiteral("the child did not finish")};
        }
        const QString output = QString::fromLocal8Bit(child.readAll());
        // Qt Test prints this line when it starts. Without it the test program never ran, and the
        // output is the reason for the refusal.
        if (!output.contains(u"Start testing")) {
            refused = output.trimmed();
            continue; // the namespace itself was refused
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            return {NamespaceRun::Outcome::Failed, output};
        }
        // A skipped test also exits with 0, so only the text tells it from a pass.
        if (output.contains(u"SKIP   :")) {
            // "SKIP   : Class::function(tag) reason" on the first line.
            const QString line =
                output.section(QStringLiteral("SKIP   :"), 1).section(u'\n', 0, 0).trimmed();
            // Cuts at the first ") " only: "A::b(x) no (real) stick" gives "no (real) stick".
            return {NamespaceRun::Outcome::Skipped, line.section(QStringLiteral(") "), 1)};
        }
        return {NamespaceRun::Outcome::Passed, output};
    }
    return {NamespaceRun::Outcome::Skipped,
            QStringLiteral("no private mount namespace here (%1)").arg(refused)};
}

// Failure is not thrown but left in m_error, so callers have to check isMounted().
Tmpfs::Tmpfs(const QString& folder, const QString& options) : m_folder(folder), m_options(options) {
    if (const QString why = unavailableReason(); !why.isEmpty()) {
        m_error = why;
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
    unmount();
}

bool Tmpfs::unmount() {
    if (!m_mounted) {
        return true;
    }
    // MNT_DETACH takes the volume out of the tree at once, even with files on it still open. On
    // failure m_mounted stays true, so the destructor tries again.
    if (::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH) != 0) {
        m_error = lastError("unmount");
        return false;
    }
    m_mounted = false;
    return true;
}

bool Tmpfs::remountReadOnly() {
    const QByteArray path = QFile::encodeName(m_folder);
    const QByteArray data = m_options.toLatin1();
    // MS_REMOUNT changes the volume already there instead of stacking a second one. m_mounted is
    // unaffected, so the destructor still unmounts it.
    if (::mount("tmpfs", path.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, data.constData()) !=
        0) {
        m_error = lastError("remount read-only");
        return false;
    }
    return true;
}

UnmountGuard::~UnmountGuard() {
    ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

} // namespace mountsandbox
