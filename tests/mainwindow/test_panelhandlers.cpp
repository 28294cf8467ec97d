// The stick panel's handlers on the real main window: the standard path and
// USB.ini, the save question on closing, opening folders, renaming.

#include "stick/cDrive.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "ui_frmMain.h"

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

// A path inside the fixture's sysroot; stickRoot() turns it into the real path on disk.
const QString kMountPoint = QStringLiteral("/media/anna/ORVSTICK");

// Ends in a slash, so file names can be appended directly.
QString stickRoot(const MainWindowFixture& fixture) {
    return fixture.sysroot.at(kMountPoint) + u'/';
}

// Call it before fixture.start(), as the tests expect the stick to be known right after the start.
// The source can be replaced so that the rename test can put a real FAT image behind the mount.
void addStick(MainWindowFixture& fixture, const QString& source = QStringLiteral("/dev/sdb1")) {
    fixture.sysroot.addDisk("sdb", "8:16", true, 2048 * 64);
    fixture.sysroot.addPartition("sdb", "sdb1", "8:17", 2048 * 63);
    fixture.sysroot.addMount("8:17", kMountPoint, "vfat", source);
}

// Every file named USB.ini below a folder.
QStringList usbIniFilesBelow(const QString& folder) {
    QStringList found;
    // Hidden files and all levels of subfolders are included, so a stray USB.ini is found wherever
    // it lies below the folder.
    QDirIterator it(folder, {"USB.ini"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

// Typed key by key, also the Latin-1 letters keyClicks() cannot map to keys.
void typeInto(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            // Qt's key codes for Latin-1 letters equal the code point of the capital: "ä" (U+00E4)
            // is sent as key 0xC4, while "ß" has no single capital and stays 0xDF. The text
            // argument carries the letter as typed, and that is what the field inserts.
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
        }
    }
}

// Compared character by character with the recorded prompt, including the CRLF.
const QString kSaveQuestion =
    QStringLiteral("Sie haben Informationen abgeändert.\r\nWollen Sie speichern?");

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name. Every row gets its own
// MainWindowFixture, so no stick, USB.ini or recorded message carries over to the next.
class TestPanelHandlers : public QObject {
    Q_OBJECT
private slots:
    void typedPathIsSavedOnStick_data();
    void typedPathIsSavedOnStick();
    void closeAfterTypingAsks_data();
    void closeAfterTypingAsks();
    void closeWithoutTypingAsksNothing_data();
    void closeWithoutTypingAsksNothing();
    void savePathWithoutStickWritesNothing_data();
    void savePathWithoutStickWritesNothing();
    void cmdOpenOpensExistingFolder_data();
    void cmdOpenOpensExistingFolder();
    void popupOpensStickRoot_data();
    void popupOpensStickRoot();
    void renameKeepsToElevenCharacters_data();
    void renameKeepsToElevenCharacters();
};

void TestPanelHandlers::typedPathIsSavedOnStick_data() {
    QTest::addColumn<QByteArray>("usbIniBefore");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("usbIniAfter");
    QTest::newRow("new file") << QByteArray() << "Filme" << QByteArray("[Open]\r\nDir=Filme\r\n");
    // Windows-1252 on the stick, not UTF-8.
    QTest::newRow("umlauts") << QByteArray() << QString("Bäder/Öl-ß")
                             << QByteArray("[Open]\r\nDir=B\xe4"
                                           "der/\xd6l-\xdf\r\n");
    QTest::newRow("blanks as typed")
        << QByteArray() << " Neue Filme " << QByteArray("[Open]\r\nDir= Neue Filme \r\n");
    // Other sections stay as they were.
    QTest::newRow("appended to the stored path")
        << QByteArray("[Open]\r\nDir=Filme\r\n[Info]\r\nName=Anna\r\n") << "/Neu"
        << QByteArray("[Open]\r\nDir=Filme/Neu\r\n[Info]\r\nName=Anna\r\n");
}

void TestPanelHandlers::typedPathIsSavedOnStick() {
    QFETCH(QByteArray, usbIniBefore);
    QFETCH(QString, typed);
    QFETCH(QByteArray, usbIniAfter);
    MainWindowFixture fixture;
    addStick(fixture);
    const QString usbIni = stickRoot(fixture) + "USB.ini";
    // An empty array means no file at all, so those rows also show that saving creates USB.ini.
    if (!usbIniBefore.isEmpty()) {
        writeAll(usbIni, usbIniBefore);
    }
    frmMain& window = fixture.start();
    QPushButton& save = *window.ui().cmdSaveOnStick;
    // Holds even when start-up has filled the field from USB.ini: only typing enables the button
    // and sets PathChanged().
    QVERIFY(!save.isEnabled());
    QVERIFY(!window.PathChanged());

    // The keys go to wherever the cursor stands after start-up. With "Filme" stored, typing "/Neu"
    // must give "Filme/Neu", so the cursor has to be at the end of the text.
    typeInto(window.ui().txtOpenPath, typed);
    QVERIFY(save.isEnabled());
    QVERIFY(window.PathChanged());

    save.click();
    // Compared as raw bytes, so encoding, CRLF and sections that were not touched all count.
    QCOMPARE(readAll(usbIni), usbIniAfter);
    QVERIFY(!save.isEnabled());
    QVERIFY(!window.PathChanged());
}

void TestPanelHandlers::closeAfterTypingAsks_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("usbIni");
    QTest::newRow("yes") << "Musik" << int(vbYes) << QByteArray("[Open]\r\nDir=Musik\r\n");
    // The empty expectation stands for no USB.ini at all, which the test checks separately.
    QTest::newRow("no") << "Musik" << int(vbNo) << QByteArray();
    // A key that leaves the text as it was counts too; an empty path is one blank.
    QTest::newRow("backspace on empty path, yes")
        << "\b" << int(vbYes) << QByteArray("[Open]\r\nDir= \r\n");
}

void TestPanelHandlers::closeAfterTypingAsks() {
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QByteArray, usbIni);
    MainWindowFixture fixture;
    addStick(fixture);
    // The answer has to be in place before close(), which asks while it runs.
    fixture.messages.answerWith([answer](const MsgBoxCall&) { return answer; });
    frmMain& window = fixture.start();
    // "\b" in the row is a marker for the Backspace key, which is sent by its key code rather than
    // as text.
    if (typed == u"\b") {
        QTest::keyClick(window.ui().txtOpenPath, Qt::Key_Backspace);
    } else {
        typeInto(window.ui().txtOpenPath, typed);
    }
    QVERIFY(window.PathChanged());

    // Accepted after either answer: "no" drops the typed path but does not keep the window open.
    QVERIFY(window.close());

    QCOMPARE(fixture.messages.calls.size(), 1);
    const MsgBoxCall& call = fixture.messages.calls.first();
    QCOMPARE(call.prompt, kSaveQuestion);
    QCOMPARE(call.style, int(vbInformation) | int(vbYesNo));
    QCOMPARE(call.title, window.windowTitle());
    // In the "no" row an empty result fits a missing file as well as an empty one, so the next
    // line checks that the file really does not exist.
    QCOMPARE(readAll(stickRoot(fixture) + "USB.ini"), usbIni);
    QCOMPARE(QFile::exists(stickRoot(fixture) + "USB.ini"), !usbIni.isEmpty());
    // The options are saved on closing whatever was answered about the path.
    QVERIFY(QFile::exists(fixture.programFile("Settings.ini")));
}

void TestPanelHandlers::closeWithoutTypingAsksNothing_data() {
    QTest::addColumn<QByteArray>("usbIni");
    QTest::newRow("no USB.ini") << QByteArray();
    // Filling the path from the stick is no change by the user.
    QTest::newRow("path from USB.ini") << QByteArray("[Open]\r\nDir=Filme\r\n");
}

void TestPanelHandlers::closeWithoutTypingAsksNothing() {
    QFETCH(QByteArray, usbIni);
    MainWindowFixture fixture;
    addStick(fixture);
    const QString usbIniPath = stickRoot(fixture) + "USB.ini";
    // Without content no file is written, so the first row starts with a stick that has no
    // USB.ini.
    if (!usbIni.isEmpty()) {
        writeAll(usbIniPath, usbIni);
    }
    frmMain& window = fixture.start();
    QVERIFY(!window.PathChanged());
    QVERIFY(!window.ui().cmdSaveOnStick->isEnabled());

    QVERIFY(window.close());

    QVERIFY(fixture.messages.calls.isEmpty());
    // Closing must leave the file byte for byte as it was, or absent if there was none.
    QCOMPARE(readAll(usbIniPath), usbIni);
    QVERIFY(QFile::exists(fixture.programFile("Settings.ini")));
}

void TestPanelHandlers::savePathWithoutStickWritesNothing_data() {
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("speichern") << false;
    QTest::newRow("closing, yes") << true;
}

void TestPanelHandlers::savePathWithoutStickWritesNothing() {
    QFETCH(bool, byClosing);
    // The machine running the test may already have a USB.ini in these two places, so their state
    // is noted first and only a change counts as a failure.
    const bool rootHadOne = QFile::exists("/USB.ini");
    const QStringList currentHad = usbIniFilesBelow(QDir::currentPath());
    MainWindowFixture fixture;
    frmMain& window = fixture.start();
    // With no stick the root is an empty string. Put in front of "USB.ini" it would give a path in
    // the current folder, and with a slash between them one in the file system root, which is why
    // both places are checked below.
    QCOMPARE(window.drive().p_GetDriveLetters("0"), QString());

    typeInto(window.ui().txtOpenPath, "Filme");
    if (byClosing) {
        QVERIFY(window.close());
        // The question still comes once, although there is no stick to save to.
        QCOMPARE(fixture.messages.calls.size(), 1);
    } else {
        window.ui().cmdSaveOnStick->click();
    }

    // The fixture's own folders hold no USB.ini at the start, so here none at all may be found,
    // whereas the other two places are compared with their earlier state.
    QVERIFY(usbIniFilesBelow(fixture.sysroot.path()).isEmpty());
    QVERIFY(usbIniFilesBelow(fixture.programDir.path()).isEmpty());
    QCOMPARE(usbIniFilesBelow(QDir::currentPath()), currentHad);
    QCOMPARE(QFile::exists("/USB.ini"), rootHadOne);
}

void TestPanelHandlers::cmdOpenOpensExistingFolder_data() {
    QTest::addColumn<QByteArray>("usbIni");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("opened"); // below the stick root; "-" for nothing
    QTest::newRow("standard folder") << QByteArray("[Open]\r\nDir=Filme\r\n")
                                     << QStringList{"Filme"} << QStringList{} << "Filme";
    QTest::newRow("standard folder with leading separator")
        << QByteArray("[Open]\r\nDir=/Filme\r\n") << QStringList{"Filme"} << QStringList{}
        << "Filme";
    // Falls back to the root, which is not empty because it holds USB.ini itself.
    QTest::newRow("standard folder missing: the root")
        << QByteArray("[Open]\r\nDir=Fehlt\r\n") << QStringList{} << QStringList{} << "";
    QTest::newRow("no USB.ini, root holds a file")
        << QByteArray() << QStringList{} << QStringList{"liesmich.txt"} << "";
    QTest::newRow("empty stick root") << QByteArray() << QStringList{} << QStringList{} << "-";
    // "../draussen" is really created beside the stick root, so the folder is not refused for
    // being missing. "inhalt" gives the root some content, and still the root is not opened
    // instead.
    QTest::newRow("path leading out of the stick")
        << QByteArray("[Open]\r\nDir=../draussen\r\n") << QStringList{"../draussen", "inhalt"}
        << QStringList{} << "-";
}

void TestPanelHandlers::cmdOpenOpensExistingFolder() {
    QFETCH(QByteArray, usbIni);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(QString, opened);
    MainWindowFixture fixture;
    addStick(fixture);
    const QString root = stickRoot(fixture);
    if (!usbIni.isEmpty()) {
        writeAll(root + "USB.ini", usbIni);
    }
    for (const QString& folder : folders) {
        QVERIFY(QDir().mkpath(root + folder));
    }
    for (const QString& file : files) {
        writeAll(root + file, "x");
    }
    frmMain& window = fixture.start();
    // Makes sure the stick was found; otherwise the rows that expect nothing to open would pass
    // for the wrong reason.
    QCOMPARE(window.drive().p_GetDT_Count(), 1);

    // The button is hidden in the form; its handler is what counts.
    window.ui().cmdOpen->click();

    // "-" is needed as a marker because an empty string already means the root itself.
    if (opened == u"-") {
        QVERIFY(fixture.urls.opened.isEmpty());
    } else {
        // The whole URL must match: "/Filme" in USB.ini may not leave a double slash behind the
        // root.
        QCOMPARE(fixture.urls.opened, QList<QUrl>{QUrl::fromLocalFile(root + opened)});
    }
}

void TestPanelHandlers::popupOpensStickRoot_data() {
    QTest::addColumn<bool>("rootHoldsFile");
    QTest::newRow("root with a file") << true;
    QTest::newRow("empty root") << false;
}

void TestPanelHandlers::popupOpensStickRoot() {
    QFETCH(bool, rootHoldsFile);
    MainWindowFixture fixture;
    addStick(fixture);
    if (rootHoldsFile) {
        writeAll(stickRoot(fixture) + "liesmich.txt", "x");
    }
    frmMain& window = fixture.start();

    // Triggers the action directly, without opening the popup menu.
    window.ui().mnuPopup_1->trigger();

    if (rootHoldsFile) {
        // stickRoot() ends in a slash, and the opened URL must have it too.
        QCOMPARE(fixture.urls.opened, QList<QUrl>{QUrl::fromLocalFile(stickRoot(fixture))});
    } else {
        QVERIFY(fixture.urls.opened.isEmpty());
    }
}

// The two labels lie on either side of the limit: "ORVANTA" has 7 characters, so with "2026" it
// makes 11 and with "20261" 12.
void TestPanelHandlers::renameKeepsToElevenCharacters_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("11 characters") << "ORVANTA2026" << true;
    QTest::newRow("12 characters") << "ORVANTA20261" << false;
}

void TestPanelHandlers::renameKeepsToElevenCharacters() {
    QFETCH(QString, label);
    QFETCH(bool, renamed);
    MainWindowFixture fixture;
    // A FAT image as the stick's source: the label is really written into it.
    const QString image = fixture.sysroot.at("/images/stick.img");
    // mkfs.fat creates the image but not the folder it lies in.
    QVERIFY(QDir().mkpath(QFileInfo(image).path()));
    QProcess mkfs;
    // -C creates the file with the given number of 1024-byte blocks, here 2048, which makes 2 MiB.
    // -n sets the label "ALT" that the panel must show at first.
    mkfs.start("/usr/sbin/mkfs.fat", {"-C", "-n", "ALT", image, "2048"});
    QVERIFY(mkfs.waitForFinished());
    // waitForFinished() only says that the program ended; the exit code tells whether the image
    // was made.
    QCOMPARE(mkfs.exitCode(), 0);
    // The source is given as a path inside the sysroot, while mkfs.fat and fatlabel need the real
    // path from at().
    addStick(fixture, "/images/stick.img");
    frmMain& window = fixture.start();
    QLineEdit& caption = *window.ui().txtDT_Cap;
    QCOMPARE(caption.text(), QString("ALT"));

    caption.setText(label);
    QTest::mouseClick(window.ui().Command1, Qt::LeftButton);

    QProcess fatlabel;
    // With only the image as argument fatlabel prints the label, so the result is read from the
    // image and not from the panel.
    fatlabel.start("/usr/sbin/fatlabel", {image});
    QVERIFY(fatlabel.waitForFinished());
    const QString onImage = QString::fromLatin1(fatlabel.readAllStandardOutput()).trimmed();
    // The panel keeps the typed text either way.
    QCOMPARE(caption.text(), label);
    if (renamed) {
        QVERIFY(fixture.messages.calls.isEmpty());
        QCOMPARE(onImage, label);
    } else {
        QCOMPARE(fixture.messages.calls.size(), 1);
        const MsgBoxCall& call = fixture.messages.calls.first();
        QCOMPARE(call.prompt, QString("maximale Länge der Datenträgerbezeichnung ist 11 Zeichen"));
        QCOMPARE(call.style, int(vbInformation));
        QCOMPARE(call.title, window.windowTitle());
        // The surplus is selected: for the 12-character label the selection starts at 11 and holds
        // just the last "1".
        QCOMPARE(caption.selectionStart(), 11);
        QCOMPARE(caption.selectedText(), label.mid(11));
        // A label that is too long is not shortened and written; the old one stays.
        QCOMPARE(onImage, QString("ALT"));
    }
}

QTEST_MAIN(TestPanelHandlers)
#include "test_panelhandlers.moc"
