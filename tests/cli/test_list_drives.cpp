// "orvanta-usb-tool --list-drives" on fixture system roots, compared with
// what the real main window shows for the same fixture.

#include "app/statuspanel.h"
#include "stick/frmAuswahl.h"
#include "support/mainwindowfixture.h"
#include "support/mountsandbox.h"
#include "support/toolrun.h"
#include "ui_frmMain.h"

#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Runs the drive listing on a made-up system root, parses its German text into fields and checks
// them against the labels of a real main window in this process. listDrives fills a Listing, and
// compareWithPanel holds it against the window, so both sides have to use the same system root,
// unit and number format. The fixture's drives and mounts must be in place before either side is
// started. Further tests cover the exit code without a removable drive, the order of two sticks,
// and names that contain control characters.
struct Listing {
    int exitCode = -1;
    QStringList roots;                        // removable drives, in order
    QMap<QString, QMap<QString, QString>> of; // root -> field -> value
    QString stick;                            // the "USB-Stick:" line's value
    QStringList fixed;
    QString output;
};

Listing listDrives(const QString& sysroot, const QString& unit) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.remove(QStringLiteral("ORVANTA_SYSROOT"));
    program.setProcessEnvironment(env);
    program.start(toolProgram(), {"--list-drives", "--sysroot", sysroot, "--unit", unit});
    Listing listing;
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit) {
        return listing;
    }
    listing.exitCode = program.exitCode();
    listing.output = QString::fromUtf8(program.readAllStandardOutput());
    enum { None, Removable, Fixed } part = None;
    for (const QString& line : listing.output.split(u'\n')) {
        if (line == u"Wechseldatenträger:") {
            part = Removable;
        } else if (line.startsWith(u"Feste Laufwerke")) {
            part = Fixed;
        } else if (line.startsWith(u"USB-Stick: ")) {
            listing.stick = line.mid(11);
        } else if (line.startsWith(u"    ") && part == Removable && !listing.roots.isEmpty()) {
            const QString field = line.trimmed();
            const qsizetype colon = field.indexOf(u": ");
            listing.of[listing.roots.last()][field.left(colon)] =
                colon < 0 ? QString() : field.mid(colon + 2);
        } else if (line.startsWith(u"  ") && line != u"  (keine)") {
            (part == Fixed ? listing.fixed : listing.roots) << line.trimmed();
        }
    }
    return listing;
}

// The window's own texts in the listing's form.
void compareWithPanel(frmMain& window, const Listing& listing, bool withSpace) {
    // The window decides which drive is compared: the one whose root it shows must be in the
    // listing. Used and free space are left out unless withSpace is set. A failed check leaves
    // only this helper, so the calling test runs on but is still reported as failed.
    Ui::frmMain& ui = window.ui();
    const QString root = ui.lblLW->text();
    QVERIFY2(listing.roots.contains(root), qPrintable(listing.output));
    // On a const QMap, operator[] returns a copy and adds nothing. The reference keeps that copy
    // alive to the end of the function.
    const QMap<QString, QString>& fields = listing.of[root];
    const QString unit = u' ' + ui.lblSize_0->text();
    QCOMPARE(fields.value("Bezeichnung"), ui.txtDT_Cap->text());
    QCOMPARE(fields.value("Dateisystem"), ui.txtFAT->text());
    QCOMPARE(fields.value("Speicherplatz"), ui.lblHDSize->text() + unit);
    if (withSpace) {
        QCOMPARE(fields.value("Belegt"), ui.lblHDUsed->text() + unit);
        QCOMPARE(fields.value("Frei"), ui.lblHDFree->text() + unit);
    }
}

// EmptyTable needs no branch in the test, because the fixture is then used just as it was created.
enum class NoStick { EmptyTable, FixedDiskOnly, ReaderWithoutMedium };

} // namespace

class TestListDrives : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneStickAgreesWithPanel_data();
    void oneStickAgreesWithPanel();
    void exactFiguresAgreeOnTmpfs();
    void noRemovableDriveExits5_data();
    void noRemovableDriveExits5();
    void twoSticksNameTheFirst();
    void outsideTextsStayOnTheirLines();
};

void TestListDrives::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(QFileInfo(toolProgram()).isExecutable());
}

void TestListDrives::oneStickAgreesWithPanel_data() {
    QTest::addColumn<QString>("unit");
    QTest::newRow("MB") << "MB";
    QTest::newRow("GB") << "GB";
}

// Free space of a real folder changes under the test's feet; the sizes are
// compared exactly on a tmpfs below.
void TestListDrives::oneStickAgreesWithPanel() {
    QFETCH(QString, unit);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    // The label is handed over with the four characters \x20 in place of the blank, the way udev
    // writes one in a label link. Both sides must show it as a real blank again, which the check
    // on "ORV STICK" below proves.
    const QString root =
        addStick(fixture.sysroot, "sdb", 1, "/media/anna/ORV STICK", "ORV\\x20STICK");
    frmMain& window = fixture.start();
    // Index 0 is MB and index 1 is GB. It has to match the unit passed to listDrives, since the
    // comparison includes the unit's text.
    window.ui().cmbSize->setCurrentIndex(unit == u"MB" ? 0 : 1);

    const Listing listing = listDrives(fixture.sysroot.path(), unit);
    QCOMPARE(listing.exitCode, 0);
    QCOMPARE(listing.roots, QStringList{root});
    QCOMPARE(listing.stick, root);
    QCOMPARE(window.ui().lblLW->text(), root);
    QCOMPARE(listing.of[root].value("Bezeichnung"), QString("ORV STICK"));
    QCOMPARE(listing.of[root].value("Dateisystem"), QString("FAT32"));
    compareWithPanel(window, listing, false);
}

void TestListDrives::exactFiguresAgreeOnTmpfs() {
    ORVANTA_IN_PRIVATE_MOUNTS();
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString root = addStick(fixture.sysroot, "sdb", 1, "/media/anna/STICK", "STICK");
    const mountsandbox::Tmpfs tmpfs(root, QStringLiteral("size=16m"));
    if (!tmpfs.isMounted()) {
        QSKIP(qPrintable("cannot mount a tmpfs: " + tmpfs.error()));
    }
    QFile data(root + "data.bin");
    QVERIFY(data.open(QIODevice::WriteOnly));
    QCOMPARE(data.write(QByteArray(4 * 1024 * 1024, 'x')), 4 * 1024 * 1024);
    data.close();

    frmMain& window = fixture.start();
    const Listing mb = listDrives(fixture.sysroot.path(), "MB");
    QCOMPARE(mb.exitCode, 0);
    QCOMPARE(mb.of[root].value("Speicherplatz"), QString("16,00 MB"));
    QCOMPARE(mb.of[root].value("Belegt"), QString("4,00 MB"));
    QCOMPARE(mb.of[root].value("Frei"), QString("12,00 MB"));
    QCOMPARE(mb.of[root].value("Belegt in Prozent"), QString("25 %"));
    compareWithPanel(window, mb, true);

    window.ui().cmbSize->setCurrentIndex(1);
    const Listing gb = listDrives(fixture.sysroot.path(), "GB");
    QCOMPARE(gb.of[root].value("Speicherplatz"), QString("0,016 GB"));
    QCOMPARE(gb.of[root].value("Belegt"), QString("0,004 GB"));
    QCOMPARE(gb.of[root].value("Frei"), QString("0,012 GB"));
    compareWithPanel(window, gb, true);
}

void TestListDrives::noRemovableDriveExits5_data() {
    QTest::addColumn<NoStick>("setup");
    QTest::newRow("nothing mounted") << NoStick::EmptyTable;
    QTest::newRow("fixed disk only") << NoStick::FixedDiskOnly;
    QTest::newRow("card reader without medium") << NoStick::ReaderWithoutMedium;
}

void TestListDrives::noRemovableDriveExits5() {
    QFETCH(NoStick, setup);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    SysrootFixture& sysroot = fixture.sysroot;
    if (setup == NoStick::FixedDiskOnly) {
        sysroot.addDisk("sda", "8:0", false, 2048 * 1024);
        sysroot.addPartition("sda", "sda1", "8:1", 2048 * 1000);
        // Mounted below /media like a stick, so the mount point alone must not make the disk count
        // as removable.
        sysroot.addMount("8:1", "/media/anna/DATA", "ext4", "/dev/sda1");
    } else if (setup == NoStick::ReaderWithoutMedium) {
        // Takes away the folder that addStick returned, so the drive is still set up but its root
        // cannot be opened.
        QVERIFY(QDir(addStick(sysroot, "sdb", 1, "/media/anna/CARD", "CARD")).removeRecursively());
    }
    const Listing listing = listDrives(sysroot.path(), "MB");
    QCOMPARE(listing.exitCode, 5);
    QVERIFY2(listing.roots.isEmpty(), qPrintable(listing.output));
    QCOMPARE(listing.stick, QString("keiner gefunden"));
    if (setup == NoStick::FixedDiskOnly) {
        QCOMPARE(listing.fixed.size(), 1);
        QVERIFY(listing.fixed.first().startsWith(sysroot.at("/dev/sda1")));
    }
    frmMain& window = fixture.start();
    QCOMPARE(window.statusPanel1().text(), QString("No Stick"));
}

void TestListDrives::twoSticksNameTheFirst() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString first = addStick(fixture.sysroot, "sdb", 1, "/media/anna/ERSTER", "ERSTER");
    const QString second = addStick(fixture.sysroot, "sdc", 2, "/media/anna/ZWEITER", "ZWEITER");
    const Listing listing = listDrives(fixture.sysroot.path(), "MB");
    QCOMPARE(listing.exitCode, 0);
    QCOMPARE(listing.roots, (QStringList{first, second}));
    // Two sticks are still a success with exit code 0, but the line asks for a choice instead of
    // naming one drive as the stick. The window likewise shows the first drive and offers both in
    // its chooser.
    QCOMPARE(listing.stick,
             QString("mehrere Laufwerke, Auswahl nötig (zuerst angezeigt: %1)").arg(first));

    frmMain& window = fixture.start();
    QCOMPARE(window.ui().lblLW->text(), first);
    frmAuswahl* chooser = window.findChild<frmAuswahl*>();
    QVERIFY(chooser != nullptr);
    QTreeWidget* list = chooser->findChild<QTreeWidget*>("ListView1");
    QCOMPARE(list->topLevelItemCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const QString root = list->topLevelItem(row)->text(0);
        QCOMPARE(root, listing.roots[row]);
        QCOMPARE(list->topLevelItem(row)->text(1), listing.of[root].value("Bezeichnung"));
    }
}

void TestListDrives::outsideTextsStayOnTheirLines() {
    // A label, a mount point and a disk model may hold any byte; none may
    // move the cursor or fake a line of the listing or of --update's list
    // of sticks.
    SysrootFixture sysroot;
    addStick(sysroot, "sdb", 1, "/media/anna/A\nUSB-Stick: FAKE", "ROT\\x1b[31m\\x0aFrei: 0");
    addStick(sysroot, "sdc", 2, "/media/anna/B\x1b[2J", "B");
    sysroot.addDisk("sda", "8:0", false, 2048 * 1024, "Disk\x1b]0;title\x07");
    sysroot.addPartition("sda", "sda1", "8:1", 2048 * 1000);
    const auto onlyLines = [](const QString& text) {
        return std::all_of(text.begin(), text.end(),
                           [](QChar ch) { return ch == u'\n' || (ch >= u' ' && ch != u'\x7f'); });
    };
    const Listing listing = listDrives(sysroot.path(), "MB");
    QCOMPARE(listing.exitCode, 0);
    QVERIFY2(onlyLines(listing.output), qPrintable(listing.output));
    QVERIFY2(!listing.output.contains("\nUSB-Stick: FAKE"), qPrintable(listing.output));
    QCOMPARE(listing.roots.size(), 2);
    QVERIFY2(listing.roots[0].endsWith("/media/anna/A\\x0aUSB-Stick: FAKE/"),
             qPrintable(listing.roots[0]));
    QVERIFY2(listing.roots[1].endsWith("/media/anna/B\\x1b[2J/"), qPrintable(listing.roots[1]));
    QCOMPARE(listing.of[listing.roots[0]].value("Bezeichnung"),
             QString("ROT\\x1b[31m\\x0aFrei: 0"));
    QCOMPARE(listing.fixed.size(), 1);
    QVERIFY2(listing.fixed.first().endsWith("Disk\\x1b]0;title\\x07"),
             qPrintable(listing.fixed.first()));

    QProcess update;
    update.start(toolProgram(),
                 {"--update", "--model", "Orvanta Aurora HD", "--settings", "Deutschland",
                  "--sysroot", sysroot.path(), "--server", "http://127.0.0.1:9/orvanta/"});
    QVERIFY(update.waitForFinished(60000));
    QCOMPARE(update.exitCode(), 5);
    const QString err = QString::fromUtf8(update.readAllStandardError());
    QVERIFY2(onlyLines(err) && err.contains("/media/anna/B\\x1b[2J/\n"), qPrintable(err));
    QVERIFY2(!err.contains("\nUSB-Stick: FAKE"), qPrintable(err));
}

// The tests build real widgets, so they need the QApplication that this macro creates.
QTEST_MAIN(TestListDrives)
#include "test_list_drives.moc"
