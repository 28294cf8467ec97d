#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace net {

// A hidden temporary file beside the target (".<name>.part-XXXXXX") that takes
// the target's name only once it is on the medium and reads back as expected.
// Until then the target stays as it was; a part file that is given up is removed.
class PartFile {
public:
    explicit PartFile(QString targetPath);
    ~PartFile();

    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool create();
    bool isCreated() const { return m_file != nullptr; }
    QIODevice& device() { return *m_file; }
    bool write(QByteArrayView data);

    // Flushes to the medium, reads the file back from it and compares the bytes
    // with the expected size and digest, then renames it over the target.
    bool commit(qint64 expectedSize, const QByteArray& expectedDigest);
    // Removes the part file; the target is not touched.
    void discard();

    QString path() const;
    const QString& errorText() const { return m_errorText; }

private:
    bool startWriteback();
    bool syncToMedium();
    bool readBackMatches(qint64 expectedSize, const QByteArray& expectedDigest);
    bool fail(const QString& why);

    QString m_targetPath;
    std::unique_ptr<QTemporaryFile> m_file;
    QString m_errorText;
    qint64 m_written = 0;
    qint64 m_writebackStarted = 0;
};

} // namespace net
