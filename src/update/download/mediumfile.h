#pragma once

#include <QString>
#include <QtGlobal>

namespace net {

// The few file operations a download needs on a removable medium, each reporting the
// operating system's error number, so that a caller can say why it failed. Only new
// files are ever opened for writing; an existing name is only ever replaced by
// renaming over it, so a link at that name is never followed.
class MediumFile {
public:
    MediumFile() = default;
    ~MediumFile();
    MediumFile(const MediumFile&) = delete;
    MediumFile& operator=(const MediumFile&) = delete;

    // A new file that must not exist yet (no link is followed), for reading and writing.
    // 0 or the error number.
    int createNew(const QString& path, int permissions);
    // An existing regular file for reading; a link, FIFO, device or folder is refused
    // without blocking (EINVAL-like errors: the caller treats it as "no such file").
    int openRegularForReading(const QString& path);
    bool isOpen() const { return m_fd >= 0; }

    // 0 or the error number; a short write is retried until all is written.
    int write(const char* data, qint64 length);
    // Starts writing the range to the device without waiting, where the system can.
    void startWriteback(qint64 offset, qint64 length);
    // Everything written is on the medium: 0 or the error number.
    int sync();
    // Drops the file's cached pages, so that the next reads come from the medium.
    void dropCachedPages();
    // Bytes read (0 at the end) or -1 with *error set.
    qint64 read(char* buffer, qint64 length, int* error);
    qint64 readAt(char* buffer, qint64 length, qint64 offset, int* error);
    // The size of the open file, -1 when unknown.
    qint64 size() const;
    // 0 or the error number of the close (some file systems report write errors here).
    int close();

private:
    int m_fd = -1;
};

struct TargetState {
    enum class Kind { Missing, RegularFile, Directory, Other };
    Kind kind = Kind::Missing;
    int permissions = 0; // of a regular file, as mode bits
};

// What is at a path, without following a link there.
TargetState inspectTarget(const QString& path);
// The mode bits a newly created file would get (0666 less the umask).
int newFilePermissions();
// Renames over whatever is at `to` (a file, a link, a FIFO): 0 or the error number.
int replaceByRename(const QString& from, const QString& to);
int removeFile(const QString& path);
// Makes a rename in the folder survive a power cut or a pulled stick.
void syncDirectory(const QString& directory);
// The error number's text in the system's language.
QString systemErrorText(int error);

} // namespace net
