// `orvanta-usb-tool --update` onto three sticks at once: real tmpfs sticks in a
// private mount namespace, the program run as a process against a test server.

#include "support/mountsandbox.h"
#include "support/sysroot_fixture.h"
#include "support/testfiles.h"
#include "support/toolrun.h"
#include "support/updateserver.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

#include <csignal>

namespace {

// The data rows name sticks by index 0 to 2, and the pulling code uses roots[2] and mounts[2]
// directly, so fewer than three would index out of range. With more, the rows meant to hit all
// sticks would have to list the new indices too.
constexpr int kSticks = 3;

// Model 4 with the channel list of Deutschland.
QByteArray catalogue() {
    return catalogueWithModelFour({"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "", "",
                                   "", "de4.sdx", "03.10.2026", "", "", "", "", "", ""});
}

// The list body is 3 * 2048 + 7 = 6151 bytes, so it does not end on a 2048-byte boundary. Each
// test sets the firmware itself after construction.
struct Server : UpdateServer {
    Server() : UpdateServer(catalogue(), QByteArray(), binaryBody(3 * 2048 + 7, 2)) {}
    // Names neither the sticks nor a confirmation: callers append --stick pairs with --yes, or
    // --all-sticks. Model and settings have to match the entry that catalogue() builds.
    QStringList arguments() const {
        return {"--update",
                "--model",
                "Orvanta Aurora HD",
                "--settings",
                "Deutschland",
                "--server",
                server.url("/orvanta/download/").toString(),
                "--distributor-page",
                "http://www.kelvora.example/index_link.php?ref=usbtool",
                "--program-folder",
                programDir()};
    }
};

// The tool onto the sticks without a question, its private folder below cache.
void startOnto(QProcess& tool, const Server& server, const QString& cache,
               const QStringList& sticks) {
    // setProcessEnvironment replaces the whole environment, so it starts from the inherited one
    // and changes just the cache location. That lets a test list the cache folder afterwards and
    // leaves the user's own cache alone.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache);
    tool.setProcessEnvironment(env);
    QStringList arguments = server.arguments() << "--yes";
    for (const QString& stick : sticks) {
        // The option is repeated per stick: two sticks give --stick A --stick B.
        arguments << "--stick" << stick;
    }
    tool.start(toolProgram(), arguments);
}

} // namespace

class TestCliManySticks : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot once for each row of the slot with the same name and the suffix _data.
    void everyStickOnItsOwn_data();
    void everyStickOnItsOwn();
    void allSticksOfTheInventory_data();
    void allSticksOfTheInventory();
    void killedRunsFolderGoesWithTheNext();
};

// The exit codes keep the outcomes apart: 0 when all sticks succeed, 9 when some fail, 7 when all
// fail, and 130, the shell's 128 + 2 for SIGINT, when the run is interrupted.
void TestCliManySticks::everyStickOnItsOwn_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<int>>("faulty"); // sticks that must keep their old files
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("all succeed") << "" << QList<int>{} << 0 << "";
    // The index must be 2, because the test unmounts mounts[2] and keeps a second view of
    // roots[2].
    QTest::newRow("one removed while written")
        << "removed" << QList<int>{2} << 9 << "Der USB-Stick wurde entfernt.";
    QTest::newRow("one full") << "full" << QList<int>{1} << 9 << "fw4.bin: Der USB-Stick ist voll.";
    QTest::newRow("one read-only")
        << "readonly" << QList<int>{0} << 9 << "fw4.bin: Der USB-Stick ist schreibgeschützt.";
    // An interrupted run lists all sticks as faulty, so the checks at the end expect neither a
    // success message nor a page to open.
    QTest::newRow("interrupted while written") << "interrupted" << QList<int>{0, 1, 2} << 130 << "";
    QTest::newRow("all read-only")
        << "readonly" << QList<int>{0, 1, 2} << 7 << "fw4.bin: Der USB-Stick ist schreibgeschützt.";
}

// Gives each stick a tmpfs of its own, so that a fault can hit one and leave its neighbours
// working. The program then runs as a process, and its exit code, its output and the files on each
// stick are compared with the row.
void TestCliManySticks::everyStickOnItsOwn() {
    ORVANTA_IN_PRIVATE_MOUNTS();
    QFETCH(QString, fault);
    QFETCH(QList<int>, faulty);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);

    Server server;
    // Large enough that a stick is still being written when the test pulls it.
    server.setFirmware(binaryBody(48 * 1024 * 1024 + 5, 1));
    const QByteArray& firmware = server.firmware;
    const QByteArray& settings = server.settings;

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QStringList roots;
    // Declared after work and so destroyed before it: the mounts go first, then the temporary
    // folder they sit in. The pointers keep each mount object in place while the vector grows.
    std::vector<std::unique_ptr<mountsandbox::Tmpfs>> mounts;
    for (int i = 0; i < kSticks; ++i) {
        const QString root = work.filePath(QStringLiteral("stick%1").arg(i + 1));
        QVERIFY(QDir().mkpath(root));
        // 7 MiB hold the old files but not the 48 MiB firmware, so this stick fills up while it is
        // written. 128 MiB have room for the new files beside the old ones.
        const bool small = fault == u"full" && faulty.contains(i);
        mounts.push_back(std::make_unique<mountsandbox::Tmpfs>(
            root, small ? QStringLiteral("size=7m") : QStringLiteral("size=128m")));
        // A machine that does not allow the mount skips the test instead of failing it.
        if (!mounts.back()->isMounted()) {
            QSKIP(qPrintable(mounts.back()->error()));
        }
        writeAll(root + "/fw4.bin", "alte Firmware");
        writeAll(root + "/de4.sdx", "alte Liste");
        // Comes after the old files are written, since nothing could be put on the stick once it
        // is read-only.
        if (fault == u"readonly" && faulty.contains(i)) {
            QVERIFY2(mounts.back()->remountReadOnly(), qPrintable(mounts.back()->error()));
        }
        // The trailing slash is part of the text searched for later, as in "stick3/: 0 %" on
        // stderr and "stick3/ " at the start of a table row.
        roots << root + u'/';
    }
    // The pulled stick stays readable here, to show that it kept its old files.
    const QString kept = work.filePath("kept");
    // Declared last, so this second mount is released before the sticks and the work folder.
    std::unique_ptr<mountsandbox::UnmountGuard> keptMount;
    if (fault == u"removed") {
        QVERIFY(QDir().mkpath(kept));
        // A bind mount shows the same tmpfs at a second path. The tmpfs lives as long as one mount
        // refers to it, so its files outlast the unmounting of roots[2].
        QCOMPARE(::mount(QFile::encodeName(roots[2]).constData(),
                         QFile::encodeName(kept).constData(), nullptr, MS_BIND, nullptr),
                 0);
        keptMount = std::make_unique<mountsandbox::UnmountGuard>(kept);
    }
    const QString cache = work.filePath("cache");
    QVERIFY(QDir().mkpath(cache));

    QProcess tool;
    QString err;
    bool pulled = false;
    connect(&tool, &QProcess::readyReadStandardError, this, [&] {
        // Collected across reads, because a progress line can arrive in pieces; the search runs
        // over all text so far, not just the new part.
        err += QString::fromUtf8(tool.readAllStandardError());
        // The program is held while the stick goes, so it goes mid-write, not after.
        if (!pulled && err.contains(roots[2] + ": ")) {
            if (fault == u"removed") {
                // Set before the signals, so that later progress lines do not trigger the fault
                // again.
                pulled = true;
                ::kill(pid_t(tool.processId()), SIGSTOP);
                mounts[2]->unmount();
                ::kill(pid_t(tool.processId()), SIGCONT);
            } else if (fault == u"interrupted") {
                pulled = true;
                ::kill(pid_t(tool.processId()), SIGINT);
            }
        }
    });
    // Made before the start, so that even a very short run cannot end unnoticed.
    QSignalSpy finished(&tool, &QProcess::finished);
    startOnto(tool, server, cache, roots);
    // Waiting here runs the event loop, which is what delivers stderr to the lambda above. A wait
    // that blocked the loop would not pull the stick in time.
    QVERIFY(finished.wait(120000));
    // Takes what arrived after the last signal. Standard output is needed only at the end, so it
    // is read in one go.
    err += QString::fromUtf8(tool.readAllStandardError());
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString context = out + err;

    QCOMPARE(tool.exitCode(), exitCode);
    // Without this, a row could pass although its fault had not been set off.
    QCOMPARE(fault == u"removed" || fault == u"interrupted", pulled);
    // Fetched once for all sticks.
    QCOMPARE(server.requestsFor("fw4.bin.txt"), 1);
    QCOMPARE(server.requestsFor("de4.sdx.txt"), 1);
    // The complete content of an updated stick: the two downloads and two files from the program
    // folder. It is compared as a whole, so a leftover part file fails the test too.
    const QMap<QString, QByteArray> updated{
        {"autorun.inf", readAll(programDir() + "/autorun.inf")},
        {"de4.sdx", settings},
        {"fw4.bin", firmware},
        {"orvantastick.ico", readAll(programDir() + "/orvantastick.ico")}};
    const QStringList lines = out.split(u'\n');
    for (int i = 0; i < kSticks; ++i) {
        // Expected of failing sticks as well: each one reports its start before its fault shows.
        QVERIFY2(err.contains(roots[i] + ": 0 %\n"), qPrintable(context));
        if (fault == u"interrupted") {
            // No table: the run was stopped, every stick as it was.
            QCOMPARE(snapshot(roots[i]), (QMap<QString, QByteArray>{{"de4.sdx", "alte Liste"},
                                                                    {"fw4.bin", "alte Firmware"}}));
            continue;
        }
        const auto row = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(roots[i] + u' ');
        });
        // Checked before row is dereferenced below.
        QVERIFY2(row != lines.end(), qPrintable(context));
        if (!faulty.contains(i)) {
            QVERIFY2(snapshot(roots[i]) == updated, qPrintable(roots[i] + '\n' + context));
            // simplified() folds the column padding into single spaces, so the check does not
            // depend on the table's widths.
            QVERIFY2(row->simplified().endsWith(" erfolgreich"), qPrintable(*row));
            continue;
        }
        QVERIFY2(row->contains("fehlgeschlagen  " + reason), qPrintable(context));
        // After the unmount roots[2] is only the empty mount point, so the pulled stick is read
        // through its second mount.
        const QMap<QString, QByteArray> files = snapshot(fault == u"removed" ? kept : roots[i]);
        QCOMPARE(files.value("fw4.bin"), QByteArray("alte Firmware"));
        QCOMPARE(files.value("de4.sdx"), QByteArray("alte Liste"));
        // The exact list of names is required only of sticks still mounted at their path, where
        // the program can still tidy up.
        if (fault != u"removed") {
            QCOMPARE(files.keys(), (QStringList{"de4.sdx", "fw4.bin"}));
        }
    }
    QVERIFY2(fault == u"interrupted" || lines.first().startsWith("USB-Stick "), qPrintable(out));
    // The private folder went with the run.
    QVERIFY2(QDir(cache).isEmpty(), qPrintable(QDir(cache).entryList().join(' ')));
    // With one faulty stick 1 < 3 holds, and the page and the success message are expected once,
    // not once per updated stick. With all three faulty 3 < 3 is false, and both must be missing.
    const bool anySucceeded = faulty.size() < kSticks;
    QCOMPARE(out.contains("USB-Stick "), fault != u"interrupted");
    QCOMPARE(out.count("open: http://www.kelvora.example/index_link.php?ref=usbtool\n"),
             anySucceeded ? 1 : 0);
    QCOMPARE(err.count("Update erfolgreich\n"), anySucceeded ? 1 : 0);
}

void TestCliManySticks::allSticksOfTheInventory_data() {
    QTest::addColumn<int>("sticks");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("two sticks, confirmed") << 2 << QByteArray("ok\n") << 0;
    QTest::newRow("two sticks, cancelled") << 2 << QByteArray("abbrechen\n") << 8;
    // The answer is supplied here too, but with no stick the question must not be asked.
    QTest::newRow("no stick") << 0 << QByteArray("ok\n") << 5;
}

// The removable drives the chooser would list, asked once; a fixed disk is no stick.
void TestCliManySticks::allSticksOfTheInventory() {
    QFETCH(int, sticks);
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    Server server;
    server.setFirmware(binaryBody(5 * 2048 + 1, 1));
    SysrootFixture sysroot;
    QVERIFY(sysroot.isValid());
    // Mounted below /media just like the sticks, so its place in the tree cannot be what rules it
    // out.
    sysroot.addDisk("sda", "8:0", false, 2048 * 1024);
    sysroot.addPartition("sda", "sda1", "8:1", 2048 * 1000);
    sysroot.addMount("8:1", "/media/anna/DATA", "ext4", "/dev/sda1");
    QStringList roots;
    const QStringList labels{"ERSTER", "ZWEITER"};
    // Labels and device names exist for two sticks, so a row must not ask for more.
    for (int i = 0; i < sticks; ++i) {
        roots << addStick(sysroot, i == 0 ? "sdb" : "sdc", i + 1, "/media/anna/" + labels[i],
                          labels[i]);
    }
    QTemporaryDir cache;
    QVERIFY(cache.isValid());

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache.path());
    tool.setProcessEnvironment(env);
    QSignalSpy finished(&tool, &QProcess::finished);
    // Without --yes, so the program has to ask and read its answer from standard input.
    tool.start(toolProgram(), server.arguments() << "--all-sticks"
                                                 << "--sysroot" << sysroot.path());
    tool.write(answer);
    // QProcess closes the channel after the pending bytes are written: the program gets the
    // answer, then end of input, and cannot hang waiting for more.
    tool.closeWriteChannel();
    QVERIFY(finished.wait(60000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());

    QCOMPARE(tool.exitCode(), exitCode);
    QCOMPARE(err.count("Wollen Sie updaten ?\n"), sticks > 0 ? 1 : 0);
    for (int i = 0; i < sticks; ++i) {
        QVERIFY2(err.contains("  " + roots[i] + " (" + labels[i] + ")\n"), qPrintable(err));
        const QMap<QString, QByteArray> files = snapshot(roots[i]);
        if (exitCode == 0) {
            QCOMPARE(files.value("fw4.bin"), server.firmware);
            QCOMPARE(files.value("de4.sdx"), server.settings);
            // The path is escaped because it may hold characters special to a pattern, and " +"
            // accepts any column padding. The leading line break means the row cannot be the first
            // line of the output.
            QVERIFY2(out.contains(QRegularExpression("\n" + QRegularExpression::escape(roots[i]) +
                                                     " +" + labels[i] + " +erfolgreich\n")),
                     qPrintable(out));
        } else {
            QVERIFY(files.isEmpty());
        }
    }
    QVERIFY(snapshot(sysroot.at("/media/anna/DATA")).isEmpty());
    // A cancelled run must not have fetched the firmware before asking.
    QCOMPARE(server.requestsFor("fw4.bin.txt"), exitCode == 0 ? 1 : 0);
    if (sticks == 0) {
        QVERIFY2(err.contains("Kein USB-Stick gefunden.\n"), qPrintable(err));
    }
    QVERIFY(QDir(cache.path()).isEmpty());
}

namespace {

// The run folders in the cache and the files in them.
QMap<QString, QStringList> runFolders(const QString& cache) {
    // Sorted by name, so the key lists of two calls can be compared directly. A cache folder that
    // does not exist yet gives an empty map, which makes this fit for polling.
    QMap<QString, QStringList> folders;
    for (const QString& name :
         QDir(cache).entryList({"orvanta-usb-tool-*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        folders.insert(name, QDir(cache + u'/' + name).entryList(QDir::Files | QDir::Hidden));
    }
    return folders;
}

// Some bytes of a download are in a run folder's file.
bool downloadStarted(const QString& cache) {
    for (const QString& name : runFolders(cache).keys()) {
        for (const QFileInfo& file :
             QDir(cache + u'/' + name).entryInfoList(QDir::Files | QDir::Hidden)) {
            // An empty file does not count, since a file can exist before its first bytes arrive.
            if (file.size() > 0) {
                return true;
            }
        }
    }
    return false;
}

// Ties a process to a scope: a failed check returns early from the test, and the destructor then
// ends the process that would otherwise run on.
struct RunningTool {
    RunningTool(const Server& server, const QString& cache, const QStringList& sticks) {
        startOnto(process, server, cache, sticks);
    }
    ~RunningTool() {
        // A process halted by SIGSTOP still counts as running for QProcess, so it is ended here
        // too.
        if (process.state() != QProcess::NotRunning) {
            signal(SIGCONT);
            process.kill();
            process.waitForFinished();
        }
    }
    // Only for a running process: processId() is 0 otherwise, and kill() with 0 signals the test's
    // own process group.
    void signal(int number) { ::kill(pid_t(process.processId()), number); }

    QProcess process;
};

} // namespace

// A run killed by SIGKILL cannot remove its folder: the next run does, and a
// run after that leaves the folder of the one still going, even stopped.
void TestCliManySticks::killedRunsFolderGoesWithTheNext() {
    Server server;
    server.firmware = binaryBody(16 * 1024 * 1024 + 3, 1);
    // Past the writer's first pieces, so that some are in the file.
    TestResponse stalled;
    stalled.body = server.firmware;
    // The server stops after 10 of the 16 MiB, so the first run cannot finish and is still there
    // to be killed.
    stalled.stallAfter = 10 * 1024 * 1024;
    server.server.script("/orvanta/download/fw4.bin.txt", stalled);
    // The live run's own server sends slowly, so that it is still downloading when
    // it is stopped.
    Server slowServer;
    slowServer.firmware = binaryBody(1024 * 1024, 3);
    TestResponse slow;
    slow.body = slowServer.firmware;
    // 1 MiB in pieces of 8 KiB makes 128 pieces, and at 50 ms each the download takes about 6.4
    // seconds.
    slow.trickleBytes = 8 * 1024;
    slow.trickleIntervalMs = 50;
    slowServer.server.script("/orvanta/download/fw4.bin.txt", slow);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString cache = work.filePath("cache");
    QStringList sticks;
    // The first two sticks go to the killed run and its successor, the last two to the live run,
    // so runs that overlap do not write to the same stick.
    for (int i = 0; i < 4; ++i) {
        sticks << work.filePath(QStringLiteral("stick%1").arg(i + 1)) + u'/';
        QVERIFY(QDir().mkpath(sticks.back()));
    }

    auto killed = std::make_unique<RunningTool>(server, cache, sticks.mid(0, 2));
    QTRY_VERIFY_WITH_TIMEOUT(downloadStarted(cache), 60000);
    killed->signal(SIGKILL);
    QVERIFY(waitForEnd(killed->process));
    killed.reset();
    // Shows that the killed run did leave a folder with a file in it; otherwise the removal
    // checked below would prove nothing.
    const QMap<QString, QStringList> left = runFolders(cache);
    QCOMPARE(left.size(), 1);
    QVERIFY(!left.value(left.keys().value(0)).isEmpty());

    // The next run takes it when it makes its own.
    RunningTool alive(slowServer, cache, sticks.mid(2, 2));
    QTRY_VERIFY_WITH_TIMEOUT(slowServer.requestsFor("fw4.bin.txt") == 1, 60000);
    alive.signal(SIGSTOP);
    const QStringList aliveFolder = runFolders(cache).keys();
    // One folder, and not the old one: the live run has made its own and cleared away the killed
    // run's.
    QCOMPARE(aliveFolder.size(), 1);
    QVERIFY(aliveFolder != left.keys());

    // Replaces the stalling answer at the same address, so that the next run can finish.
    server.server.serve("/orvanta/download/fw4.bin.txt", server.firmware);
    {
        RunningTool next(server, cache, sticks.mid(0, 2));
        QVERIFY(waitForEnd(next.process, 60000));
        QCOMPARE(next.process.exitCode(), 0);
    }
    // The next run has removed its own folder and left the one of the stopped process.
    QCOMPARE(runFolders(cache).keys(), aliveFolder);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(readAll(sticks[i] + "fw4.bin"), server.firmware);
    }

    // The stopped run must still be able to finish, which shows that its folder stayed usable.
    alive.signal(SIGCONT);
    QVERIFY(waitForEnd(alive.process, 60000));
    QCOMPARE(alive.process.exitCode(), 0);
    QCOMPARE(readAll(sticks[2] + "fw4.bin"), slowServer.firmware);
    QVERIFY2(QDir(cache).isEmpty(), qPrintable(QDir(cache).entryList().join(' ')));
}

QTEST_GUILESS_MAIN(TestCliManySticks)
#include "test_cli_many_sticks.moc"
