// Which mount-table changes are device events, and that looking at a change
// leaves the window's event loop running.

#include "app/statuspanel.h"
#include "stick/devicewatcher.h"
#include "support/mainwindowfixture.h"
#include "support/mountsandbox.h"
#include "support/overridablevolumes.h"
#include "support/testfiles.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

// An upper limit, not a delay: the waits end as soon as the signal or text arrives, so only a
// failing test takes the full 20 seconds.
constexpr int kWaitMs = 20000;
// Also used as a path inside a fixture, where it is resolved below the fixture's own root.
const QString kTable = QStringLiteral("/proc/self/mountinfo");

// The platform's service, made slow on request; it notes the threads it ran on.
struct SlowLooks {
    // Atomic like the other counters, because looks run on a worker thread while the test sets and
    // reads the values. It is read anew for each look, so a test can slow the service down after
    // the window is up.
    std::atomic<int> delayMs{0};
    // Goes from false to true and is not reset here, so one look on another thread is enough to
    // set it.
    std::atomic<bool> ranOffTheWindowThread{false};
    std::atomic<int> looks{0};
    // Looks under way; outlives the service.
    std::shared_ptr<std::atomic<int>> busy = std::make_shared<std::atomic<int>>(0);
};

// Wraps the real service for the given root: each inventory is counted, delayed and then passed on
// unchanged, so the window gets true results, only later.
std::unique_ptr<OverridableVolumes> slowVolumes(const QString& sysroot,
                                                std::shared_ptr<SlowLooks> slow) {
    auto service = std::make_unique<OverridableVolumes>(sysroot.toStdString());
    // The hook is stored in the object that hands out this reference. The reference does not keep
    // the real service alive by itself.
    volumes::VolumeService& real = *service->real();
    // The shared pointer is captured by value, so the hook keeps the counters alive by itself.
    service->onTakeInventory = [slow, &real](volumes::InventoryParts parts) {
        ++slow->looks;
        ++*slow->busy;
        // Runs when the hook is left, by return or by exception, so busy covers both the delay and
        // the real inventory that follows it.
        const auto done = qScopeGuard([&slow] { --*slow->busy; });
        if (QThread::currentThread() != qApp->thread()) {
            slow->ranOffTheWindowThread = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(slow->delayMs.load()));
        return real.takeInventory(parts);
    };
    return service;
}

struct EventCount {
    int arrived = 0;
    int removed = 0;
    // QCOMPARE needs this operator to compare both counts in one check.
    bool operator==(const EventCount&) const = default;
};

// Counts what the watcher makes of one change, once it has looked at it.
class WatcherProbe {
public:
    // The spies record only what is emitted after they are connected, so the probe has to be built
    // before the change it is to observe.
    explicit WatcherProbe(DeviceWatcher& watcher)
        : m_arrived(&watcher, &DeviceWatcher::deviceArrived),
          m_removed(&watcher, &DeviceWatcher::deviceRemoved),
          m_settled(&watcher, &DeviceWatcher::settled) {}

    // Runs change and waits until the watcher has looked at it.
    bool after(const std::function<bool()>& change, EventCount& seen) {
        // Clearing makes the counts belong to this change alone. Without it, the removal following
        // an arrival would be reported as {1, 1} instead of {0, 1}.
        m_arrived.clear();
        m_removed.clear();
        m_settled.clear();
        // If the change itself failed there is nothing to look at, so the method returns at once
        // instead of waiting out the limit, and seen keeps its old value.
        if (!change()) {
            return false;
        }
        if (!m_settled.wait(kWaitMs)) {
            return false;
        }
        // The counts are read when settled arrives, which relies on the watcher emitting arrivals
        // and removals before settled.
        seen = {int(m_arrived.count()), int(m_removed.count())};
        return true;
    }

private:
    QSignalSpy m_arrived;
    QSignalSpy m_removed;
    QSignalSpy m_settled;
};

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    // With both channels merged, the error text of a failing program also reaches output and can
    // be shown in a skip message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The order matters: the exit code means something only once the process has finished, and
    // finished normally. A program that cannot be started fails at the first condition.
    const bool ok = process.waitForFinished(60000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output) {
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    }
    return ok;
}

bool sysMount(const QString& source, const QString& target, const char* type, unsigned long flags,
              const QString& data = {}) {
    // The bytes live in a local variable because mount() takes a bare pointer, which has to stay
    // valid during the call. Empty options are passed as a null pointer.
    const QByteArray options = data.toLocal8Bit();
    return ::mount(source.toLocal8Bit().constData(), target.toLocal8Bit().constData(), type, flags,
                   options.isEmpty() ? nullptr : options.constData()) == 0;
}

bool sysUnmount(const QString& target) {
    // MNT_DETACH takes the mount out of the tree at once, even while something still uses it, so
    // the table changes without waiting for the last user.
    return ::umount2(target.toLocal8Bit().constData(), MNT_DETACH) == 0;
}

} // namespace

// Three kinds of test share this class. Real mounts go through a watcher on the real root,
// mount-table lines that cannot be produced for real are written into a fixture, and the window
// tests slow the volume service down to see which thread does the looking.
class TestDeviceEvents : public QObject {
    Q_OBJECT
private slots:
    void realMountsAreNoDeviceEvents_data();
    void realMountsAreNoDeviceEvents();
    void fixtureVolumesCount_data();
    void fixtureVolumesCount();
    void windowStaysResponsiveWhileLooking();
    void searchLooksOffTheWindowThread();
    void closingDuringSearch();
};

void TestDeviceEvents::realMountsAreNoDeviceEvents_data() {
    QTest::addColumn<QString>("kind");
    // These texts are compared literally in the test. The last one, fuse, is handled by the final
    // else, so a new kind without a branch of its own would be mounted as fuse.
    for (const char* kind : {"tmpfs", "proc", "bind of a tmpfs", "bind of the system disk",
                             "overlay", "loop image", "fuse"}) {
        QTest::newRow(kind) << QString::fromLatin1(kind);
    }
}

// Mounted and unmounted for real in a mount namespace of this test.
void TestDeviceEvents::realMountsAreNoDeviceEvents() {
    QFETCH(QString, kind);
    if (!mountsandbox::unavailableReason().isEmpty()) {
        QSKIP(qPrintable("needs a mount namespace: " + mountsandbox::unavailableReason()));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("target");
    QVERIFY(QDir().mkpath(target));
    // Watches the real root, so that the mounts made below turn up in the table it reads.
    DeviceWatcher watcher(volumes::makePlatformVolumes("/"), QStringLiteral("/"), {});
    QVERIFY(watcher.active());
    WatcherProbe probe(watcher);

    // What has to exist before the change itself; it goes after the target
    // is unmounted and before the folder is removed.
    std::optional<mountsandbox::Tmpfs> below;
    QString loopDevice;
    int fuseFd = -1;
    // Locals are destroyed in reverse order, so this guard runs first, then the lower mount goes,
    // and the temporary folder last. It is set up before the branches because a QVERIFY or QSKIP
    // in them returns early. After a successful test the target is already unmounted, and the
    // failing second attempt is ignored.
    const auto cleanup = qScopeGuard([&] {
        sysUnmount(target);
        if (fuseFd >= 0) {
            ::close(fuseFd);
        }
        if (!loopDevice.isEmpty()) {
            run(QStringLiteral("/usr/sbin/losetup"), {"-d", loopDevice});
        }
    });
    // The branches only prepare the mount. The call itself happens inside the probe, after the
    // spies have been cleared.
    std::function<bool()> mountIt;
    if (kind == u"tmpfs") {
        mountIt = [&] {
            return sysMount("tmpfs", target, "tmpfs", 0, "size=1m");
        };
    } else if (kind == u"proc") {
        mountIt = [&] {
            return sysMount("proc", target, "proc", 0);
        };
    } else if (kind == u"bind of a tmpfs") {
        const QString source = dir.filePath("source");
        QVERIFY(QDir().mkpath(source));
        QVERIFY(below.emplace(source, QStringLiteral("size=1m")).isMounted());
        // source is copied because it belongs to this block, while the lambda is called after the
        // block has ended. The options strings below are copied for the same reason.
        mountIt = [&, source] {
            return sysMount(source, target, nullptr, MS_BIND);
        };
    } else if (kind == u"bind of the system disk") {
        mountIt = [&] {
            return sysMount(QStringLiteral("/usr"), target, nullptr, MS_BIND);
        };
    } else if (kind == u"overlay") {
        for (const char* sub : {"lower", "upper", "work"}) {
            QVERIFY(QDir().mkpath(dir.filePath(sub)));
        }
        // overlayfs wants its upper and work folders on one file system, so both are created
        // inside this tmpfs, as u and w.
        QVERIFY(below.emplace(dir.filePath("upper"), QStringLiteral("size=1m")).isMounted());
        QVERIFY(QDir().mkpath(dir.filePath("upper/u")) && QDir().mkpath(dir.filePath("upper/w")));
        const QString options = "lowerdir=" + dir.filePath("lower") +
                                ",upperdir=" + dir.filePath("upper/u") +
                                ",workdir=" + dir.filePath("upper/w");
        mountIt = [&, options] {
            return sysMount("overlay", target, "overlay", 0, options);
        };
    } else if (kind == u"loop image") {
        // ext2: the kernels of containers often lack vfat, never ext2.
        const QString image = dir.filePath("stick.img");
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(8 * 1024 * 1024));
        file.close();
        // The -F makes mke2fs accept a plain file, where it would otherwise object that this is no
        // block device.
        QVERIFY(run(QStringLiteral("/usr/sbin/mke2fs"), {"-q", "-F", "-t", "ext2", image}));
        if (!run(QStringLiteral("/usr/sbin/losetup"), {"-f", "--show", image}, &loopDevice)) {
            QSKIP(qPrintable("no loop device here: " + loopDevice));
        }
        mountIt = [&] {
            return sysMount(loopDevice, target, "ext2", 0);
        };
    } else {
        // A FUSE mount without a daemon: only the table may be looked at,
        // since any access to the mount itself would wait for an answer.
        fuseFd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuseFd < 0) {
            QSKIP("no /dev/fuse here");
        }
        // The kernel ties the mount to this open descriptor, so it has to stay open until the
        // mount is made. rootmode is octal, and 40000 marks the root as a directory; descriptor 7
        // would give "fd=7,rootmode=40000,...".
        const QString options =
            QStringLiteral("fd=%1,rootmode=40000,user_id=0,group_id=0").arg(fuseFd);
        mountIt = [&, options] {
            return sysMount("probe", target, "fuse.probe", 0, options);
        };
    }

    EventCount seen;
    QVERIFY2(probe.after(mountIt, seen), strerror(errno));
    QCOMPARE(seen, EventCount{});
    if (fuseFd >= 0) {
        ::close(fuseFd); // ends the connection, so that the unmount cannot wait
        // Tells the cleanup that the descriptor is gone, so that it is not closed twice.
        fuseFd = -1;
    }
    // Unmounting is a change of its own and has to pass without a removal, just as mounting passed
    // without an arrival.
    QVERIFY2(probe.after([&] { return sysUnmount(target); }, seen), strerror(errno));
    QCOMPARE(seen, EventCount{});
}

void TestDeviceEvents::fixtureVolumesCount_data() {
    // The device number links a row to the disks set up in the test: 8:17 is sdb1, 8:32 is sdc,
    // 7:0 is loop0 and 252:0 is zram0. The numbers starting with 0 belong to no disk there.
    QTest::addColumn<QString>("devno");
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<QString>("fsRoot");
    QTest::addColumn<bool>("counts");
    QTest::newRow("a stick's partition") << "8:17"
                                         << "/media/anna/STICK"
                                         << "vfat"
                                         << "/" << true;
    QTest::newRow("a USB disk without partitions") << "8:32"
                                                   << "/media/anna/Backup"
                                                   << "ext4"
                                                   << "/" << true;
    // 8:1 is sda1, which the fixture already mounts at "/". The row adds the same device a second
    // time, with /home as the root of the mount, and that must not count as an arrival.
    QTest::newRow("the stick again, bound elsewhere") << "8:1"
                                                      << "/mnt/bound"
                                                      << "ext4"
                                                      << "/home" << false;
    QTest::newRow("a snap on a loop device") << "7:0"
                                             << "/snap/core/1"
                                             << "squashfs"
                                             << "/" << false;
    QTest::newRow("zram") << "252:0"
                          << "/var/cache/z"
                          << "ext4"
                          << "/" << false;
    QTest::newRow("tmpfs") << "0:45"
                           << "/run/user/1000"
                           << "tmpfs"
                           << "/" << false;
    QTest::newRow("network") << "0:50"
                             << "/mnt/nas"
                             << "nfs4"
                             << "/" << false;
    QTest::newRow("sshfs") << "0:51"
                           << "/home/anna/remote"
                           << "fuse.sshfs"
                           << "/" << false;
    QTest::newRow("container overlay") << "0:60"
                                       << "/var/lib/docker/overlay2/x/merged"
                                       << "overlay"
                                       << "/" << false;
}

// A disk partition can only be had through a fixture; the others go with it.
void TestDeviceEvents::fixtureVolumesCount() {
    QFETCH(QString, devno);
    QFETCH(QString, mountPoint);
    QFETCH(QString, fsType);
    QFETCH(QString, fsRoot);
    QFETCH(bool, counts);
    SysrootFixture fixture;
    fixture.addDisk("sda", "8:0", false, 976773168);
    fixture.addPartition("sda", "sda1", "8:1", 976771072);
    fixture.addDisk("sdb", "8:16", true, 2048 * 64);
    fixture.addPartition("sdb", "sdb1", "8:17", 2048 * 63);
    // Added with false, unlike sdb, and without a partition; the row for 8:32 still expects it to
    // count.
    fixture.addDisk("sdc", "8:32", false, 2048 * 1024);
    fixture.addDisk("loop0", "7:0", false, 113000);
    fixture.addDisk("zram0", "252:0", false, 8388608);
    fixture.addMount("8:1", "/", "ext4", "/dev/sda1");
    fixture.addMount("0:22", "/proc", "proc", "proc");
    // Kept so that the same bytes can be written back later, which makes the second change the
    // removal of exactly one line.
    const QByteArray before = readAll(fixture.at(kTable));
    DeviceWatcher watcher(fixture.path());
    WatcherProbe probe(watcher);

    EventCount seen;
    // Builds one line in the mountinfo format, starting with mount ID 90 and parent ID 20. The
    // zram row gives "90 20 252:0 / /var/cache/z rw - ext4 src rw".
    const QByteArray line = QByteArray("90 20 ") + devno.toUtf8() + ' ' + fsRoot.toUtf8() + ' ' +
                            mountPoint.toUtf8() + " rw - " + fsType.toUtf8() + " src rw\n";
    QVERIFY(probe.after(
        [&] {
            fixture.writeFile(kTable, before + line);
            return true;
        },
        seen));
    // One arrival if the row counts, otherwise nothing, and no removal in either case. The outer
    // parentheses keep the macro from splitting the braces at the comma.
    QCOMPARE(seen, (EventCount{counts ? 1 : 0, 0}));
    QVERIFY(probe.after(
        [&] {
            fixture.writeFile(kTable, before);
            return true;
        },
        seen));
    QCOMPARE(seen, (EventCount{0, counts ? 1 : 0}));
}

void TestDeviceEvents::windowStaysResponsiveWhileLooking() {
    MainWindowFixture fixture;
    // Ten minutes, far longer than any wait in this test.
    fixture.config.startupDelayMs = 600000;
    writeSettings(fixture, 1, 0);
    fixture.sysroot.addDisk("sdb", "8:16", true, 2048 * 64);
    fixture.sysroot.addPartition("sdb", "sdb1", "8:17", 2048 * 63);
    const auto volumes = std::make_shared<SlowLooks>();
    frmMain window(fixture.config, slowVolumes(fixture.sysroot.path(), volumes));
    window.show();
    // The partition exists but is not mounted yet, so the panel starts from a known text and the
    // later change must come from the mount.
    QCOMPARE(window.statusPanel1().text(), QString("No Stick"));

    constexpr int kDelayMs = 1500;
    // Set only now, so that building and showing the window is not slowed down.
    volumes->delayMs = kDelayMs;
    int ticks = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start(10);
    QElapsedTimer clock;
    // Started before the mount is added, so the elapsed time covers the whole look.
    clock.start();
    fixture.sysroot.addMount("8:17", "/media/anna/STICK", "vfat", "/dev/sdb1");
    QTRY_VERIFY_WITH_TIMEOUT(window.statusPanel1().text() == u"USB Stick", kWaitMs);
    // Shows that the panel text came from a delayed look; an earlier change would mean that the
    // slow service had been bypassed.
    QVERIFY(clock.elapsed() >= kDelayMs);
    QVERIFY(volumes->ranOffTheWindowThread);
    // A blocked loop would have let the timer fire a handful of times at most.
    QVERIFY2(ticks > kDelayMs / 10 / 4, qPrintable(QString::number(ticks)));
    QCOMPARE(window.ui().lblLW->text(), fixture.sysroot.at("/media/anna/STICK/"));
    window.close();
}

// Without hot-plug, so that only the search can bring the stick to the panel.
void TestDeviceEvents::searchLooksOffTheWindowThread() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    writeSettings(fixture, 0, 0);
    fixture.sysroot.addDisk("sdb", "8:16", true, 2048 * 64);
    fixture.sysroot.addPartition("sdb", "sdb1", "8:17", 2048 * 63);
    const auto volumes = std::make_shared<SlowLooks>();
    frmMain window(fixture.config, slowVolumes(fixture.sysroot.path(), volumes));
    window.show();
    QSignalSpy settled(window.deviceWatcher(), &DeviceWatcher::settled);
    fixture.sysroot.addMount("8:17", "/media/anna/STICK", "vfat", "/dev/sdb1");
    // Waits until the watcher has dealt with the mount. The panel must still say "No Stick"
    // afterwards, or the search below would prove nothing.
    QVERIFY(settled.wait(kWaitMs));
    QCOMPARE(window.statusPanel1().text(), QString("No Stick"));

    constexpr int kDelayMs = 1000;
    volumes->delayMs = kDelayMs;
    // The looks made since the window was built are already counted, so the counter starts again
    // for the search alone.
    volumes->looks = 0;
    int ticks = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start(10);
    QElapsedTimer clock;
    clock.start();
    // Connected before the clicks, so that no finish signal can be missed.
    QSignalSpy shown(&window, &frmMain::stickSearchFinished);
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(window.ui().cmdSearch, Qt::LeftButton);
    }
    QVERIFY(window.isSearching());
    // The click handler returns before the look is done, so the old text has to be still in place
    // here.
    QCOMPARE(window.statusPanel1().text(), QString("No Stick"));
    QVERIFY(shown.wait(kWaitMs));
    // The clicks during the first look merge into one more look, shown once.
    QCOMPARE(volumes->looks.load(), 2);
    // Gives a surplus finish signal time to arrive, so that the count of one means something.
    QTest::qWait(50);
    QCOMPARE(shown.count(), 1);
    QVERIFY(!window.isSearching());
    // The two looks run one after the other, each with its 1000 ms delay, so less than 2000 ms
    // would mean that they overlapped or that one was not delayed.
    QVERIFY(clock.elapsed() >= 2 * kDelayMs);
    QVERIFY(volumes->ranOffTheWindowThread);
    // Here the ideal is 2000 / 10 = 200 ticks, and more than 50 are required.
    QVERIFY2(ticks > 2 * kDelayMs / 10 / 4, qPrintable(QString::number(ticks)));
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
    QCOMPARE(window.ui().lblLW->text(), fixture.sysroot.at("/media/anna/STICK/"));
    window.close();
}

// Closing waits for no look: a look at a slow (or hung) stick ends on its own,
// later, and what it found is dropped.
void TestDeviceEvents::closingDuringSearch() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    writeSettings(fixture, 1, 0);
    const auto volumes = std::make_shared<SlowLooks>();
    // A handle of its own on the counter, to be read after the window is gone.
    const std::shared_ptr<std::atomic<int>> busy = volumes->busy;
    auto window =
        std::make_unique<frmMain>(fixture.config, slowVolumes(fixture.sysroot.path(), volumes));
    window->show();
    constexpr int kDelayMs = 3000;
    volumes->delayMs = kDelayMs;
    QTest::mouseClick(window->ui().cmdSearch, Qt::LeftButton);
    QVERIFY(window->isSearching());
    // Makes sure that the look has really begun before the window closes. The limit of 400 ms is
    // far below the 3000 ms delay, so the look is still sleeping when this wait ends.
    QTRY_COMPARE_WITH_TIMEOUT(busy->load(), 1, 400);
    window->close();
    window.reset();
    // Still 1 after the window was destroyed, so its destructor did not wait. Had it waited for
    // the look, the count would be 0 by now.
    QCOMPARE(busy->load(), 1);
    // The look still reads below the fixture's root, so the test stays here until it has ended,
    // for up to 12 seconds, before the fixture goes.
    QTRY_COMPARE_WITH_TIMEOUT(busy->load(), 0, 4 * kDelayMs);
    // Lets the event loop run once more, so that anything the finished look has queued is handled
    // while the test is still running.
    QTest::qWait(50);
}

int main(int argc, char* argv[]) {
    // Comes before QApplication because a change of mount namespace applies to the calling thread
    // and to threads it starts later; a thread started earlier would keep the old view. This is
    // why the file has its own main instead of QTEST_MAIN.
    mountsandbox::enter();
    QApplication app(argc, argv);
    TestDeviceEvents test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_device_events.moc"
