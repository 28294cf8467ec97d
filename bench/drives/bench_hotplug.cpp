// One hot-plug reaction on a fixture root, timed from the change of the mount
// table to the moment the drive manager holds the new picture. "unrelated"
// mounts a tmpfs (no device event: the table is looked at and nothing else);
// "arrival" mounts the spare stick of the fixture and applies the inventory.
// Prints one line per run: the reaction in milliseconds.
// Usage: bench_hotplug SYSROOT unrelated|arrival RUNS

#include "app/devicewatcher.h"
#include "stick/cDrive.h"
#include "stick/recordingpanel.h"
#include "support/volumes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTextStream>

#include <cstdio>

namespace {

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

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[2] != u"unrelated" && args[2] != u"arrival")) {
        std::fprintf(stderr, "usage: bench_hotplug SYSROOT unrelated|arrival RUNS\n");
        return 2;
    }
    const QString sysroot = args[1];
    const bool arrival = args[2] == u"arrival";
    const int runs = args[3].toInt();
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

    const auto volumes = volumes::makePlatformVolumes(sysroot.toStdString());
    RecordingPanel panel(QString(), 0);
    cDrive drive(*volumes, panel);
    drive.mp_GetDriveTyps();
    DeviceWatcher watcher(*volumes, sysroot, drive.inventory());
    QElapsedTimer clock;
    qint64 reacted = -1;
    QObject::connect(&watcher, &DeviceWatcher::deviceArrived, [&](volumes::InventoryPtr inventory) {
        drive.mp_GetDriveTyps(std::move(inventory));
        drive.ChooseUSB_Info(drive.p_GetDriveLetters(QStringLiteral("0")));
        reacted = clock.nsecsElapsed();
    });
    QObject::connect(&watcher, &DeviceWatcher::settled, [&] {
        if (reacted < 0) {
            reacted = clock.nsecsElapsed();
        }
    });
    QSignalSpy settled(&watcher, &DeviceWatcher::settled);
    QTextStream out(stdout);
    for (int run = 0; run < runs; ++run) {
        reacted = -1;
        settled.clear();
        if (!writeTable(tablePath, changed, clock) || !settled.wait(30000)) {
            std::fprintf(stderr, "the change was not looked at\n");
            return 1;
        }
        out << QString::number(double(reacted) / 1e6, 'f', 3) << '\n';
        out.flush();
        settled.clear();
        QElapsedTimer unused;
        if (!writeTable(tablePath, table, unused) || !settled.wait(30000)) {
            std::fprintf(stderr, "the change back was not looked at\n");
            return 1;
        }
    }
    return 0;
}
