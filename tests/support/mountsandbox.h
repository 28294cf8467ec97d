#pragma once

#include <QString>
#include <QTest>

#include <utility>

// Mounting in tests, never in the machine's mount table. Either the whole test
// process enters a mount namespace of its own (enter(), first thing in main(),
// before any thread starts), or one test function runs again in a child inside
// one (ORVANTA_IN_PRIVATE_MOUNTS()).
namespace mountsandbox {

// Empty on success, else why mounting is unavailable.
QString enter();
// Why tests cannot mount here; empty when they can.
QString unavailableReason();

// True in the child that ORVANTA_IN_PRIVATE_MOUNTS() started.
bool insidePrivateMounts();

struct NamespaceRun {
    enum class Outcome { Passed, Failed, Skipped };
    Outcome outcome = Outcome::Skipped;
    QString report; // the child's output, or why it could not run
};
// The current test function (and data row) again, in a child process inside a
// private mount namespace. Root may enter one directly; others only inside a
// user namespace.
NamespaceRun rerunInPrivateMounts();

// A tmpfs on an existing folder, unmounted again when the object goes (so
// declare it after the temporary folder it is mounted in).
class Tmpfs {
public:
    Tmpfs(const QString& folder, const QString& options);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool isMounted() const { return m_mounted; }
    const QString& error() const { return m_error; }
    bool remountReadOnly();
    // Unmounts now; the destructor then has nothing left to do.
    bool unmount();

private:
    QString m_folder;
    QString m_options;
    QString m_error;
    bool m_mounted = false;
};

// Unmounts what was mounted at folder (by a helper program, say) when the
// scope ends, before the folders below it are removed.
class UnmountGuard {
public:
    explicit UnmountGuard(QString folder) : m_folder(std::move(folder)) {}
    ~UnmountGuard();
    UnmountGuard(const UnmountGuard&) = delete;
    UnmountGuard& operator=(const UnmountGuard&) = delete;

private:
    QString m_folder;
};

} // namespace mountsandbox

// At the top of a test function: outside the namespace it runs the function
// again inside one and reports that run.
#define ORVANTA_IN_PRIVATE_MOUNTS()                                                                \
    do {                                                                                           \
        if (!mountsandbox::insidePrivateMounts()) {                                                \
            const mountsandbox::NamespaceRun run = mountsandbox::rerunInPrivateMounts();           \
            if (run.outcome == mountsandbox::NamespaceRun::Outcome::Skipped) {                     \
                QSKIP(qPrintable(run.report));                                                     \
            }                                                                                      \
            QVERIFY2(run.outcome == mountsandbox::NamespaceRun::Outcome::Passed,                   \
                     qPrintable(run.report));                                                      \
            return;                                                                                \
        }                                                                                          \
    } while (false)
