// Hot-plug reactions, timed from the change of the mount table to the moment
// the drive manager holds the new picture (or the watcher has looked and found
// nothing to tell).
//
//   bench_hotplug real ENTRIES RUNS [unrelated|disk] [without-listing-by-id]
//     In a mount namespace of its own, real tmpfs mounts fill the kernel's
//     table to ENTRIES; each run mounts one more and unmounts it again: a
//     tmpfs (unrelated: no device event, the table is looked at and nothing
//     else) or a bind of /usr (disk: a mount of a disk's file system, which
//     has to be read in full, when /usr is on one). The mounts are shared
//     peers, as systemd makes every mount of a desktop, which the kernel
//     lists with their peer groups. without-listing-by-id: as on a kernel
//     before listmount/statmount (Debian 12's 6.1), refused here by a filter.
//   bench_hotplug fixture SYSROOT unrelated|arrival RUNS
//     A fixture root (bench/drives/make_fixture.py): its table is a file,
//     replaced whole, with an unrelated tmpfs or the fixture's spare stick
//     added; an arrival is applied to the drive manager.
//
// Prints one line per run: the reaction and, beside it, reading mountinfo,
// mounts and mountstats alone once each, all in milliseconds.

#include "stick/cDrive.h"
#include "stick/devicewatcher.h"
#include "stick/recordingpanel.h"
#include "support/olderkernel.h"
#include "support/volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 30000;

// Reads the file the way one read of the kernel's table goes; milliseconds.
double readAlone(const QByteArray& path) {
    QElapsedTimer clock;
    clock.start();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    static char buffer[1 << 16];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
    return double(clock.nsecsElapsed()) / 1e6;
}

int tableEntries() {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return int(table.readAll().count('\n'));
}

// Whole and at once, as the kernel changes its table: the file is written beside
// and renamed over the table, so that the clock starts with the change itself.
bool writeTable(const QString& path, const QByteArray& content, QElapsedTimer& clock) {
    const QString staged = path + QStringLiteral(".new");
    {
        QFile file(staged);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content) != content.size()) {
            return false;
        }
    }
    clock.start();
    return std::rename(QFile::encodeName(staged).constData(),
                       QFile::encodeName(path).constData()) == 0;
}

// The watcher and the drive manager as the window has them.
struct Reaction {
    explicit Reaction(const QString& sysroot)
        : volumes(volumes::makePlatformVolumes(sysroot.toStdString())), panel(QString(), 0),
          drive(*volumes, panel) {
        drive.mp_GetDriveTyps();
        watcher = std::make_unique<DeviceWatcher>(volumes, sysroot, drive.inventory());
        QObject::connect(watcher.get(), &DeviceWatcher::deviceArrived, [this](StickLookPtr look) {
            drive.mp_GetDriveTyps(std::move(look));
            drive.ChooseUSB_Info(drive.p_GetDriveLetters(QStringLiteral("0")));
            reacted = clock.nsecsElapsed();
            ++arrivals;
        });
        QObject::connect(watcher.get(), &DeviceWatcher::settled, [this] {
            if (reacted < 0) {
                reacted = clock.nsecsElapsed();
            }
        });
        settled = std::make_unique<QSignalSpy>(watcher.get(), &DeviceWatcher::settled);
    }

    // Milliseconds from the clock's start to the reaction, -1 when none came.
    double waitForReaction() {
        if (!settled->wait(kWaitMs)) {
            return -1;
        }
        return double(reacted) / 1e6;
    }
    void reset() {
        reacted = -1;
        settled->clear();
    }

    std::shared_ptr<volumes::VolumeService> volumes;
    RecordingPanel panel;
    cDrive drive;
    std::unique_ptr<DeviceWatcher> watcher;
    std::unique_ptr<QSignalSpy> settled;
    QElapsedTimer clock;
    qint64 reacted = -1;
    int arrivals = 0;
};

QString readAllAlone() {
    QString line;
    for (const char* table :
         {"/proc/self/mountinfo", "/proc/self/mounts", "/proc/self/mountstats"}) {
        line += u' ' + QString::number(readAlone(table), 'f', 3);
    }
    return line;
}

int runReal(int entries, int runs, bool disk) {
    // Private towards the machine, so that nothing reaches its table; below
    // the bench's own folder shared again, as on a desktop.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::perror("bench_hotplug: no mount namespace of its own");
        return 2;
    }
    QByteArray base = QDir::tempPath().toLocal8Bit() + "/orvanta-hotplug-XXXXXX";
    if (!::mkdtemp(base.data()) ||
        ::mount("orvanta-bench", base.constData(), "tmpfs", 0, "size=16m") != 0 ||
        ::mount(nullptr, base.constData(), nullptr, MS_SHARED, nullptr) != 0) {
        std::perror("bench_hotplug: no tmpfs");
        return 2;
    }
    const QByteArray extra = base + "/extra";
    ::mkdir(extra.constData(), 0700);
    for (int i = 0, have = tableEntries(); have < entries; ++i, ++have) {
        const QByteArray dir = base + "/pad" + QByteArray::number(i);
        if (::mkdir(dir.constData(), 0700) != 0 ||
            ::mount("orvanta-pad", dir.constData(), "tmpfs", 0, "size=4k") != 0) {
            std::perror("bench_hotplug: padding mount");
            return 2;
        }
    }
    std::fprintf(stderr, "kernel table: %d entries\n", tableEntries());
    int status = 0;
    {
        Reaction reaction(QStringLiteral("/"));
        QTextStream out(stdout);
        for (int run = 0; run < runs && status == 0; ++run) {
            const QString alone = readAllAlone();
            reaction.reset();
            reaction.clock.start();
            const int mounted =
                disk ? ::mount("/usr", extra.constData(), nullptr, MS_BIND, nullptr)
                     : ::mount("orvanta-unrelated", extra.constData(), "tmpfs", 0, "size=4k");
            if (mounted != 0) {
                std::perror("bench_hotplug: mount");
                status = 2;
                break;
            }
            const double ms = reaction.waitForReaction();
            reaction.reset();
            if (ms < 0 || ::umount(extra.constData()) != 0 || reaction.waitForReaction() < 0) {
                std::fprintf(stderr, "bench_hotplug: the change was not looked at\n");
                status = 1;
                break;
            }
            out << QString::number(ms, 'f', 3) << alone << '\n';
            out.flush();
        }
        if (reaction.arrivals != 0) {
            std::fprintf(stderr, "bench_hotplug: a mount was taken for a stick\n");
            status = 1;
        }
    }
    ::umount2(base.constData(), MNT_DETACH);
    ::rmdir(base.constData());
    return status;
}

int runFixture(const QString& sysroot, bool arrival, int runs) {
    const QString tablePath = sysroot + QStringLiteral("/proc/self/mountinfo");
    QFile tableFile(tablePath);
    if (!tableFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no mount table below %s\n", qPrintable(sysroot));
        return 2;
    }
    const QByteArray table = tableFile.readAll();
    tableFile.close();
    const QByteArray changed =
        table + (arrival
                     ? QByteArray("99999 1 259:99999 / /media/anna/SPARE rw - vfat "
                                  "/dev/sparep1 rw\n")
                     : QByteArray("99999 1 0:99999 / /run/user/1000/doc rw - tmpfs tmpfs rw\n"));
    Reaction reaction(sysroot);
    QTextStream out(stdout);
    for (int run = 0; run < runs; ++run) {
        const double alone = readAlone(QFile::encodeName(tablePath));
        reaction.reset();
        if (!writeTable(tablePath, changed, reaction.clock)) {
            std::fprintf(stderr, "the table could not be changed\n");
            return 2;
        }
        const double ms = reaction.waitForReaction();
        reaction.reset();
        QElapsedTimer unused;
        if (ms < 0 || !writeTable(tablePath, table, unused) || reaction.waitForReaction() < 0) {
            std::fprintf(stderr, "the change was not looked at\n");
            return 1;
        }
        out << QString::number(ms, 'f', 3) << ' ' << QString::number(alone, 'f', 3) << '\n';
        out.flush();
    }
    if (arrival != (reaction.arrivals == runs)) {
        std::fprintf(stderr, "bench_hotplug: %d arrivals in %d runs\n", reaction.arrivals, runs);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool olderKernel = args.size() == 6 && args[5] == u"without-listing-by-id";
    if (args.size() >= 4 && args[1] == u"real" &&
        (args.size() == 4 || olderKernel || args.size() == 5) &&
        (args.size() == 4 || args[4] == u"unrelated" || args[4] == u"disk")) {
        if (olderKernel) {
            if (const QString why = refuseMountListingById(); !why.isEmpty()) {
                std::fprintf(stderr, "bench_hotplug: %s\n", qPrintable(why));
                return 2;
            }
        }
        return runReal(args[2].toInt(), args[3].toInt(), args.size() >= 5 && args[4] == u"disk");
    }
    if (args.size() == 5 && args[1] == u"fixture" &&
        (args[3] == u"unrelated" || args[3] == u"arrival")) {
        return runFixture(args[2], args[3] == u"arrival", args[4].toInt());
    }
    std::fprintf(stderr, "usage: bench_hotplug real ENTRIES RUNS [unrelated|disk "
                         "[without-listing-by-id]]\n"
                         "       bench_hotplug fixture SYSROOT unrelated|arrival RUNS\n");
    return 2;
}
