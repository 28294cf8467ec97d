// The options file Settings.ini as the real main window reads it at start-up
// and rewrites it at close, and the size unit list.

#include "app/statuspanel.h"
#include "stick/cDrive.h"
#include "support/mainwindowfixture.h"
#include "ui_frmMain.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

using Lines = QList<QByteArray>;

// The device number 8:17 ties the partition, its mount and its udev data together, so it has to be
// the same in all three calls. The returned root ends in a slash, the form in which lblLW and
// p_GetDriveLetters() are compared with it.
QString addStick(SysrootFixture& root) {
    root.addDisk(QStringLiteral("sdb"), QStringLiteral("8:16"), true, 2048 * 64);
    root.addPartition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"),
                      2048 * 63);
    root.addMount(QStringLiteral("8:17"), QStringLiteral("/media/anna/STICK"),
                  QStringLiteral("vfat"), QStringLiteral("/dev/sdb1"));
    root.addUdevData(QStringLiteral("8:17"),
                     {QStringLiteral("ID_FS_TYPE=vfat"), QStringLiteral("ID_FS_VERSION=FAT32"),
                      QStringLiteral("ID_FS_LABEL_ENC=STICK")});
    return root.at(QStringLiteral("/media/anna/STICK/"));
}

// Gives the lines without their line ends and without blank ones, so the comparison does not
// depend on CRLF or LF. A file that cannot be opened gives an empty list, which matches no
// expected row because each of them has at least the section line.
Lines fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    Lines lines = file.readAll().split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    // Has to follow the loop: a blank line ending in CRLF is "\r" after the split and becomes
    // empty only once the CR is chopped.
    lines.removeAll(QByteArray());
    return lines;
}

// "953,67" for MB, "0,931" for GB.
bool hasDecimals(const QString& text, int digits) {
    // Anchored at both ends, so the number of decimals must match exactly: with digits = 2,
    // "953,67" passes, while "0,931" and "1.234,56" do not.
    return QRegularExpression(QStringLiteral("^\\d+,\\d{%1}$").arg(digits)).match(text).hasMatch();
}

// Position 0 means MB with two decimals, anything else GB with three. A failed check returns from
// this helper only; the test is marked as failed, but its caller runs on.
void checkUnit(frmMain& window, int position) {
    Ui::frmMain& ui = window.ui();
    const QString unit = position == 0 ? QStringLiteral("MB") : QStringLiteral("GB");
    QCOMPARE(ui.cmbSize->currentIndex(), position);
    for (QLabel* label : {ui.lblSize_0, ui.lblSize_1, ui.lblSize_2}) {
        QCOMPARE(label->text(), unit);
    }
    for (QLabel* size : {ui.lblHDSize, ui.lblHDFree, ui.lblHDUsed}) {
        QVERIFY2(hasDecimals(size->text(), position == 0 ? 2 : 3), qPrintable(size->text()));
    }
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void settingsAppliedAndRewritten_data();
    void settingsAppliedAndRewritten();
    void unitChangeWithoutStickSearches();
};

void TestOptions::initTestCase() {
    // hasDecimals() looks for a decimal comma, so the locale is fixed here, before the first
    // window exists, instead of being taken from the machine.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Each row gives the file as found at start-up, the unit and detection state expected from it, and
// the lines expected after closing.
void TestOptions::settingsAppliedAndRewritten_data() {
    QTest::addColumn<QByteArray>("settings"); // null: no file
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("autoDetect");
    QTest::addColumn<Lines>("saved");
    // Both keys are written even if the file had neither, and chkAuto comes first whatever the
    // order was before.
    const Lines defaults{"[USB Tool]", "chkAuto=0", "cmbSize=0"};
    // A null array, not merely an empty one, tells the test to create no file.
    QTest::newRow("no file") << QByteArray() << 0 << false << defaults;
    QTest::newRow("GB") << QByteArray("[USB Tool]\r\ncmbSize=1\r\n") << 1 << false
                        << Lines{"[USB Tool]", "chkAuto=0", "cmbSize=1"};
    QTest::newRow("automatic detection") << QByteArray("[USB Tool]\r\nchkAuto=1\r\n") << 0 << true
                                         << Lines{"[USB Tool]", "chkAuto=1", "cmbSize=0"};
    // 2 is Qt::PartiallyChecked. It counts as switched on, yet is saved as 2 again and not
    // flattened to 1.
    QTest::newRow("greyed") << QByteArray("[USB Tool]\r\nchkAuto=2\r\n") << 0 << true
                            << Lines{"[USB Tool]", "chkAuto=2", "cmbSize=0"};
    QTest::newRow("both") << QByteArray("[USB Tool]\r\nchkAuto=1\r\ncmbSize=1\r\n") << 1 << true
                          << Lines{"[USB Tool]", "chkAuto=1", "cmbSize=1"};
    QTest::newRow("further sections and keys are lost")
        << QByteArray("[Andere]\r\nx=1\r\n[USB Tool]\r\nFarbe=rot\r\ncmbSize=1\r\n; Notiz\r\n") << 1
        << false << Lines{"[USB Tool]", "chkAuto=0", "cmbSize=1"};
    QTest::newRow("capital first letter skipped")
        << QByteArray("[USB Tool]\r\nCmbSize=1\r\nChkAuto=1\r\n") << 0 << false << defaults;
    QTest::newRow("other section not read")
        << QByteArray("[Optionen]\r\ncmbSize=1\r\nchkAuto=1\r\n") << 0 << false << defaults;
    QTest::newRow("LF line ends") << QByteArray("[USB Tool]\nchkAuto=1\ncmbSize=1\n") << 1 << true
                                  << Lines{"[USB Tool]", "chkAuto=1", "cmbSize=1"};
    QTest::newRow("not a number") << QByteArray("[USB Tool]\r\ncmbSize=abc\r\nchkAuto=ja\r\n") << 0
                                  << false << defaults;
    QTest::newRow("beyond the list")
        << QByteArray("[USB Tool]\r\ncmbSize=7\r\n") << 0 << false << defaults;
    QTest::newRow("negative") << QByteArray("[USB Tool]\r\ncmbSize=-1\r\n") << 0 << false
                              << defaults;
    // 65537 is 65536 + 1, so a value cut to 16 bits would become 1 and select GB. The expected
    // unit 0 shows that it is rejected as a whole.
    QTest::newRow("beyond 16 bits")
        << QByteArray("[USB Tool]\r\ncmbSize=65537\r\n") << 0 << false << defaults;
    QTest::newRow("empty value") << QByteArray("[USB Tool]\r\ncmbSize=\r\nchkAuto=\r\n") << 0
                                 << false << defaults;
    QTest::newRow("no such control")
        << QByteArray("[USB Tool]\r\ncmbFarbe=1\r\nchkPiep=1\r\n") << 0 << false << defaults;
}

void TestOptions::settingsAppliedAndRewritten() {
    QFETCH(QByteArray, settings);
    QFETCH(int, unit);
    QFETCH(bool, autoDetect);
    QFETCH(Lines, saved);
    MainWindowFixture fixture;
    // Ten minutes, far longer than the test runs, so nothing that waits for this delay can
    // interfere.
    fixture.config.startupDelayMs = 600000;
    // The stick must be there before the start, because checkUnit() needs size labels that hold
    // numbers.
    addStick(fixture.sysroot);
    const QString path = fixture.programFile(QStringLiteral("Settings.ini"));
    if (!settings.isNull()) {
        // The file object ends with this block, which flushes and closes it before the window
        // reads the settings.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    frmMain& window = fixture.start();
    QCOMPARE(window.settingsPath(), path);
    checkUnit(window, unit);
    QCOMPARE(window.AutoDetect(), autoDetect);
    QCOMPARE(window.ui().chkAuto->checkState() != Qt::Unchecked, autoDetect);
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));

    // The file is rewritten on closing, so its lines can be compared only after this.
    QVERIFY(window.close());
    QCOMPARE(fileLines(path), saved);
    QVERIFY(fixture.messages.calls.isEmpty());
}

// Choosing a unit while no stick is known searches for one, off the window's thread.
void TestOptions::unitChangeWithoutStickSearches() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    frmMain& window = fixture.start();
    QCOMPARE(window.statusPanel1().text(), QString("No Stick"));
    QCOMPARE(window.ui().lblHDSize->text(), QString());

    // Added only after the start, so the window still knows of no stick when the unit changes.
    const QString root = addStick(fixture.sysroot);
    // The spy has to exist before the index changes, or the end of the search could be missed.
    QSignalSpy shown(&window, &frmMain::stickSearchFinished);
    window.ui().cmbSize->setCurrentIndex(1);
    // The search is still open when setCurrentIndex() returns; the wait below runs the event loop
    // until its result is shown.
    QVERIFY(window.isSearching());
    QVERIFY(shown.wait());
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
    QCOMPARE(window.ui().lblLW->text(), root);
    checkUnit(window, 1);

    // With the stick known, switching back only measures it again.
    window.ui().cmbSize->setCurrentIndex(0);
    // Checked without waiting: the new figures are in the labels as soon as setCurrentIndex()
    // returns.
    checkUnit(window, 0);
    QCOMPARE(window.drive().p_GetDriveLetters("0"), root);
}

QTEST_MAIN(TestOptions)
#include "test_options.moc"
