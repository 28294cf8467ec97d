#pragma once

// Runs one test function of the running test binary again inside a private
// mount namespace, so that a test can mount a tmpfs or an image without
// touching the machine's mount table. The child sees ORVANTA_PRIVATE_MOUNTS=1.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

struct NamespaceRun {
    enum class Outcome { Passed, Failed, Skipped };
    Outcome outcome = Outcome::Skipped;
    QString report; // the child's output, or why it could not run
};

inline bool insidePrivateMounts() {
    return qEnvironmentVariable("ORVANTA_PRIVATE_MOUNTS") == u"1";
}

// The current test function (and data row) in a child process. Root may enter a
// mount namespace directly; others only inside a user namespace.
inline NamespaceRun rerunWithPrivateMounts() {
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag()) {
        function += u':' + QString::fromUtf8(tag);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANTA_PRIVATE_MOUNTS"), QStringLiteral("1"));
    QString refused = QStringLiteral("unshare is not available");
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
        if (!output.contains(u"Start testing")) {
            refused = output.trimmed();
            continue; // the namespace itself was refused
        }
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            return {NamespaceRun::Outcome::Failed, output};
        }
        if (output.contains(u"SKIP   :")) {
            // "SKIP   : Class::function() reason" on the first line.
            const QString line =
                output.section(QStringLiteral("SKIP   :"), 1).section(u'\n', 0, 0).trimmed();
            return {NamespaceRun::Outcome::Skipped, line.section(QStringLiteral("() "), 1)};
        }
        return {NamespaceRun::Outcome::Passed, output};
    }
    return {NamespaceRun::Outcome::Skipped,
            QStringLiteral("no private mount namespace here (%1)").arg(refused)};
}

// Use at the top of a test function: outside the namespace it runs the
// function again inside one and reports that run.
#define ORVANTA_IN_PRIVATE_MOUNTS()                                                                \
    do {                                                                                           \
        if (!insidePrivateMounts()) {                                                              \
            const NamespaceRun run = rerunWithPrivateMounts();                                     \
            if (run.outcome == NamespaceRun::Outcome::Skipped) {                                   \
                QSKIP(qPrintable(run.report));                                                     \
            }                                                                                      \
            QVERIFY2(run.outcome == NamespaceRun::Outcome::Passed, qPrintable(run.report));        \
            return;                                                                                \
        }                                                                                          \
    } while (false)

// "" on success, else why the tmpfs could not be mounted.
inline QString mountTmpfs(const QString& folder, const QString& options) {
    if (::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0,
                options.toLocal8Bit().constData()) != 0) {
        return QStringLiteral("cannot mount a tmpfs: ") +
               QString::fromLocal8Bit(std::strerror(errno));
    }
    return {};
}

// Unmounts when the scope ends, before the folders below it are removed.
class MountGuard {
public:
    explicit MountGuard(QString folder) : m_folder(std::move(folder)) {}
    ~MountGuard() { ::umount2(m_folder.toLocal8Bit().constData(), MNT_DETACH); }
    MountGuard(const MountGuard&) = delete;
    MountGuard& operator=(const MountGuard&) = delete;

private:
    QString m_folder;
};
