#pragma once

#include <QString>

// Mounting in tests: the process enters a mount namespace of its own before it
// starts any thread, so that nothing it mounts reaches the machine's mount table.
namespace mountsandbox {

// Call first thing in main(). Empty on success, else why mounting is unavailable.
QString enter();
// Why tests cannot mount here; empty when they can.
QString unavailableReason();

// A tmpfs on an existing folder, unmounted again when the object goes.
class Tmpfs {
public:
    Tmpfs(const QString& folder, const QString& options);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool isMounted() const { return m_mounted; }
    const QString& error() const { return m_error; }
    bool remountReadOnly();

private:
    QString m_folder;
    QString m_options;
    QString m_error;
    bool m_mounted = false;
};

} // namespace mountsandbox
