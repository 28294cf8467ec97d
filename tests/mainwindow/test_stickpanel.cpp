// The stick panel of the real main window on fixture system roots: detection,
// USB.ini, the standard path, the path check, the size texts, renaming and
// writing the path back onto the stick.

#include "app/statuspanel.h"
#include "stick/cDrive.h"
#include "support/mainwindowfixture.h"
#include "support/mountsandbox.h"
#include "support/pathcheck.h"
#include "support/testfiles.h"
#include "ui_frmMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path inside the fixture's system root. sysroot.at() turns it into the real folder.
const QString kStickMount = QStringLiteral("/media/anna/ORVSTICK");

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

// A cleared bar is an empty or single-coloured picture.
bool barIsBlank(const QLabel& picture) {
    // A label without a picture gives an image of size 0 by 0. The loops then do not run, and the
    // result is true. Otherwise every pixel is compared with the top left one, so a single pixel
    // of another colour is enough for a filled bar.
    const QImage image = picture.pixmap().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return false;
            }
        }
    }
    return true;
}

// Gives the lines without CR and without empty ones, so that tests compare the content and not the
// line ends. A file that cannot be opened gives an empty list, the same as an empty file.
QList<QByteArray> fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    // Also drops the empty piece that split() leaves after the last line end.
    lines.removeAll(QByteArray());
    return lines;
}

// A FAT32 image as the source of a fixture mount, so that labels really change.
QString addImageStick(MainWindowFixture& fixture, const QString& label) {
    const QString image = fixture.sysroot.at(QStringLiteral("/images/stick.img"));
    QDir().mkpath(QFileInfo(image).path());
    QProcess mkfs;
    // -C creates the file, and the size counts blocks of 1 KiB: 40960 of them make 40 MiB. -F 32
    // sets the type, which mkfs.fat would otherwise choose from the size.
    mkfs.start(QStringLiteral("/usr/sbin/mkfs.fat"),
               {"-F", "32", "-n", label, "-C", image, "40960"});
    // Also true when the program could not be started. The empty root tells the caller that there
    // is no stick.
    if (!mkfs.waitForFinished(60000) || mkfs.exitCode() != 0) {
        return {};
    }
    fixture.sysroot.addDisk(QStringLiteral("sdb"), QStringLiteral("8:16"), true, 2048 * 64);
    fixture.sysroot.addPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"),
                                 QStringLiteral("8:17"), 2048 * 63);
    fixture.sysroot.addMount(QStringLiteral("8:17"), kStickMount, QStringLiteral("vfat"),
                             QStringLiteral("/images/stick.img"));
    // The root ends in a slash, as the panel shows it, so tests can append a file name directly.
    return fixture.sysroot.at(kStickMount) + u'/';
}

// The ways to have no stick. With ReaderWithoutMedium the folder is gone though the table still
// names it. With StickPulledOut the window has seen a stick before it disappears, so there are old
// values to clear.
enum class NoStick { EmptyTable, FixedDiskOnly, ReaderWithoutMedium, StickPulledOut };

} // namespace

// The tests that open a window set startupDelayMs to 600000, ten minutes. The update check then
// does not run during the test, where it would change the update button and add message boxes.
class TestStickPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void oneStickFillsPanel();
    void standardPathFromUsbIni_data();
    void standardPathFromUsbIni();
    void usbIniChangedBeforeSearch_data();
    void usbIniChangedBeforeSearch();
    void noStickEmptiesPanel_data();
    void noStickEmptiesPanel();
    void missingStatusPicture_data();
    void missingStatusPicture();

    void standardPathOfExistingFolder();
    void standardPathGoneForGood();
    void pathExists_data();
    void pathExists();
    void fatAttributesDecide();

    void capacityTexts_data();
    void capacityTexts();
    void exactFiguresOnTmpfs();

    void renameLabel_data();
    void renameLabel();
    void savePathWritesUsbIni_data();
    void savePathWritesUsbIni();
    void savePathWithoutStickWritesNothing();
};

void TestStickPanel::initTestCase() {
    // The expected sizes have a decimal comma. Without a fixed locale they would depend on the
    // settings of the machine.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestStickPanel::oneStickFillsPanel() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    // The label is given in its escaped form, with \x20 for the blank. The panel has to show it
    // decoded, as ORV STICK.
    const QString root =
        addStick(fixture.sysroot, QStringLiteral("sdb"), 1, kStickMount, "ORV\\x20STICK");
    writeAll(root + "USB.ini", "[Open]\r\nDir=\\Firmware\r\n");
    frmMain& window = fixture.start();
    // A receiver to choose, as after the start-up check: the button can be enabled.
    window.Firm_Option(4).setEnabled(true);
    QVERIFY(clickSearch(window));

    Ui::frmMain& ui = window.ui();
    QCOMPARE(ui.lblLW->text(), root);
    QCOMPARE(ui.txtDT_Cap->text(), QString("ORV STICK"));
    QCOMPARE(ui.txtFAT->text(), QString("FAT32"));
    // The leading backslash in USB.ini marks the root of the stick and is not shown.
    QCOMPARE(ui.txtOpenPath->text(), QString("Firmware"));
    QVERIFY(ui.cmdChoose->isEnabled());
    QCOMPARE(ui.cmdChoose->text().remove(u'&'), QString("Starte Update"));
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
    QVERIFY(window.statusPanel1().isEnabled());
    QCOMPARE(window.statusPanel1().toolTip(), QString("USB-Stick gefunden."));
    QVERIFY(window.statusPanel1().hasPicture());
    QVERIFY(!ui.lblHDSize->text().isEmpty());
    QVERIFY(!ui.lblHDFree->text().isEmpty());
    QVERIFY(!ui.lblHDUsed->text().isEmpty());
    QVERIFY(!barIsBlank(*ui.Picture1));
    QCOMPARE(ui.lblSize_0->text(), QString("MB"));
    // One stick with one partition counts once in both lists.
    QCOMPARE(window.drive().p_GetDL_Count(), 1);
    QCOMPARE(window.drive().p_GetDT_Count(), 1);
    // Filling the path from the stick is no edit of the user.
    QVERIFY(!ui.cmdSaveOnStick->isEnabled());
    QVERIFY(!window.PathChanged());
    QVERIFY(fixture.messages.calls.isEmpty());
}

void TestStickPanel::standardPathFromUsbIni_data() {
    QTest::addColumn<QByteArray>("usbIni");
    QTest::addColumn<QString>("openPath");
    QTest::newRow("Open/Dir") << QByteArray("[Open]\r\nDir=\\Firmware\r\n") << "Firmware";
    // The first entry of the file is taken, whichever section it stands in. Modell comes before
    // Dir here, so the panel shows Aurora.
    QTest::newRow("another section first")
        << QByteArray("[Info]\r\nModell=Aurora\r\n[Open]\r\nDir=\\Firmware\r\n") << "Aurora";
    // Only one leading backslash is removed. Two of them leave one in the text.
    QTest::newRow("two leading backslashes")
        << QByteArray("[Open]\r\nDir=\\\\Firmware\r\n") << "\\Firmware";
    QTest::newRow("nested path") << QByteArray("[Open]\r\nDir=\\Firmware\\Receiver\r\n")
                                 << "Firmware\\Receiver";
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the b and e of bersicht would become part of the number. The byte 0xDC is Ü in
    // Windows-1252.
    QTest::newRow("Windows-1252") << QByteArray("[Open]\r\nDir=\\\xdc"
                                                "bersicht\r\n")
                                  << QString("Übersicht");
    QTest::newRow("LF line ends") << QByteArray("[Open]\nDir=\\Firmware\n") << "Firmware";
    // A file without an entry is no error: the path is empty and the stick still counts as found,
    // as the check of the status panel shows.
    QTest::newRow("section without entry") << QByteArray("[Open]\r\n") << "";
    QTest::newRow("empty file") << QByteArray() << "";
}

void TestStickPanel::standardPathFromUsbIni() {
    QFETCH(QByteArray, usbIni);
    QFETCH(QString, openPath);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString root = addStick(fixture.sysroot, QStringLiteral("sdb"), 1, kStickMount, "STICK");
    // Written before start(), since the window reads the stick while it starts. No search is
    // clicked in this test.
    writeAll(root + "USB.ini", usbIni);
    frmMain& window = fixture.start();
    QCOMPARE(window.ui().txtOpenPath->text(), openPath);
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
}

void TestStickPanel::usbIniChangedBeforeSearch_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("openPath");
    // A file that does not count leaves the path shown before.
    QTest::newRow("read-only") << "read-only"
                               << "Firmware";
    QTest::newRow("removed") << "removed"
                             << "Firmware";
    // An emptied file still counts, so it clears the path. A removed one does not count and leaves
    // the old path.
    QTest::newRow("emptied") << "emptied"
                             << "";
    QTest::newRow("rewritten") << "rewritten"
                               << "Andere";
}

void TestStickPanel::usbIniChangedBeforeSearch() {
    QFETCH(QString, change);
    QFETCH(QString, openPath);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString root = addStick(fixture.sysroot, QStringLiteral("sdb"), 1, kStickMount, "STICK");
    const QString ini = root + "USB.ini";
    writeAll(ini, "[Open]\r\nDir=\\Firmware\r\n");
    frmMain& window = fixture.start();
    // Makes sure that the old path was really shown. Otherwise the rows that expect it to stay
    // would prove nothing.
    QCOMPARE(window.ui().txtOpenPath->text(), QString("Firmware"));

    if (change == u"read-only") {
        // The new content goes in before the write permission is taken away. The file then names
        // Andere while the panel must stay at Firmware, which shows that a read-only file is not
        // used.
        writeAll(ini, "[Open]\r\nDir=\\Andere\r\n");
        QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (change == u"removed") {
        QVERIFY(QFile::remove(ini));
    } else if (change == u"emptied") {
        writeAll(ini, "[Open]\r\n");
    } else {
        writeAll(ini, "[Open]\r\nDir=\\Andere\r\n");
    }
    QVERIFY(clickSearch(window));
    QCOMPARE(window.ui().txtOpenPath->text(), openPath);
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
    // Whatever happened to USB.ini, the stick itself is still found under the same root.
    QCOMPARE(window.ui().lblLW->text(), root);
}

void TestStickPanel::noStickEmptiesPanel_data() {
    QTest::addColumn<NoStick>("setup");
    QTest::newRow("nothing mounted") << NoStick::EmptyTable;
    QTest::newRow("fixed disk only") << NoStick::FixedDiskOnly;
    QTest::newRow("card reader without medium") << NoStick::ReaderWithoutMedium;
    QTest::newRow("stick pulled out") << NoStick::StickPulledOut;
}

void TestStickPanel::noStickEmptiesPanel() {
    QFETCH(NoStick, setup);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    SysrootFixture& sysroot = fixture.sysroot;
    QString root;
    switch (setup) {
    case NoStick::EmptyTable:
        break;
    case NoStick::FixedDiskOnly:
        // The disk is passed with false where the sticks have true, and its file system is mounted
        // and filled. Being mounted below /media is therefore not enough to count as a stick.
        sysroot.addDisk("sda", "8:0", false, 2048 * 1024);
        sysroot.addPartition("sda", "sda1", "8:1", 2048 * 1000);
        sysroot.addMount("8:1", "/media/anna/DATA", "ext4", "/dev/sda1");
        sysroot.writeFile("/media/anna/DATA/x.txt", "x");
        break;
    case NoStick::ReaderWithoutMedium:
        root = addStick(sysroot, "sdb", 1, "/media/anna/CARD", "CARD");
        // Removes only the folder. The disk and its table entry stay, as with a reader whose slot
        // is empty.
        QVERIFY(QDir(root).removeRecursively());
        break;
    case NoStick::StickPulledOut:
        root = addStick(sysroot, "sdb", 1, kStickMount, "STICK");
        writeAll(root + "USB.ini", "[Open]\r\nDir=\\Firmware\r\n");
        break;
    }
    frmMain& window = fixture.start();
    Ui::frmMain& ui = window.ui();
    // The stick must have been found first. Only then does the search have something to clear.
    if (setup == NoStick::StickPulledOut) {
        QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
        // An empty table is all it takes: the folder and its USB.ini are still there, and the
        // search must not fall back on them.
        sysroot.writeFile("/proc/self/mountinfo", {});
    }
    QVERIFY(clickSearch(window));

    QCOMPARE(window.statusPanel1().text(), QString("No Stick"));
    QVERIFY(!window.statusPanel1().isEnabled());
    QCOMPARE(window.statusPanel1().toolTip(),
             QString("Kein USB-Stick gefunden. Schließen Sie den USB-Stick am PC an."));
    QVERIFY(window.statusPanel1().hasPicture());
    QVERIFY(!ui.cmdChoose->isEnabled());
    QCOMPARE(ui.cmdChoose->text().remove(u'&'), QString("USB Stick einstecken"));
    QCOMPARE(ui.txtDT_Cap->text(), QString());
    QCOMPARE(ui.txtFAT->text(), QString());
    // Unlike a search that finds the stick without its USB.ini, a search without a stick does
    // clear the path.
    QCOMPARE(ui.txtOpenPath->text(), QString());
    QCOMPARE(ui.lblHDSize->text(), QString());
    QCOMPARE(ui.lblHDUsed->text(), QString());
    QCOMPARE(ui.lblHDFree->text(), QString());
    QVERIFY(barIsBlank(*ui.Picture1));
    // The root shown last stays.
    QCOMPARE(ui.lblLW->text(), setup == NoStick::StickPulledOut ? root : QString());
    QCOMPARE(window.drive().p_GetDL_Count(), 0);
    QCOMPARE(window.drive().p_GetDT_Count(), 0);
    // With the lists empty, asking for the first entry gives an empty text.
    QCOMPARE(window.drive().p_GetDriveLetters("0"), QString());
    QCOMPARE(window.drive().mp_StandardPfad(), QString());
    // A late hand-over of nothing, with all lists empty, changes nothing.
    window.drive().ChooseUSB_Info(QString());
    QCOMPARE(window.statusPanel1().text(), QString("No Stick"));
    QCOMPARE(window.drive().p_GetDL_Count(), 0);
    QVERIFY(fixture.messages.calls.isEmpty());
}

void TestStickPanel::missingStatusPicture_data() {
    QTest::addColumn<bool>("withStick");
    QTest::addColumn<QString>("picture");
    QTest::newRow("no stick, nofile.bmp missing") << false << "nofile.bmp";
    QTest::newRow("stick, file.bmp missing") << true << "file.bmp";
}

void TestStickPanel::missingStatusPicture() {
    QFETCH(bool, withStick);
    QFETCH(QString, picture);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    // Removed before start(), so that the window has no chance to load the picture earlier.
    QVERIFY(QFile::remove(fixture.programFile(picture)));
    if (withStick) {
        addStick(fixture.sysroot, "sdb", 1, kStickMount, "STICK");
    }
    frmMain& window = fixture.start();
    // A receiver to choose, as after the start-up check: the button can be enabled.
    window.Firm_Option(4).setEnabled(true);
    QVERIFY(clickSearch(window));
    // Only the picture is missing. Text, tool tip and button must be the same as with it, so a
    // failed load may not break off the rest of the update.
    QVERIFY(!window.statusPanel1().hasPicture());
    QCOMPARE(window.statusPanel1().text(), withStick ? QString("USB Stick") : QString("No Stick"));
    QCOMPARE(window.statusPanel1().isEnabled(), withStick);
    QCOMPARE(window.statusPanel1().toolTip(),
             withStick ? QString("USB-Stick gefunden.")
                       : QString("Kein USB-Stick gefunden. Schließen Sie den USB-Stick am PC an."));
    QCOMPARE(window.ui().cmdChoose->isEnabled(), withStick);
}

void TestStickPanel::standardPathOfExistingFolder() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString root = addStick(fixture.sysroot, "sdb", 1, kStickMount, "STICK");
    writeAll(root + "USB.ini", "[Open]\r\nDir=\\Firmware\r\n");
    // The folder has to exist before the window starts: a path in USB.ini without its folder gives
    // an empty standard path, as the next test shows.
    QVERIFY(QDir().mkpath(root + "Firmware"));
    frmMain& window = fixture.start();
    QCOMPARE(window.drive().mp_StandardPfad(), QString("Firmware"));
    // Asked twice on purpose, because a call can change what later calls return: a path once found
    // missing stays empty.
    QCOMPARE(window.drive().mp_StandardPfad(), QString("Firmware"));
    window.cmdOpen_Click();
    // With a valid standard path the button opens that folder and not the root of the stick.
    QCOMPARE(fixture.urls.opened, QList<QUrl>{QUrl::fromLocalFile(root + "Firmware")});
}

void TestStickPanel::standardPathGoneForGood() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString root = addStick(fixture.sysroot, "sdb", 1, kStickMount, "STICK");
    writeAll(root + "USB.ini", "[Open]\r\nDir=\\Firmware\r\n");
    frmMain& window = fixture.start();
    cDrive& drive = window.drive();
    QCOMPARE(window.ui().txtOpenPath->text(), QString("Firmware"));
    // The text field shows what USB.ini says, but the standard path also needs the folder, which
    // does not exist yet. This is the look that gives the path up.
    QCOMPARE(drive.mp_StandardPfad(), QString());

    QVERIFY(QDir().mkpath(root + "Firmware"));
    // The folder is there now, and the answer is still empty: the first failure is remembered for
    // as long as the window lives.
    QCOMPARE(drive.mp_StandardPfad(), QString());

    // Neither another path on the stick nor a new search bring it back.
    writeAll(root + "USB.ini", "[Open]\r\nDir=\\Andere\r\n");
    QVERIFY(QDir().mkpath(root + "Andere"));
    QVERIFY(clickSearch(window));
    // The search did read the new file. Only the standard path stays given up.
    QCOMPARE(window.ui().txtOpenPath->text(), QString("Andere"));
    QCOMPARE(drive.mp_StandardPfad(), QString());
    window.cmdOpen_Click();
    // Without a standard path the root of the stick is opened instead.
    QCOMPARE(fixture.urls.opened, QList<QUrl>{QUrl::fromLocalFile(root)});
}

void TestStickPanel::pathExists_data() {
    QTest::addColumn<QString>("create"); // "" creates nothing
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("probe"); // below the stick root
    QTest::addColumn<bool>("exists");
    // The rows differ in one point each. An entry without write permission or with a leading dot
    // counts as missing, for files and for folders.
    QTest::newRow("ordinary file") << "readme.txt" << false << 0644 << "readme.txt" << true;
    QTest::newRow("ordinary folder") << "Firmware" << true << 0755 << "Firmware" << true;
    QTest::newRow("folder with separator") << "Firmware" << true << 0755 << "Firmware/" << true;
    QTest::newRow("read-only file") << "readme.txt" << false << 0444 << "readme.txt" << false;
    QTest::newRow("read-only folder") << "Firmware" << true << 0555 << "Firmware" << false;
    QTest::newRow("dot-name file") << ".versteckt" << false << 0644 << ".versteckt" << false;
    QTest::newRow("dot-name folder") << ".versteckt" << true << 0755 << ".versteckt" << false;
    QTest::newRow("missing") << "readme.txt" << false << 0644 << "fehlt.txt" << false;
    // Nothing is created and the probe is the root itself. An empty root counts as missing; the
    // next row shows that one file in it is enough to change that.
    QTest::newRow("empty stick root") << "" << false << 0 << "" << false;
    QTest::newRow("stick root with a file") << "readme.txt" << false << 0644 << "" << true;
}

void TestStickPanel::pathExists() {
    QFETCH(QString, create);
    QFETCH(bool, folder);
    QFETCH(int, mode);
    QFETCH(QString, probe);
    QFETCH(bool, exists);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString root = addStick(fixture.sysroot, "sdb", 1, kStickMount, "STICK");
    if (!create.isEmpty()) {
        const QString path = root + create;
        if (folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            writeAll(path, "x");
        }
        // Set by chmod after the entry is made, so that the umask of the machine has no say in the
        // mode.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    }
    frmMain& window = fixture.start();
    // Proves that the stick was found, so an answer of false below comes from the entry and not
    // from a missing stick.
    QCOMPARE(window.drive().p_GetDriveLetters("0"), root);
    QCOMPARE(window.drive().mp_PathExists(root + probe), exists);
}

// On vfat the FAT attributes decide, as on the receiver's own file system.
void TestStickPanel::fatAttributesDecide() {
    ORVANTA_IN_PRIVATE_MOUNTS();
    if (!QFileInfo(QStringLiteral("/usr/sbin/mkfs.fat")).isExecutable()) {
        QSKIP("mkfs.fat (dosfstools) is not installed");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("fat.img");
    const QString mountPoint = dir.filePath("mnt");
    QVERIFY(QDir().mkpath(mountPoint));
    QProcess mkfs;
    // 8192 blocks of 1 KiB make an image of 8 MiB. The FAT type is left to mkfs.fat, as only the
    // attributes matter here.
    mkfs.start(QStringLiteral("/usr/sbin/mkfs.fat"), {"-C", image, "8192"});
    QVERIFY(mkfs.waitForFinished(60000));
    QCOMPARE(mkfs.exitCode(), 0);
    QProcess mounter;
    // The messages of mount go to the error channel. Merged, they can be read with readAll() for
    // the reason of the skip.
    mounter.setProcessChannelMode(QProcess::MergedChannels);
    mounter.start(QStringLiteral("/usr/bin/mount"),
                  {"-t", "vfat", "-o", "loop", image, mountPoint});
    // Mounting needs rights and a loop device that a machine may not offer. That is a reason to
    // skip and not a failure.
    if (!mounter.waitForFinished(60000) || mounter.exitCode() != 0) {
        QSKIP(qPrintable("a FAT image cannot be mounted here: " +
                         QString::fromLocal8Bit(mounter.readAll()).trimmed()));
    }
    // Declared after the temporary folder, so it is destroyed first: the image is unmounted before
    // its folder is removed. This also holds when a check below leaves the test early.
    const mountsandbox::UnmountGuard guard(mountPoint);

    struct Entry {
        const char* name;
        bool folder;
        __u32 attributes; // 0: as the kernel made it
        bool ordinary;
    };
    // A file is ordinary with the archive attribute alone, which vfat gives to a new file, and a
    // folder with the folder attribute alone. Each other row adds one attribute or, for
    // noarchive.txt, takes the archive one away.
    const Entry entries[] = {
        {"plain.txt", false, 0, true},
        {"plain", true, 0, true},
        {"readonly.txt", false, ATTR_RO | ATTR_ARCH, false},
        {"hidden.txt", false, ATTR_HIDDEN | ATTR_ARCH, false},
        {"system.txt", false, ATTR_SYS | ATTR_ARCH, false},
        {"noarchive.txt", false, ATTR_NONE, false},
        {"readonly", true, ATTR_DIR | ATTR_RO, false},
        {"hidden", true, ATTR_DIR | ATTR_HIDDEN, false},
    };
    for (const Entry& entry : entries) {
        const QString path = mountPoint + u'/' + QString::fromLatin1(entry.name);
        if (entry.folder) {
            QVERIFY(QDir().mkdir(path));
        } else {
            writeAll(path, "x");
        }
        // ATTR_NONE is 0 as well, the value that stands for leaving the entry alone. The second
        // condition tells the two apart: noarchive.txt has 0 but is not ordinary, so its
        // attributes are set, while plain.txt with 0 is left as it was made.
        if (entry.attributes != 0 || !entry.ordinary) {
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_CLOEXEC | (entry.folder ? O_DIRECTORY : 0));
            QVERIFY(fd >= 0);
            // A copy, because the call takes a pointer to a changeable value and the entries are
            // const.
            __u32 attributes = entry.attributes;
            // The result is kept and compared only after the close. A failed QCOMPARE returns at
            // once and would leave the file open, and an open file keeps the mount busy.
            const int result = ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes);
            ::close(fd);
            QCOMPARE(result, 0);
        }
    }
    for (const Entry& entry : entries) {
        const std::string path = QFile::encodeName(mountPoint + u'/' + entry.name).toStdString();
        // The name is passed as the message, since all entries share this one line.
        QVERIFY2(isOrdinaryEntry(path) == entry.ordinary, entry.name);
    }
}

void TestStickPanel::capacityTexts_data() {
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("free");
    QTest::addColumn<int>("unit"); // position in cmbSize
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("freeText");
    QTest::addColumn<QString>("usedText");
    QTest::addColumn<int>("percent");
    constexpr double MiB = 1024.0 * 1024.0;
    // 1e9 / 1048576 is 953.674 and 2.5e8 / 1048576 is 238.419. The used part is rounded from its
    // own value, 715.256, and so reads 715,26. Subtracting the two texts shown would give 715,25.
    QTest::newRow("1 GB stick in MB") << 1e9 << 2.5e8 << 0 << "953,67"
                                      << "238,42"
                                      << "715,26" << 75;
    // In GB there are three decimals: 1e9 / 1073741824 is 0.9313. The percentage does not depend
    // on the unit and stays at 75.
    QTest::newRow("1 GB stick in GB") << 1e9 << 2.5e8 << 1 << "0,931"
                                      << "0,233"
                                      << "0,698" << 75;
    // Sizes of a thousand and more get no separator: 2048,00 and not 2.048,00.
    QTest::newRow("no grouping") << 2048 * MiB << 1024 * MiB << 0 << "2048,00"
                                 << "1024,00"
                                 << "1024,00" << 50;
    // 1000 of 1600 is 62.5 percent. A half goes to the even neighbour, here down to 62.
    QTest::newRow("62.5 % to even") << 1600 * MiB << 600 * MiB << 0 << "1600,00"
                                    << "600,00"
                                    << "1000,00" << 62;
    // 1270 of 2000 is 63.5 percent, and the even neighbour is above it: 64. Together with the row
    // before, this rules out both plain rounding up and cutting off.
    QTest::newRow("63.5 %") << 2000 * MiB << 730 * MiB << 0 << "2000,00"
                            << "730,00"
                            << "1270,00" << 64;
    // 4096 bytes are far below one percent and read 0,00, but the bar gets at least 1.
    QTest::newRow("nearly empty") << 1e9 << 1e9 - 4096 << 0 << "953,67"
                                  << "953,67"
                                  << "0,00" << 1;
    // The smallest value of 1 also holds when nothing at all is used.
    QTest::newRow("empty") << 1e9 << 1e9 << 1 << "0,931"
                           << "0,931"
                           << "0,000" << 1;
    QTest::newRow("full") << 1e9 << 0.0 << 0 << "953,67"
                          << "0,00"
                          << "953,67" << 100;
    // Size 0 has to be handled before the division, and the smallest value of 1 does not apply:
    // without a capacity the result is 0.
    QTest::newRow("size 0") << 0.0 << 0.0 << 0 << "0,00"
                            << "0,00"
                            << "0,00" << 0;
    QTest::newRow("size 0 in GB") << 0.0 << 0.0 << 1 << "0,000"
                                  << "0,000"
                                  << "0,000" << 0;
}

void TestStickPanel::capacityTexts() {
    QFETCH(double, size);
    QFETCH(double, free);
    QFETCH(int, unit);
    QFETCH(QString, sizeText);
    QFETCH(QString, freeText);
    QFETCH(QString, usedText);
    QFETCH(int, percent);
    // The functions take sizes in two ways: formatCapacity() wants the value already divided,
    // while usedPercent() gets the bytes.
    const double divisor = unit == 0 ? 1024.0 * 1024.0 : 1024.0 * 1024.0 * 1024.0;
    QCOMPARE(formatCapacity(size / divisor, unit), sizeText);
    QCOMPARE(formatCapacity(free / divisor, unit), freeText);
    QCOMPARE(formatCapacity((size - free) / divisor, unit), usedText);
    // The position in the list is not what usedPercent() expects: 0 becomes 2 and 1 becomes 3.
    QCOMPARE(usedPercent(size, free, unit == 0 ? 2 : 3), percent);
}

// A tmpfs of exactly 8 MiB with 2 MiB written, through the real window.
void TestStickPanel::exactFiguresOnTmpfs() {
    ORVANTA_IN_PRIVATE_MOUNTS();
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString root =
        addStick(fixture.sysroot, "sdb", 1, "/media/anna/RAM STICK", "RAM\\x20STICK");
    // Mounted over the stick's folder before the window starts, so the first measurement already
    // sees it. Declared after the fixture, it is unmounted before the fixture goes away.
    const mountsandbox::Tmpfs tmpfs(root, QStringLiteral("size=8m"));
    if (!tmpfs.isMounted()) {
        QSKIP(qPrintable("cannot mount a tmpfs: " + tmpfs.error()));
    }
    // 2 MiB is a whole number of memory pages, so the tmpfs counts exactly this much as used and 6
    // MiB stay free.
    writeAll(root + "data.bin", QByteArray(2 * 1024 * 1024, 'x'));

    frmMain& window = fixture.start();
    Ui::frmMain& ui = window.ui();
    QCOMPARE(ui.lblLW->text(), root);
    QCOMPARE(ui.txtDT_Cap->text(), QString("RAM STICK"));
    QCOMPARE(ui.lblHDSize->text(), QString("8,00"));
    QCOMPARE(ui.lblHDFree->text(), QString("6,00"));
    QCOMPARE(ui.lblHDUsed->text(), QString("2,00"));
    QCOMPARE(ui.lblSize_0->text(), QString("MB"));
    QVERIFY(!barIsBlank(*ui.Picture1));

    // The texts must change at once, without a wait: 8 / 1024 is 0.0078 and reads 0,008, 6 / 1024
    // reads 0,006 and 2 / 1024 reads 0,002.
    ui.cmbSize->setCurrentIndex(1);
    QCOMPARE(ui.lblHDSize->text(), QString("0,008"));
    QCOMPARE(ui.lblHDFree->text(), QString("0,006"));
    QCOMPARE(ui.lblHDUsed->text(), QString("0,002"));
    for (QLabel* unit : {ui.lblSize_0, ui.lblSize_1, ui.lblSize_2}) {
        QCOMPARE(unit->text(), QString("GB"));
    }

    // A stick measured as empty still shows a sliver; the unit change looks at
    // the stick again.
    QVERIFY(QFile::remove(root + "data.bin"));
    // Deleting the file changes nothing on the panel by itself. The new figure comes with a fresh
    // look at the stick, which ends later in the event loop, so the test waits for it.
    QSignalSpy lookedAgain(&window, &frmMain::stickLookedAgain);
    ui.cmbSize->setCurrentIndex(0);
    QVERIFY(lookedAgain.wait());
    QCOMPARE(ui.lblHDUsed->text(), QString("0,00"));
    QVERIFY(!barIsBlank(*ui.Picture1));
}

void TestStickPanel::renameLabel_data() {
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("labelAfter"); // as the stick reports it
    // The position of the first character too many. The message leaves the rest of the text
    // selected, so that it can be deleted with one key.
    QTest::addColumn<int>("selectedFrom");   // -1: no message
    // 11 characters is the longest label that is accepted. The rows with 12 and 15 lie beyond it
    // and must leave the stick unchanged.
    QTest::newRow("11 characters") << true << "NEUERNAME11"
                                   << "NEUERNAME11" << -1;
    QTest::newRow("short") << true << "AURORA"
                           << "AURORA" << -1;
    QTest::newRow("12 characters") << true << "NEUERNAME123"
                                   << "ORIGINAL" << 11;
    QTest::newRow("15 characters") << true << "NEUERNAME123456"
                                   << "ORIGINAL" << 11;
    // A volume that cannot be relabelled keeps its label, without a message.
    QTest::newRow("refused") << false << "NEUERNAME11"
                             << "ORIGINAL" << -1;
}

void TestStickPanel::renameLabel() {
    QFETCH(bool, image);
    QFETCH(QString, typed);
    QFETCH(QString, labelAfter);
    QFETCH(int, selectedFrom);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    QString root;
    if (image) {
        // Asked only for the rows with an image: the refused row has no real FAT behind it and
        // does not need the tool to succeed.
        if (!QFileInfo(QStringLiteral("/usr/sbin/fatlabel")).isExecutable()) {
            QSKIP("fatlabel (dosfstools) is not installed");
        }
        root = addImageStick(fixture, QStringLiteral("ORIGINAL"));
        // An empty root means that mkfs.fat failed or is missing, and the test then stops here.
        QVERIFY(!root.isEmpty());
    } else {
        root = addStick(fixture.sysroot, "sdb", 1, kStickMount, "ORIGINAL");
    }
    frmMain& window = fixture.start();
    Ui::frmMain& ui = window.ui();
    QCOMPARE(ui.txtDT_Cap->text(), QString("ORIGINAL"));
    QCOMPARE(ui.txtFAT->text(), QString("FAT32"));
    // Keyboard focus needs an active window. Without it the check of focusWidget() further down
    // would not be reliable.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    ui.txtDT_Cap->setFocus();
    // With the old label selected, typing replaces it instead of adding to it.
    ui.txtDT_Cap->selectAll();
    QTest::keyClicks(ui.txtDT_Cap, typed);
    // The field itself takes more than 11 characters. The length is looked at only when the button
    // is clicked.
    QCOMPARE(ui.txtDT_Cap->text(), typed);
    click(ui.Command1);

    // The label is read from the volume and not from the panel, because the field shows the typed
    // text even when nothing was renamed.
    volumes::VolumeService& volumes = window.drive().volumeService();
    QCOMPARE(QString::fromStdString(volumes.volumeInformation(root.toStdString()).label),
             labelAfter);
    // The panel keeps what was typed until the next search.
    QCOMPARE(ui.txtDT_Cap->text(), typed);
    if (selectedFrom < 0) {
        QVERIFY(fixture.messages.calls.isEmpty());
    } else {
        QCOMPARE(fixture.messages.calls.size(), 1);
        const MsgBoxCall& call = fixture.messages.calls.first();
        QCOMPARE(call.prompt, QString("maximale Länge der Datenträgerbezeichnung ist 11 Zeichen"));
        QCOMPARE(call.style, int(vbInformation));
        QCOMPARE(call.title, window.windowTitle());
        QCOMPARE(ui.txtDT_Cap->selectionStart(), selectedFrom);
        // For NEUERNAME123 this is the single character 3, for NEUERNAME123456 it is 3456.
        QCOMPARE(ui.txtDT_Cap->selectedText(), typed.mid(selectedFrom));
        QCOMPARE(window.focusWidget(), ui.txtDT_Cap);
    }
    // The search reads the label from the stick again. After a refused or overlong name the field
    // therefore goes back to ORIGINAL.
    QVERIFY(clickSearch(window));
    QCOMPARE(ui.txtDT_Cap->text(), labelAfter);
}

void TestStickPanel::savePathWritesUsbIni_data() {
    QTest::addColumn<QByteArray>("before"); // "" for no USB.ini
    QTest::addColumn<QString>("keys");      // typed after selecting all; "<" is Backspace
    QTest::addColumn<QList<QByteArray>>("after");
    using Lines = QList<QByteArray>;
    // The path is stored as typed, without adding a backslash in front.
    QTest::newRow("new file") << QByteArray() << "Neu" << Lines{"[Open]", "Dir=Neu"};
    // Only the entry is replaced: the section appears once and the old Dir line is gone.
    QTest::newRow("replaces Dir") << QByteArray("[Open]\r\nDir=\\Alt\r\n") << "\\Neu"
                                  << Lines{"[Open]", "Dir=\\Neu"};
    QTest::newRow("keeps other sections")
        << QByteArray("[Info]\r\nModell=Aurora\r\n[Open]\r\nDir=\\Alt\r\n") << "Neu"
        << Lines{"[Info]", "Modell=Aurora", "[Open]", "Dir=Neu"};
    // An empty path is written as one blank, so the entry stays in the file with a value.
    QTest::newRow("empty text as a blank")
        << QByteArray("[Open]\r\nDir=\\Alt\r\n") << "<" << Lines{"[Open]", "Dir= "};
    // The text is stored in one byte per character, Ü as 0xDC. The literal is split so that the b
    // after it is not read as part of the number.
    QTest::newRow("Windows-1252") << QByteArray() << "Übersicht"
                                  << Lines{"[Open]", "Dir=\xdc"
                                                     "bersicht"};
}

void TestStickPanel::savePathWritesUsbIni() {
    QFETCH(QByteArray, before);
    QFETCH(QString, keys);
    QFETCH(QList<QByteArray>, after);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString root = addStick(fixture.sysroot, "sdb", 1, kStickMount, "STICK");
    // An empty root counts as missing, and in the rows without a USB.ini nothing else would lie on
    // the stick.
    writeAll(root + "readme.txt", "x");
    if (!before.isEmpty()) {
        writeAll(root + "USB.ini", before);
    }
    frmMain& window = fixture.start();
    Ui::frmMain& ui = window.ui();
    QVERIFY(!ui.cmdSaveOnStick->isEnabled());

    // Ctrl+A changes no text, yet it already enables the button and sets PathChanged(): a key
    // press in the field counts as an edit.
    QTest::keyClick(ui.txtOpenPath, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(ui.cmdSaveOnStick->isEnabled());
    QVERIFY(window.PathChanged());
    // Backspace has no character to type, so the row uses a sign that stands for it. With
    // everything selected it empties the field.
    if (keys == u"<") {
        QTest::keyClick(ui.txtOpenPath, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(ui.txtOpenPath, keys);
    }
    QCOMPARE(ui.txtOpenPath->text(), keys == u"<" ? QString() : keys);
    // The button sits in a hidden frame, as designed.
    ui.cmdSaveOnStick->click();
    // Saving takes back both marks of an edit, so the next key press can set them again.
    QVERIFY(!ui.cmdSaveOnStick->isEnabled());
    QVERIFY(!window.PathChanged());
    // Read through fileLines(), so the check covers the lines and their order but not the line
    // ends or blank lines.
    QCOMPARE(fileLines(root + "USB.ini"), after);
}

// With no stick known the path has nowhere to go: nothing is written, also not
// into the current folder.
void TestStickPanel::savePathWithoutStickWritesNothing() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    // A fresh, empty folder becomes the current one. With an empty root the file name would be
    // relative, and a wrong save would show up here.
    QTemporaryDir current;
    QVERIFY(current.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current.path()));
    frmMain& window = fixture.start();
    QTest::keyClicks(window.ui().txtOpenPath, "Firmware");
    window.ui().cmdSaveOnStick->click();
    // Called directly as well, so that the result does not depend on whether the button was
    // enabled for the click.
    window.SavePath();
    // Goes back before the checks, because a failed check leaves the test at once. The process
    // would then stay in a folder that is about to be removed.
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(QDir(current.path()).isEmpty());
    // The other two places where a path without a stick could end: the top of the system root and
    // the program folder.
    QVERIFY(!QFile::exists(fixture.sysroot.at("/USB.ini")));
    QVERIFY(!QFile::exists(fixture.programFile("USB.ini")));
}

QTEST_MAIN(TestStickPanel)
#include "test_stickpanel.moc"
