#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

// The operating system's half of writing files at names outside parties may
// control (a stick, the program folder): every call reports the system's error
// number, only new files are ever opened for writing, and a name is never
// followed when it is a link. One implementation per system.
namespace osfile {

// A folder held open from the moment it was taken: files made, renamed and
// removed through it stay in that folder even when another volume is mounted
// at its path later.
class Folder {
public:
    // Nothing when it cannot be opened; *error then tells why.
    static std::shared_ptr<const Folder> open(const QString& path, int* error = nullptr);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Ends with a separator.
    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + name; }
    // Makes the renames and removals in it survive a power cut or a pulled stick.
    void sync() const;

    // The system's descriptor or handle, for the system's half only.
    qintptr handle() const { return m_handle; }

private:
    Folder(QString path, qintptr handle) : m_path(std::move(path)), m_handle(handle) {}

    QString m_path;
    qintptr m_handle;
};

// Where a file goes: a name in a folder held open, or a path whose folder is
// opened when it is used.
class Place {
public:
    Place(QString path); // NOLINT: a path is a place
    Place(std::shared_ptr<const Folder> folder, QString name);

    QString path() const;
    const QString& name() const { return m_name; }
    // The folder held, or the path's folder opened now; nothing with *error set
    // when it cannot be opened.
    std::shared_ptr<const Folder> folder(int* error = nullptr) const;

private:
    std::shared_ptr<const Folder> m_folder;
    QString m_folderPath; // without a folder held
    QString m_name;
};

// One open file. A file this object created is held with an advisory lock
// until closed, so that a clean-up of another run leaves it alone.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // A new file in the folder that must not exist yet, for reading and
    // writing: 0 or the error number (ENAMETOOLONG for a name the folder's file
    // system cannot hold, whatever the system reports for it).
    int createNew(std::shared_ptr<const Folder> folder, const QString& name, int permissions);
    // An existing regular file for reading; a link, FIFO, device or folder is
    // refused without blocking (EINVAL).
    int openRegularForReading(const Folder& folder, const QString& name);
    int openRegularForReading(const QString& path);
    bool isOpen() const;

    // Writes at the offset, beside reads of other ranges on other threads: 0 or the
    // error number; a short write is retried until all is written.
    int writeAt(const char* data, qint64 length, qint64 offset);
    // Starts writing the range to the device without waiting, where the system can.
    void startWriteback(qint64 offset, qint64 length);
    // The range is on the medium (where the system cannot tell one range from the
    // rest, the whole file is): 0 or the error number.
    int syncRange(qint64 offset, qint64 length);
    // Everything written is on the medium: 0 or the error number.
    int sync();
    // Drops the file's cached pages, so that the next reads come from the medium.
    void dropCachedPages();
    // The same for a range that is on the medium; nothing where the system has no
    // such call.
    void dropCachedRange(qint64 offset, qint64 length);
    // The reads that follow are small and far apart (true) or run through the file
    // (false), so the system reads ahead only for the latter.
    void adviseScatteredReads(bool scattered);
    // Starts reading the range from the medium without waiting, where the system can,
    // so that several small reads reach the device together.
    void prefetchRange(qint64 offset, qint64 length);
    // Bytes read (0 at the end) or -1 with *error set.
    qint64 read(char* buffer, qint64 length, int* error);
    qint64 readAt(char* buffer, qint64 length, qint64 offset, int* error);
    // The size of the open file, -1 when unknown.
    qint64 size() const;
    // 0 or the error number of the close (some file systems report write errors here).
    int close();
    // Gives the file this object created the name `to` in its folder, over
    // whatever stands there (a file, a link, a FIFO), and syncs the folder. The
    // file stays open and locked until closed, so no clean-up takes it before.
    // 0 or the error number.
    int renameTo(const QString& to);
    // Removes the file this object created, in the folder it was created in, and
    // closes it; a file that took another name meanwhile is only closed.
    void removeAndClose();

private:
    qintptr m_handle = -1;
    std::shared_ptr<const Folder> m_folder; // of a created file, for its removal
    QString m_name;
};

struct TargetState {
    enum class Kind { Missing, RegularFile, Directory, Other };
    Kind kind = Kind::Missing;
    int permissions = 0; // of a regular file, as mode bits
};

// What is at the name, without following a link there.
TargetState inspect(const Folder& folder, const QString& name);
// The mode bits a newly created file would get (0666 less the umask).
int newFilePermissions();
int remove(const Folder& folder, const QString& name);
// Removes the regular file at the name unless a live run holds its lock.
void removeUnheld(const Folder& folder, const QString& name);
// The names in the folder, as read through its descriptor.
QStringList entryNames(const Folder& folder);
// The regular file's state (device, inode, size, times); empty when no regular
// file stands at the path.
QByteArray stamp(const QString& path);
// The error number's text in the system's language.
QString systemErrorText(int error);

} // namespace osfile
