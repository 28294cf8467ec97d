// The run's own folder on the PC: private, removed without following links,
// and removed by a later run when its own run was killed, never while that run
// lives.

#include "support/testfiles.h"
#include "update/privatecachefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#ifdef Q_OS_LINUX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char kHold[] = "--hold-cache-folder";
const char kStrictUmask[] = "strict-umask";

// This program again, as a run that makes its folder in base, puts a file in it
// and lives until its input ends or it is killed.
struct HoldingRun {
    explicit HoldingRun(const QString& base, bool strictUmask = false) {
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments(strictUmask ? QStringList{kHold, base, kStrictUmask}
                                         : QStringList{kHold, base});
        process.start();
        if (process.waitForReadyRead(30000)) {
            folder = QString::fromUtf8(process.readLine()).trimmed();
        }
    }
    ~HoldingRun() {
        process.kill();
        process.waitForFinished();
    }
    void kill() {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
    QString folder;
};

// A umask that takes even the owner's reading right; root reads every folder,
// so it goes as nobody.
bool takeStrictUmask() {
#ifdef Q_OS_LINUX
    ::umask(0377);
    if (::geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
               ::setresuid(kNobody, kNobody, kNobody) == 0;
    }
#endif
    return true;
}

int holdFolder(const QString& base, bool strictUmask) {
    if (strictUmask && !takeStrictUmask()) {
        return 1;
    }
    PrivateCacheFolder folder;
    if (!folder.create(base)) {
        std::fprintf(stderr, "%s\n", qPrintable(folder.errorText()));
        return 1;
    }
    QFile file(folder.path() + "fw4.bin");
    if (!file.open(QIODevice::WriteOnly) || file.write("downloaded") != 10) {
        return 1;
    }
    file.close();
    std::printf("%s\n", folder.path().toUtf8().constData());
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

} // namespace

class TestPrivateCacheFolder : public QObject {
    Q_OBJECT
private slots:
    void privateAndRemoved();
    void removalLeavesLinkedFilesAlone();
    void unusableBaseNamed();
    void killedRunsFolderGoesLiveOneStays();
    void onlyOwnEndedFoldersGo();
    void madeUnderAStrictUmask();
};

void TestPrivateCacheFolder::privateAndRemoved() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QString made;
    {
        PrivateCacheFolder folder;
        QVERIFY2(folder.create(base.filePath("cache")), qPrintable(folder.errorText()));
        made = folder.path();
        QVERIFY(made.startsWith(base.filePath("cache/orvanta-usb-tool-")));
        QVERIFY(made.endsWith(u'/'));
#ifndef Q_OS_WIN
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QCOMPARE(QFile::permissions(made) & (others | owner), owner);
#endif
        QFile file(made + "fw.bin");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    QVERIFY(!QDir(made).exists());
    QVERIFY(QDir(base.filePath("cache")).isEmpty());
}

void TestPrivateCacheFolder::removalLeavesLinkedFilesAlone() {
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes shortcut files here, no links");
#endif
    QTemporaryDir base;
    QTemporaryDir outside;
    QVERIFY(base.isValid() && outside.isValid());
    writeAll(outside.filePath("keep.txt"), "keep");
    {
        PrivateCacheFolder folder;
        QVERIFY(folder.create(base.path()));
        QVERIFY(QFile::link(outside.path(), folder.path() + "folder-link"));
        QVERIFY(QFile::link(outside.filePath("keep.txt"), folder.path() + "file-link"));
    }
    QVERIFY(QDir(base.path()).isEmpty());
    QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList{"keep.txt"});
}

void TestPrivateCacheFolder::unusableBaseNamed() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QFile plain(base.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    PrivateCacheFolder folder;
    QVERIFY(!folder.create(plain.fileName()));
    QVERIFY2(folder.errorText().contains(QDir::toNativeSeparators(plain.fileName())),
             qPrintable(folder.errorText()));
    QVERIFY(folder.path().isEmpty());
}

// Runs as processes of their own: one killed with its file still in its folder,
// one alive; the next run takes only the killed one's.
void TestPrivateCacheFolder::killedRunsFolderGoesLiveOneStays() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    auto killed = std::make_unique<HoldingRun>(base.path());
    HoldingRun alive(base.path());
    QVERIFY2(!killed->folder.isEmpty(), killed->process.readAllStandardError().constData());
    QVERIFY2(!alive.folder.isEmpty(), alive.process.readAllStandardError().constData());
    killed->kill();
    // Nothing removes it when it ends so.
    QVERIFY(QFile::exists(killed->folder + "fw4.bin"));

    {
        PrivateCacheFolder next;
        QVERIFY2(next.create(base.path()), qPrintable(next.errorText()));
        QVERIFY(!QDir(killed->folder).exists());
        QCOMPARE(QDir(alive.folder).entryList(QDir::Files), QStringList{"fw4.bin"});
        // A second run beside a live one in this process leaves it too.
        PrivateCacheFolder beside;
        QVERIFY(beside.create(base.path()));
        QVERIFY(QDir(next.path()).exists());
        QCOMPARE(QDir(base.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    }

    alive.kill();
    PrivateCacheFolder last;
    QVERIFY(last.create(base.path()));
    QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QDir(last.path()).dirName()});
}

// Named like a run's folder is not enough: links, files, near names and other
// users' folders stay; an ended folder of ours goes, read-only files and deep
// folders in it too, without anything outside it. Links and other owners are
// made with the Linux calls.
void TestPrivateCacheFolder::onlyOwnEndedFoldersGo() {
    QTemporaryDir base;
    QTemporaryDir outside;
    QVERIFY(base.isValid() && outside.isValid());
    writeAll(outside.filePath("keep.txt"), "keep");
    writeAll(outside.filePath("tree/deep.txt"), "deep");

    // Ended: what a killed run leaves is a folder nobody holds.
    const QString ended = base.filePath("orvanta-usb-tool-Ab3dE9");
    writeAll(ended + "/fw4.bin", "downloaded");
    writeAll(ended + "/sub/sub/de4.sdx", "list");
    writeAll(ended + "/sub/read-only.txt", "read-only");
    QVERIFY(QFile::setPermissions(ended + "/sub/read-only.txt", QFile::ReadOwner));

    const QStringList kept{"orvanta-usb-tool-abc", "orvanta-usb-tool-abcdefg",
                           "orvanta-usb-tool-ab-def", "orvanta-usb-tool-ab.def"};
    for (const QString& name : kept) {
        writeAll(base.filePath(name + "/fw4.bin"), "someone's");
    }
    writeAll(base.filePath("orvanta-usb-tool-plain1"), "a file");
#ifndef Q_OS_WIN
    QVERIFY(QFile::link(outside.path(), ended + "/folder-link"));
    QVERIFY(QFile::link(outside.filePath("keep.txt"), ended + "/file-link"));
    QVERIFY(QFile::link(outside.path(), ended + "/sub/up"));
    QVERIFY(QFile::link(outside.filePath("tree"), base.filePath("orvanta-usb-tool-linked")));
    const bool root = ::geteuid() == 0;
    const QString foreign = base.filePath("orvanta-usb-tool-other1");
    if (root) {
        writeAll(foreign + "/fw4.bin", "another user's");
        const QByteArray native = QFile::encodeName(foreign);
        QCOMPARE(::chown(native.constData(), 12345, 12345), 0);
        QCOMPARE(::chown(QFile::encodeName(foreign + "/fw4.bin").constData(), 12345, 12345), 0);
    }
#endif

    PrivateCacheFolder run;
    QVERIFY2(run.create(base.path()), qPrintable(run.errorText()));

    QVERIFY(!QFileInfo::exists(ended));
    QCOMPARE(readAll(outside.filePath("keep.txt")), QByteArray("keep"));
    QCOMPARE(readAll(outside.filePath("tree/deep.txt")), QByteArray("deep"));
    for (const QString& name : kept) {
        QCOMPARE(readAll(base.filePath(name + "/fw4.bin")), QByteArray("someone's"));
    }
    QCOMPARE(readAll(base.filePath("orvanta-usb-tool-plain1")), QByteArray("a file"));
#ifndef Q_OS_WIN
    QVERIFY(QFileInfo(base.filePath("orvanta-usb-tool-linked")).isSymLink());
    if (root) {
        QCOMPARE(readAll(foreign + "/fw4.bin"), QByteArray("another user's"));
    }
#endif
}

// The run's own folder is made readable to it whatever the umask left.
void TestPrivateCacheFolder::madeUnderAStrictUmask() {
#ifndef Q_OS_LINUX
    QSKIP("the umask is the Linux one");
#else
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QVERIFY(QFile::setPermissions(base.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    HoldingRun run(base.path(), true);
    QVERIFY2(!run.folder.isEmpty(), run.process.readAllStandardError().constData());
    struct stat made {};
    QCOMPARE(::stat(QFile::encodeName(run.folder).constData(), &made), 0);
    QCOMPARE(made.st_mode & 07777, mode_t(0700));
    QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    run.process.closeWriteChannel();
    QVERIFY(run.process.waitForFinished(30000));
    QCOMPARE(run.process.exitCode(), 0);
    QVERIFY(QDir(base.path()).isEmpty());
#endif
}

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], kHold) == 0) {
        QCoreApplication app(argc, argv);
        return holdFolder(QString::fromLocal8Bit(argv[2]),
                          argc == 4 && qstrcmp(argv[3], kStrictUmask) == 0);
    }
    QCoreApplication app(argc, argv);
    TestPrivateCacheFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_private_cache_folder.moc"
