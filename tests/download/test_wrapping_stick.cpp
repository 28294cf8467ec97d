// A stick that claims more room than it has: writes past its real capacity wrap
// around onto its first sectors, and so onto the beginning of the very file being
// written, long after that beginning was read back and matched. Two real block
// devices do that here: a device-mapper table whose tail maps onto the start of a
// smaller loop device, and a loop device on an image that wraps in a FUSE daemon
// (for kernels without device-mapper). The same device without the wrap must take
// the file.

#include "downloadfixtures.h"
#include "support/mountsandbox.h"
#include "support/testserver.h"
#include "update/download/detachedworker.h"
#include "update/download/streamingdownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using net::DownType;
using net::StreamingDownload;
using Result = StreamingDownload::Result;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// What the device claims, and what it has when it wraps.
constexpr qint64 kClaimed = 64 * kMiB;
constexpr qint64 kReal = 32 * kMiB;
// Its end lands well past the real capacity, onto the file's own first pieces.
constexpr qint64 kFileSize = 40 * kMiB;

enum class Backend { DeviceMapper, Fuse };

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Every 8 bytes say where they stand, so bytes moved elsewhere never look right.
QByteArray positionalBytes(qint64 size) {
    QByteArray bytes(size, '\0');
    for (qint64 at = 0; at + 8 <= size; at += 8) {
        const quint64 value = quint64(at) * 0x9E3779B97F4A7C15ull;
        std::memcpy(bytes.data() + at, &value, 8);
    }
    return bytes;
}

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr,
         const QByteArray& input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        if (output) {
            *output = program + QStringLiteral(": ") + process.errorString();
        }
        return false;
    }
    process.write(input);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(60000);
    const QString text = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (output) {
        *output = text;
    }
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool createSized(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

bool kernelHas(const char* fileSystem) {
    QFile table(QStringLiteral("/proc/filesystems"));
    if (!table.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray wanted = QByteArray("\t") + fileSystem;
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (line.endsWith(wanted)) {
            return true;
        }
    }
    return false;
}

// The file a loop device reads, empty when it is detached.
QString loopBackingFile(const QString& loopName) {
    QFile file(QStringLiteral("/sys/block/%1/loop/backing_file").arg(loopName));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed()
                                          : QString();
}

// A loop device on the file that the kernel detaches once nothing holds it any more,
// so a test that dies leaves none behind; this object holds it until it goes.
class LoopDevice {
public:
    explicit LoopDevice(const QString& file) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int backing = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
        if (control < 0 || backing < 0) {
            m_error = QStringLiteral("loop device: ") + systemError();
        }
        // Another run may take the free device between the question and the use.
        for (int attempt = 0; m_error.isEmpty() && m_fd < 0 && attempt < 20; ++attempt) {
            const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0) {
                m_error = QStringLiteral("LOOP_CTL_GET_FREE: ") + systemError();
                break;
            }
            const QString path = QStringLiteral("/dev/loop%1").arg(number);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
            loop_config config{};
            config.fd = std::uint32_t(backing);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (fd >= 0 && ::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
                m_fd = fd;
                m_path = path;
            } else if (fd >= 0) {
                const int error = errno;
                ::close(fd);
                if (error != EBUSY) {
                    errno = error;
                    m_error = QStringLiteral("LOOP_CONFIGURE: ") + systemError();
                }
            }
        }
        if (m_fd < 0 && m_error.isEmpty()) {
            m_error = QStringLiteral("no free loop device");
        }
        if (backing >= 0) {
            ::close(backing);
        }
        if (control >= 0) {
            ::close(control);
        }
    }
    ~LoopDevice() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const QString& path() const { return m_path; }
    const QString& error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_path;
    QString m_error;
};

// The FUSE daemon serving the image; it ends with this object, or with the test.
class WrapDaemon {
public:
    ~WrapDaemon() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
        ::umount2(QFile::encodeName(m_image).constData(), MNT_DETACH);
    }

    QString start(const QString& backing, const QString& image) {
        m_image = image;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(ORVANTA_WRAPDISK),
                        {backing, QString::number(kClaimed), image});
        if (!m_process.waitForStarted(10000)) {
            return m_process.errorString();
        }
        // Mounted once the image shows the claimed size.
        for (int wait = 0; wait < 500; ++wait) {
            struct stat st {};
            if (::stat(QFile::encodeName(image).constData(), &st) == 0 && st.st_size == kClaimed) {
                return {};
            }
            if (m_process.waitForFinished(10)) {
                return QStringLiteral("the FUSE daemon ended: ") +
                       QString::fromLocal8Bit(m_process.readAll());
            }
        }
        return QStringLiteral("the FUSE image did not appear");
    }

private:
    QProcess m_process;
    QString m_image;
};

// A device-mapper device that removes itself once its file system is unmounted.
class MappedDevice {
public:
    ~MappedDevice() {
        if (!m_name.isEmpty()) {
            run(QStringLiteral("dmsetup"), {"remove", "--noudevsync", "--deferred", m_name});
        }
    }

    QString create(const QString& name, const QString& loop, bool wraps) {
        const qint64 sectors = kClaimed / 512;
        const qint64 real = (wraps ? kReal : kClaimed) / 512;
        QByteArray table = QStringLiteral("0 %1 linear %2 0\n").arg(real).arg(loop).toLatin1();
        if (wraps) {
            table += QStringLiteral("%1 %2 linear %3 0\n")
                         .arg(real)
                         .arg(sectors - real)
                         .arg(loop)
                         .toLatin1();
        }
        QString output;
        if (!run(QStringLiteral("dmsetup"), {"create", "--noudevsync", name}, &output, table)) {
            return QStringLiteral("dmsetup create: ") + output;
        }
        m_name = name;
        run(QStringLiteral("dmsetup"), {"mknodes", name});
        m_path = QStringLiteral("/dev/mapper/") + name;
        return QFile::exists(m_path) ? QString() : QStringLiteral("no node ") + m_path;
    }
    const QString& path() const { return m_path; }
    // The device goes by itself once the last holder lets go.
    void removeWhenUnused() {
        run(QStringLiteral("dmsetup"), {"remove", "--noudevsync", "--deferred", m_name});
    }

private:
    QString m_name;
    QString m_path;
};

} // namespace

Q_DECLARE_METATYPE(Backend)

class TestWrappingStick : public QObject {
    Q_OBJECT
private slots:
    void wrapOntoTheSameFileIsRefused_data();
    void wrapOntoTheSameFileIsRefused();

private:
    void downloadOnto(const QString& device, const QString& stick, bool wraps,
                      MappedDevice* mapped);

    TestServer m_server;
};

void TestWrappingStick::wrapOntoTheSameFileIsRefused_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("device-mapper, wraps") << Backend::DeviceMapper << true;
    QTest::newRow("device-mapper, honest") << Backend::DeviceMapper << false;
    QTest::newRow("FUSE image, wraps") << Backend::Fuse << true;
    QTest::newRow("FUSE image, honest") << Backend::Fuse << false;
}

void TestWrappingStick::wrapOntoTheSameFileIsRefused() {
    QFETCH(Backend, backend);
    QFETCH(bool, wraps);
    if (::geteuid() != 0) {
        QSKIP("needs root for loop devices and mounts");
    }
    if (const QString why = mountsandbox::unavailableReason(); !why.isEmpty()) {
        QSKIP(qPrintable(why));
    }
    if (backend == Backend::DeviceMapper &&
        (!QFile::exists(QStringLiteral("/dev/mapper/control")) ||
         QStandardPaths::findExecutable(QStringLiteral("dmsetup"), {"/usr/sbin", "/sbin"})
             .isEmpty())) {
        QSKIP("no device-mapper here (the kernel lacks it, or dmsetup is not installed)");
    }
#ifndef ORVANTA_WRAPDISK
    if (backend == Backend::Fuse) {
        QSKIP("orv_wrapdisk was not built: libfuse3-dev is missing (scripts/install-deps.sh)");
    }
#endif
    if (backend == Backend::Fuse && !QFile::exists(QStringLiteral("/dev/fuse"))) {
        QSKIP("no /dev/fuse here");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString backing = dir.filePath(QStringLiteral("backing.img"));
    QVERIFY(createSized(backing, wraps ? kReal : kClaimed));
    const QString mappedName = QStringLiteral("orv-wrap-%1").arg(::getpid());
    QString loopName;
    QString image = backing;
    {
        // Declared in the order they must go: the daemon after the loop device on its
        // image, the loop device after the file system on it.
        std::optional<WrapDaemon> daemon;
        std::optional<MappedDevice> mapped;
        if (backend == Backend::Fuse) {
#ifdef ORVANTA_WRAPDISK
            image = dir.filePath(QStringLiteral("stick.img"));
            QVERIFY(createSized(image, 0));
            const QString why = daemon.emplace().start(backing, image);
            QVERIFY2(why.isEmpty(), qPrintable(why));
#endif
        }
        LoopDevice loop(image);
        if (!loop.error().isEmpty()) {
            QSKIP(qPrintable(loop.error()));
        }
        loopName = QFileInfo(loop.path()).fileName();
        QString device = loop.path();
        if (backend == Backend::DeviceMapper) {
            const QString why = mapped.emplace().create(mappedName, loop.path(), wraps);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            device = mapped->path();
        }
        downloadOnto(device, dir.filePath(QStringLiteral("stick")), wraps,
                     mapped ? &*mapped : nullptr);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    // Nothing of the devices is left.
    QTRY_VERIFY_WITH_TIMEOUT(loopBackingFile(loopName) != image, 10000);
    if (backend == Backend::DeviceMapper) {
        QTRY_VERIFY_WITH_TIMEOUT(!run(QStringLiteral("dmsetup"), {"info", mappedName}), 10000);
    }
}

// FAT where the kernel has it; ext2 with one block group otherwise, whose metadata all
// lies at the start as a FAT's does.
void TestWrappingStick::downloadOnto(const QString& device, const QString& stick, bool wraps,
                                     MappedDevice* mapped) {
    const bool fat = kernelHas("vfat");
    QString output;
    const bool made = fat ? run(QStringLiteral("mkfs.fat"), {"-n", "STICK", device}, &output)
                          : run(QStringLiteral("mke2fs"),
                                {"-q", "-F", "-t", "ext2", "-b", "4096", device}, &output);
    QVERIFY2(made, qPrintable(output));
    QVERIFY(QDir().mkpath(stick));
    QVERIFY2(::mount(QFile::encodeName(device).constData(), QFile::encodeName(stick).constData(),
                     fat ? "vfat" : "ext2", 0, nullptr) == 0,
             qPrintable(systemError()));
    mountsandbox::UnmountGuard unmount(stick);
    if (mapped) {
        mapped->removeWhenUnused();
    }

    const QByteArray body = positionalBytes(kFileSize);
    m_server.serve(QStringLiteral("/firmware.bin"), body);
    const QString target = stick + QStringLiteral("/firmware.bin");
    StreamingDownload job(m_server.url(QStringLiteral("/firmware.bin")), DownType::Firmware,
                          target);
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(finished.wait(120000));
    QVERIFY(net::waitForDetachedWorkers(20000));
    QStringList left =
        QDir(stick).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("lost+found"));
    if (wraps) {
        QCOMPARE(job.result(), Result::WriteFailed);
        QCOMPARE(job.writeFailure(), net::PartFile::Failure::ReadBackDiffers);
        QCOMPARE(job.errorText(), QStringLiteral("Der Datenträger lieferte beim Zurücklesen andere "
                                                 "Daten, als geschrieben wurden."));
        QCOMPARE(left, QStringList{});
    } else {
        QVERIFY2(job.result() == Result::Written, qPrintable(job.errorText()));
        QCOMPARE(left, QStringList{"firmware.bin"});
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == body);
    }
    QVERIFY2(::umount2(QFile::encodeName(stick).constData(), 0) == 0, qPrintable(systemError()));
}

int main(int argc, char** argv) {
    // Before Qt starts any thread: a mount namespace can only be entered alone.
    const QString mountProblem = mountsandbox::enter();
    QCoreApplication app(argc, argv);
    if (!mountProblem.isEmpty()) {
        qInfo("mount tests will be skipped: %s", qPrintable(mountProblem));
    }
    TestWrappingStick test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wrapping_stick.moc"
