// The target of an update run: what counts as a mounted stick root, and what
// makes it stop counting, on the machine's own mount table and in a fixture.

#include "support/mountsandbox.h"
#include "support/sysroot_fixture.h"
#include "update/sticktarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Exercises StickTarget::capture, which yields a target or nothing, and stillMounted, asked again
// on a captured target after the mounts under its path have changed. main enters a private mount
// namespace before anything else, and the tests mount small tmpfs volumes there, all with this
// size option. Where the namespace is refused, realMountPoint skips, while fixtureMountPoint and
// namedFolder return early after the checks that need no real mount.
const QString kSize = QStringLiteral("size=1m");

} // namespace

class TestStickTarget : public QObject {
    Q_OBJECT
private slots:
    void refusedRoots_data();
    void refusedRoots();
    void realMountPoint_data();
    void realMountPoint();
    void fixtureMountPoint();
    void namedFolder();
};

void TestStickTarget::refusedRoots_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("kind");
    const int mountPoint = int(StickTarget::Kind::MountPoint);
    const int folder = int(StickTarget::Kind::Folder);
    // Bad paths mostly come in pairs, one row for each kind, because a folder named by hand must
    // pass the same basic checks as a mount point.
    QTest::newRow("empty") << QString() << mountPoint;
    QTest::newRow("empty folder name") << QString() << folder;
    QTest::newRow("relative") << QString("media/STICK/") << mountPoint;
    QTest::newRow("relative folder") << QString("STICK/") << folder;
    QTest::newRow("dot") << QString("./") << folder;
    QTest::newRow("missing") << QString("/nonexistent/orvanta/STICK/") << mountPoint;
    QTest::newRow("missing folder") << QString("/nonexistent/orvanta/STICK/") << folder;
    // The path exists and is absolute, so the row fails only if capture takes existence alone as
    // enough for a folder.
    QTest::newRow("file, not a folder") << QString("/proc/self/mountinfo") << folder;
    // A folder that merely exists is not a mount point.
    QTest::newRow("plain folder") << QDir::tempPath() + "/" << mountPoint;
}

void TestStickTarget::refusedRoots() {
    QFETCH(QString, root);
    QFETCH(int, kind);
    if (root == QDir::tempPath() + "/") {
        // /tmp may itself be a mount point; a fresh folder below it is not.
        static QTemporaryDir folder;
        // The folder exists by the time capture looks, so the refusal comes from its not being a
        // mount point and not from a missing path.
        root = folder.path() + u'/';
    }
    QVERIFY(!StickTarget::capture(root, QStringLiteral("/"), StickTarget::Kind(kind)));
}

void TestStickTarget::realMountPoint_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << "";
    QTest::newRow("unmounted lazily") << "detach";
    QTest::newRow("another volume mounted there") << "swap";
    QTest::newRow("another volume mounted on top") << "stack";
}

// Captures a mounted tmpfs, applies the row's change and asks the old target again. After "swap"
// and "stack" a tmpfs with the same options is mounted at the same path, so stillMounted has to
// tell the volumes apart; finding something mounted there is not enough.
void TestStickTarget::realMountPoint() {
    QFETCH(QString, change);
    if (!mountsandbox::unavailableReason().isEmpty()) {
        QSKIP(qPrintable("needs a mount namespace: " + mountsandbox::unavailableReason()));
    }
    QTemporaryDir folder;
    mountsandbox::Tmpfs first(folder.path(), kSize);
    QVERIFY2(first.isMounted(), qPrintable(first.error()));
    const auto target = StickTarget::capture(folder.path(), QStringLiteral("/"));
    QVERIFY(target);
    // The path goes in without a trailing slash and comes back from root() with one.
    QCOMPARE(target->root(), folder.path() + u'/');
    QVERIFY(target->stillMounted());

    // Declared after first so that it is destroyed before it: in the "stack" row the upper volume
    // has to be detached first, as an unmount by path takes the topmost one.
    std::optional<mountsandbox::Tmpfs> second;
    if (change == u"detach") {
        QVERIFY(first.unmount());
    } else if (change == u"swap") {
        QVERIFY(first.unmount());
        QVERIFY(second.emplace(folder.path(), kSize).isMounted());
    } else if (change == u"stack") {
        QVERIFY(second.emplace(folder.path(), kSize).isMounted());
    }
    // Only the "nothing" row has an empty change, so it alone expects true; the other three expect
    // false.
    QCOMPARE(target->stillMounted(), change.isEmpty());
}

// A fixture's table names the mount points below the fixture; its folders are
// ordinary ones, or a real mount where the test needs one.
void TestStickTarget::fixtureMountPoint() {
    SysrootFixture fixture;
    const QString table = fixture.at(QStringLiteral("/proc/self/mountinfo"));
    QFile original(table);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The table as it was before the stick is added; writing it back below plays the removal.
    const QByteArray withoutStick = original.readAll();
    original.close();
    fixture.addMount("8:17", "/media/anna/STICK", "vfat", "/dev/sdb1");
    const QString root = fixture.at("/media/anna/STICK/");
    // The folder above a mount point is refused, and so is the stick's path without the fixture's
    // prefix: root has to be the full path below the fixture.
    QVERIFY(!StickTarget::capture(fixture.at("/media/anna/"), fixture.path()));
    QVERIFY(!StickTarget::capture("/media/anna/STICK/", fixture.path()));

    const auto target = StickTarget::capture(root, fixture.path());
    QVERIFY(target);
    QVERIFY(target->stillMounted());
    fixture.writeFile(QStringLiteral("/proc/self/mountinfo"), withoutStick);
    QVERIFY(!target->stillMounted());
    // A second stick at the same path, with device number 8:33 where the captured one had 8:17,
    // must not revive the old target.
    fixture.addMount("8:33", "/media/anna/STICK", "vfat", "/dev/sdc1");
    QVERIFY(!target->stillMounted());

    if (!mountsandbox::unavailableReason().isEmpty()) {
        return;
    }
    // The real volume under a fixture root counts as well.
    const auto again = StickTarget::capture(root, fixture.path());
    QVERIFY(again);
    mountsandbox::Tmpfs tmpfs(root, kSize);
    QVERIFY2(tmpfs.isMounted(), qPrintable(tmpfs.error()));
    // The fixture's table still lists 8:33, but a real volume now covers the folder, so the target
    // captured before that mount no longer counts.
    QVERIFY(!again->stillMounted());
    const auto onTmpfs = StickTarget::capture(root, fixture.path());
    QVERIFY(onTmpfs);
    QVERIFY(tmpfs.unmount());
    // The table entry is still there after the unmount as well, so it must not keep alive a target
    // captured on the real volume.
    QVERIFY(!onTmpfs->stillMounted());
}

// A target of kind Folder needs no mount at all. A volume mounted over the folder hides it and
// makes the target stop counting; once that volume is gone the same folder is visible again, and
// the target counts again.
void TestStickTarget::namedFolder() {
    QTemporaryDir folder;
    const auto target =
        StickTarget::capture(folder.path(), QStringLiteral("/"), StickTarget::Kind::Folder);
    QVERIFY(target);
    QCOMPARE(target->root(), folder.path() + u'/');
    QVERIFY(target->stillMounted());
    if (!mountsandbox::unavailableReason().isEmpty()) {
        return;
    }
    mountsandbox::Tmpfs tmpfs(folder.path(), kSize);
    QVERIFY(tmpfs.isMounted());
    QVERIFY(!target->stillMounted());
    QVERIFY(tmpfs.unmount());
    QVERIFY(target->stillMounted());
}

int main(int argc, char* argv[]) {
    // Comes before QCoreApplication because unshare moves only the calling thread, and threads
    // started later inherit its namespace. The result can be ignored here, as the tests ask
    // unavailableReason() themselves.
    mountsandbox::enter();
    QCoreApplication app(argc, argv);
    TestStickTarget test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_sticktarget.moc"
