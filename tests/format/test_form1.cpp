/*
 * Drives the format wizard Form1 through its three screens, with a fake list of drives and a shell
 * script in place of the formatter. Screen 1 takes the snapshot when left, screen 2 waits until
 * the timer finds a new disk, and screen 3 asks for confirmation and starts the formatter. iStep
 * counts these from 0. A ScriptedMsgBox answers the message boxes and records them, so the tests
 * read from it what the user would have been told and in which order. Formatting ends
 * asynchronously, which is why such tests wait for the number of boxes to grow.
 */
#include "fakeformatter.h"
#include "fakevolumes.h"
#include "format/Form1.h"
#include "support/scriptedmsgbox.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

const QString kScreen1Text = QStringLiteral(
    "Vergewisseren Sie sich dass die USB-Platte NICHT am PC angeschlossen ist und drücken Sie "
    "dann auf WEITER.");
const QString kScreen2Text = QStringLiteral(
    "Schließen Sie jetzt die USB-Festplatte an.\r\n\r\nFalls die Festplatte nicht gefunden wird, "
    "schließen Sie die Platte nochmal ab und gehen einen Schritt ZURÜCK.");
// Linux asks for root or the group disk, not for a Windows log-in.
const QString kAdminText = QStringLiteral(
    "Zum Formatieren benötigen Sie Administrator-Rechte\r\nStarten Sie das Programm als root "
    "oder als Mitglied der Gruppe disk, oder verständigen Sie Ihren Systemadministrator!");
const QString kDisk = QStringLiteral("/dev/sdc1");

// Builds the question as the wizard must show it. extraLine holds the model, the size and a
// possible warning; when it is empty, its line break goes too, so no blank line appears in the
// middle of the question.
QString confirmation(const QString& drive, const QString& extraLine) {
    return QStringLiteral("ACHTUNG: ALLE DATEN AUF DER USB-DISK WERDEN GELÖSCHT:\r\n\r\n"
                          "Wollen Sie wirklich die Festplatte ") +
           drive + QStringLiteral(" formatieren?") +
           (extraLine.isEmpty() ? QString() : QStringLiteral("\r\n") + extraLine) +
           QStringLiteral("\r\n\r\nFür Datenverlust wird keine Haftung übernommen.\r\n\r\n"
                          "Formatieren mit OK ?");
}

// The wizard with its owner, a fake machine and a fast timer.
struct Wizard {
    explicit Wizard(
        const QString& programFolder = QStringLiteral("/nonexistent/"),
        std::function<bool()> admin = [] { return true; })
        : form(&owner, programFolder, volumes, std::move(admin)) {
        volumes.fixed = {"/dev/sda1", "/dev/sda2"};
        // Ticks every 10 ms in place of the default 4000, so that finding a disk does not slow the
        // tests down.
        form.setTimerInterval(10);
        // The main window is hidden while the wizard is open. Tests that end the wizard check that
        // it is visible again.
        owner.hide();
        form.show();
    }

    QLabel* label(const char* name) { return form.findChild<QLabel*>(QLatin1String(name)); }
    QPushButton* button(const char* name) {
        return form.findChild<QPushButton*>(QLatin1String(name));
    }

    // Screen 3 with the disk found by the timer.
    bool toScreen3() {
        // The click saves the two known drives first; a disk added before it would be part of the
        // snapshot and would not be found.
        form.Command1_Click();
        volumes.fixed.push_back(kDisk.toStdString());
        return QTest::qWaitFor([this] { return form.iStep() == 2; }, 5000);
    }

    // The order of these members matters. The form refers to the owner and to volumes, so it is
    // built after them and destroyed before them; the owner would otherwise try to delete a child
    // that it did not allocate.
    QWidget owner;
    FakeVolumes volumes;
    Form1 form;
};

} // namespace

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void firstScreen();
    void secondScreen();
    void timerFindsTheNewDisk();
    void timerActsOnlyOnScreen2();
    void diskPluggedInBeforeTheSnapshotIsNeverFound();
    void backToScreen1_data();
    void backToScreen1();
    void reopenedWizardStartsAtScreen1();
    void adminRefusal_data();
    void adminRefusal();
    void confirmationNamesTheDisk_data();
    void confirmationNamesTheDisk();
    void cancelStaysOnScreen3();
    void diskTooSmallForFat32();
    void formatterIsToldTheShownDisk();
    void formatterRefusalIsNamed_data();
    void formatterRefusalIsNamed();
    void formattingResult_data();
    void formattingResult();
    void missingFormatter();
    void noSecondRunWhileFormatting();
    void keyboard_data();
    void keyboard();
    void escapeWaitsForTheFormatter();
    void centredOverTheMainWindow();
};

void TestForm1::firstScreen() {
    Wizard w;
    QCOMPARE(w.form.windowTitle(), QStringLiteral("Fat32 Format Assistent"));
    QCOMPARE(w.label("Label1")->text(), QStringLiteral("Fat 32 Format Assistent:"));
    QCOMPARE(w.label("Label3")->text(), QStringLiteral("Schritt 1:"));
    QCOMPARE(w.label("Label2")->text(), kScreen1Text);
    QCOMPARE(w.button("Command1")->text(), QStringLiteral("WEITER >>>"));
    QCOMPARE(w.button("Command2")->text(), QStringLiteral("<<< Zurück"));
    QVERIFY(w.button("Command1")->isEnabled());
    QVERIFY(!w.button("Command2")->isEnabled());
    QCOMPARE(w.form.iStep(), 0);
    // A window of its own with the main window as parent, but not modal.
    QVERIFY(w.form.isWindow());
    QCOMPARE(w.form.parentWidget(), &w.owner);
    QVERIFY(!w.form.isModal());

    // A form without the changes made by Wizard shows the default interval, and that the check for
    // administrator rights may be left out of the call.
    QWidget owner;
    FakeVolumes volumes;
    const Form1 untouched(&owner, QStringLiteral("/opt/tool/"), volumes);
    QCOMPARE(untouched.timerInterval(), 4000);
}

void TestForm1::secondScreen() {
    Wizard w;
    QTest::mouseClick(w.button("Command1"), Qt::LeftButton);
    QCOMPARE(w.form.iStep(), 1);
    QCOMPARE(w.label("Label3")->text(), QStringLiteral("Schritt 2:"));
    QCOMPARE(w.label("Label2")->text(), kScreen2Text);
    // There is nothing to go on with until a disk is found, so the way back is the one button
    // left.
    QVERIFY(!w.button("Command1")->isEnabled());
    QVERIFY(w.button("Command2")->isEnabled());
}

void TestForm1::timerFindsTheNewDisk() {
    Wizard w;
    w.form.Command1_Click();
    // Several ticks pass without a new disk and must leave the wizard on screen 2.
    QTest::qWait(50);
    QCOMPARE(w.form.iStep(), 1);
    w.volumes.fixed.push_back(kDisk.toStdString());
    QTRY_COMPARE(w.form.iStep(), 2);
    QCOMPARE(w.form.sHDDrive(), kDisk);
    QCOMPARE(w.label("Label3")->text(), QStringLiteral("Schritt 3:"));
    QCOMPARE(w.label("Label2")->text(),
             QStringLiteral("USB-Festplatte gefunden!\r\nLaufwerksbuchstabe: ") + kDisk);
    QVERIFY(w.button("Command1")->isEnabled());
    QVERIFY(w.button("Command2")->isEnabled());
}

void TestForm1::timerActsOnlyOnScreen2() {
    Wizard w;
    // At one hour the timer stays quiet during the test, so Timer1_Timer runs just when it is
    // called here.
    w.form.setTimerInterval(60 * 60 * 1000); // only the ticks of this test
    w.volumes.fixed.clear();
    w.form.Timer1_Timer();
    QCOMPARE(w.form.iStep(), 0);

    // The drive list is empty at this point, so the snapshot is empty as well and one disk is
    // enough to be new.
    w.form.Command1_Click();
    w.volumes.fixed = {kDisk.toStdString()};
    w.form.Timer1_Timer();
    QCOMPARE(w.form.iStep(), 2);

    // A further disk that turns up on screen 3 must not replace the one shown, or the user would
    // confirm one disk and format another.
    w.volumes.fixed.push_back("/dev/sdd1");
    w.form.Timer1_Timer();
    QCOMPARE(w.form.iStep(), 2);
    QCOMPARE(w.form.sHDDrive(), kDisk);
}

void TestForm1::diskPluggedInBeforeTheSnapshotIsNeverFound() {
    Wizard w;
    w.volumes.fixed.push_back(kDisk.toStdString());
    w.form.Command1_Click();
    // About ten ticks go by, and the disk that was already in the snapshot stays unnoticed.
    QTest::qWait(100);
    QCOMPARE(w.form.iStep(), 1);
    QCOMPARE(w.form.sHDDrive(), QString());
}

void TestForm1::backToScreen1_data() {
    QTest::addColumn<bool>("fromScreen3");
    QTest::newRow("from screen 2") << false;
    QTest::newRow("from screen 3") << true;
}

void TestForm1::backToScreen1() {
    QFETCH(bool, fromScreen3);
    Wizard w;
    if (fromScreen3) {
        QVERIFY(w.toScreen3());
    } else {
        w.form.Command1_Click();
    }
    QTest::mouseClick(w.button("Command2"), Qt::LeftButton);
    QCOMPARE(w.form.iStep(), 0);
    QCOMPARE(w.label("Label3")->text(), QStringLiteral("Schritt 1:"));
    QCOMPARE(w.label("Label2")->text(), kScreen1Text);
    QVERIFY(w.button("Command1")->isEnabled());
    QVERIFY(!w.button("Command2")->isEnabled());

    // The new snapshot holds whatever is plugged in now.
    w.form.Command1_Click();
    // Coming from screen 3, the disk is still plugged in. With the old snapshot it would be found
    // again at once and the step would turn to 2; staying at 1 shows that a new one was taken.
    QTest::qWait(100);
    QCOMPARE(w.form.iStep(), 1);
}

void TestForm1::reopenedWizardStartsAtScreen1() {
    Wizard w;
    QVERIFY(w.toScreen3());
    // Closing leaves the form object alive, so showing it again has to reset the step, the disk
    // that was found and the buttons.
    w.form.close();
    QVERIFY(!w.form.isVisible());
    w.form.show();
    QCOMPARE(w.form.iStep(), 0);
    QCOMPARE(w.form.sHDDrive(), QString());
    QCOMPARE(w.label("Label3")->text(), QStringLiteral("Schritt 1:"));
    QVERIFY(!w.button("Command2")->isEnabled());
    // The timer runs again with the window.
    w.form.Command1_Click();
    w.volumes.fixed.push_back("/dev/sdd1");
    QTRY_COMPARE(w.form.iStep(), 2);
}

void TestForm1::adminRefusal_data() {
    QTest::addColumn<bool>("onScreen3");
    QTest::newRow("screen 1") << false;
    QTest::newRow("screen 3") << true;
}

void TestForm1::adminRefusal() {
    QFETCH(bool, onScreen3);
    FakeFormatter formatter("Done");
    bool admin = true;
    // The function reads the flag by reference, so a test can take the rights away after the
    // wizard has opened.
    Wizard w(formatter.folder(), [&admin] { return admin; });
    if (onScreen3) {
        QVERIFY(w.toScreen3());
    }
    // The rights are asked for at the click, on screen 3 as well as on screen 1, so having had
    // them earlier does not help.
    admin = false;
    ScriptedMsgBox boxes;
    w.form.Command1_Click();
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].prompt, kAdminText);
    QCOMPARE(boxes.calls[0].title, QStringLiteral("Keine Administrator-Rechte !"));
    QCOMPARE(boxes.calls[0].style, int(vbCritical));
    QVERIFY(!w.form.isVisible());
    QVERIFY(w.owner.isVisible());
    // The script notes its arguments as soon as it runs, so an empty list shows that it was not
    // started.
    QVERIFY(formatter.calls().isEmpty());
}

void TestForm1::confirmationNamesTheDisk_data() {
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("extraLine");

    // A size of 0 means unknown and is left out. With no model either, the whole line disappears.
    QTest::newRow("nothing known") << quint64(0) << QString() << QString();
    QTest::newRow("model only") << quint64(0) << QStringLiteral("WD Elements 25A2")
                                << QStringLiteral("(WD Elements 25A2)");
    // Sizes are divided by 2^30 and written in the German way, with a comma before the one
    // decimal: 3 * 1024^3 bytes become 3,0 GB.
    QTest::newRow("size only") << quint64(3) * 1024 * 1024 * 1024 << QString()
                               << QStringLiteral("(3,0 GB)");
    // 500107862016 / 2^30 is 465.76, rounded to 465,8.
    QTest::newRow("model and size in GB")
        << quint64(500107862016) << QStringLiteral("WD Elements 25A2")
        << QStringLiteral("(WD Elements 25A2, 465,8 GB)");
    // 3 << 40 bytes are 3072 units of 2^30, written with a dot for the thousands. As this is more
    // than 2 TB, the warning about the unused rest follows on a line of its own.
    QTest::newRow("beyond what FAT32 addresses")
        << (quint64(3) << 40) << QStringLiteral("Elements")
        << QStringLiteral("(Elements, 3.072,0 GB)\r\nFAT32 kann nur die ersten 2 TB der "
                          "Festplatte nutzen, der Rest bleibt ungenutzt.");
}

void TestForm1::confirmationNamesTheDisk() {
    QFETCH(quint64, size);
    QFETCH(QString, model);
    QFETCH(QString, extraLine);
    Wizard w;
    volumes::FixedDriveDetails& details = w.volumes.details[kDisk.toStdString()];
    details.sizeBytes = size;
    details.model = model.toStdString();
    QVERIFY(w.toScreen3());
    // Cancelling ends the click after the question, so this test needs no formatter.
    ScriptedMsgBox boxes([](const MsgBoxCall&) { return int(vbCancel); });
    w.form.Command1_Click();
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].prompt, confirmation(kDisk, extraLine));
    QCOMPARE(boxes.calls[0].title, QStringLiteral("Wollen Sie formatieren ?"));
    // Enter on the destructive question cancels.
    QCOMPARE(boxes.calls[0].style, int(vbOKCancel | vbDefaultButton2));
}

void TestForm1::cancelStaysOnScreen3() {
    FakeFormatter formatter("Done");
    Wizard w(formatter.folder());
    QVERIFY(w.toScreen3());
    ScriptedMsgBox boxes([](const MsgBoxCall&) { return int(vbCancel); });
    QTest::mouseClick(w.button("Command1"), Qt::LeftButton);
    // Gives a formatter that was started in spite of the answer time to leave its traces in
    // calls.txt.
    QTest::qWait(200);
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(w.form.iStep(), 2);
    QVERIFY(w.form.isVisible());
    QVERIFY(w.button("Command1")->isEnabled());
    QVERIFY(!w.form.isFormatting());
    QVERIFY(formatter.calls().isEmpty());
}

// No answer makes such a disk FAT32: said before the question, and the
// wizard stays where it is.
void TestForm1::diskTooSmallForFat32() {
    FakeFormatter formatter("Done");
    Wizard w(formatter.folder());
    // 1 GiB makes 32768 clusters of 32 KiB, about half of what FAT32 requires.
    w.volumes.details[kDisk.toStdString()].sizeBytes = quint64(1) << 30;
    QVERIFY(w.toScreen3());
    ScriptedMsgBox boxes;
    w.form.Command1_Click();
    // The refusal is the one box shown; the question about formatting must not come up at all.
    QCOMPARE(boxes.prompts(), QStringList{QStringLiteral(
                                  "Die Festplatte ist zu klein für FAT32 mit 32 KB Clustern.")});
    QCOMPARE(boxes.calls[0].style, int(vbExclamation));
    QCOMPARE(w.form.iStep(), 2);
    QVERIFY(w.form.isVisible());
    QVERIFY(formatter.calls().isEmpty());
}

void TestForm1::formatterIsToldTheShownDisk() {
    FakeFormatter formatter("Done");
    Wizard w(formatter.folder());
    volumes::FixedDriveDetails& disk = w.volumes.details[kDisk.toStdString()];
    // The size and the device number are handed to the formatter so that it can check that the
    // node still leads to the disk the user confirmed: 3 << 30 is the 3221225472 expected below,
    // and 2081 is 8 * 256 + 33, major 8 and minor 33. The serial number is set too but does not
    // appear among the arguments.
    disk.sizeBytes = quint64(3) << 30;
    disk.deviceNumber = 2081;
    disk.serial = "WX41A";
    QVERIFY(w.toScreen3());
    ScriptedMsgBox boxes;
    w.form.Command1_Click();
    // The first box is the question, the second the result. Once the second is there the script
    // has ended, and calls.txt is complete.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls.size(), 2, 20000);
    QCOMPARE(boxes.calls[1].prompt, QStringLiteral("Formatierung abgeschlossen."));
    QCOMPARE(formatter.calls(),
             QStringList({QStringLiteral("-c64"), QStringLiteral("--expect-size=3221225472"),
                          QStringLiteral("--expect-device=2081"), kDisk}));
}

void TestForm1::formatterRefusalIsNamed_data() {
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("reason"); // the second line; "" for none
    // Exit status 4 and 3 have an explanation of their own; another status gives just the general
    // line. The two explained cases also tell the user that nothing was formatted.
    QTest::newRow("another disk at the node")
        << 4
        << QStringLiteral("Die Festplatte /dev/sdc1 ist nicht mehr die angezeigte; es wurde "
                          "nichts formatiert.");
    QTest::newRow("no valid FAT32")
        << 3
        << QStringLiteral("Die Festplatte ergibt mit 32 KB Clustern kein gültiges FAT32; es "
                          "wurde nichts formatiert.");
    QTest::newRow("any other failure") << 1 << QString();
}

void TestForm1::formatterRefusalIsNamed() {
    QFETCH(int, exitStatus);
    QFETCH(QString, reason);
    // Prints nothing, so the failure has to be told from the missing "Done", and the reason from
    // the exit status.
    FakeFormatter formatter("", "0", exitStatus);
    Wizard w(formatter.folder());
    QVERIFY(w.toScreen3());
    ScriptedMsgBox boxes;
    w.form.Command1_Click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls.size(), 2, 20000);
    QCOMPARE(boxes.calls[1].prompt,
             QStringLiteral("Formatierung fehlgeschlagen.") +
                 (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
    QVERIFY(!w.form.isVisible());
}

void TestForm1::formattingResult_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("folderWithSlash");
    QTest::addColumn<QString>("result");

    const QString ok = QStringLiteral("Formatierung abgeschlossen.");
    const QString failed = QStringLiteral("Formatierung fehlgeschlagen.");
    // Success is the text "Done" anywhere in the output, in this exact case. The script exits with
    // 0 in these rows, so an exit status of 0 without the word is still a failure.
    QTest::newRow("Done") << QByteArray("mkfs.fat 4.2\nDone\n") << true << ok;
    QTest::newRow("Done inside a word") << QByteArray("AllDoneNow") << true << ok;
    QTest::newRow("lower case done") << QByteArray("done\n") << true << failed;
    QTest::newRow("no output") << QByteArray() << true << failed;
    // The program folder may come without its closing slash; the wizard has to put one between the
    // folder and the program name.
    QTest::newRow("folder without separator") << QByteArray("Done") << false << ok;
}

void TestForm1::formattingResult() {
    QFETCH(QByteArray, output);
    QFETCH(bool, folderWithSlash);
    QFETCH(QString, result);
    FakeFormatter formatter(output);
    QString folder = formatter.folder();
    if (!folderWithSlash) {
        // Takes off the slash that FakeFormatter::folder() appends.
        folder.chop(1);
    }
    Wizard w(folder);
    QVERIFY(w.toScreen3());
    ScriptedMsgBox boxes;
    QTest::mouseClick(w.button("Command1"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls.size(), 2, 20000);
    QCOMPARE(boxes.calls[0].title, QStringLiteral("Wollen Sie formatieren ?"));
    QCOMPARE(boxes.calls[1].prompt, result);
    QCOMPARE(boxes.calls[1].style, int(vbOKOnly));
    QCOMPARE(boxes.calls[1].title, programTitle());
    // With neither size nor device number known for the disk, the two --expect arguments are left
    // out instead of being passed as 0.
    QCOMPARE(formatter.calls(), QStringList({QStringLiteral("-c64"), kDisk}));
    // The script reads one line from its input; the wizard's user has already agreed, so the y
    // comes from the program.
    QCOMPARE(formatter.answers(), QStringList({QStringLiteral("y")}));
    QVERIFY(!w.form.isVisible());
    QVERIFY(w.owner.isVisible());
}

void TestForm1::missingFormatter() {
    QTemporaryDir emptyFolder;
    Wizard w(emptyFolder.path() + QLatin1Char('/'));
    QVERIFY(w.toScreen3());
    ScriptedMsgBox boxes;
    w.form.Command1_Click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls.size(), 3, 20000);
    // The order shows who speaks: the wizard asks, the console runner reports that the program
    // cannot be started, and the wizard then treats the empty output as a failed format.
    QCOMPARE(boxes.prompts(), QStringList({confirmation(kDisk, QString()),
                                           QStringLiteral("New process could not be created!"),
                                           QStringLiteral("Formatierung fehlgeschlagen.")}));
    QVERIFY(!w.form.isVisible());
    QVERIFY(w.owner.isVisible());
}

void TestForm1::noSecondRunWhileFormatting() {
    // Half a second of delay keeps the formatter busy while the test clicks and closes.
    FakeFormatter formatter("Done", "0.5");
    Wizard w(formatter.folder());
    QVERIFY(w.toScreen3());
    ScriptedMsgBox boxes;
    w.form.Command1_Click();
    QVERIFY(w.form.isFormatting());
    QCOMPARE(w.form.iStep(), 2);
    // Neither button may act during the run: a second click must not ask again or start another
    // formatter on the same disk, and going back must not drop the one that is working.
    w.form.Command1_Click();
    w.form.Command2_Click();
    // Closing is refused until the formatter has ended and its result is shown.
    w.form.close();
    QVERIFY(w.form.isVisible());
    // Still the first question alone: the clicks and the attempt to close brought up no further
    // box.
    QCOMPARE(boxes.calls.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls.size(), 2, 20000);
    QCOMPARE(boxes.calls[1].prompt, QStringLiteral("Formatierung abgeschlossen."));
    // The script notes one answer per run, so one entry proves a single run.
    QCOMPARE(formatter.answers().size(), 1);
    QVERIFY(!w.form.isVisible());
    QVERIFY(w.owner.isVisible());
}

// step, boxes and open describe the state after the key: the screen, the number of message boxes
// and whether the wizard is still visible.
void TestForm1::keyboard_data() {
    QTest::addColumn<bool>("onScreen3");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("open");
    QTest::newRow("Enter on screen 1") << false << int(Qt::Key_Return) << 1 << 0 << true;
    QTest::newRow("keypad Enter on screen 1") << false << int(Qt::Key_Enter) << 1 << 0 << true;
    QTest::newRow("Escape on screen 1") << false << int(Qt::Key_Escape) << 0 << 0 << false;
    // The focus on "<<< Zurück" does not take Enter away from "WEITER >>>".
    QTest::newRow("Enter on screen 3") << true << int(Qt::Key_Return) << 2 << 1 << true;
    // Escape closes without asking. The step stays at 2, since it is reset when the wizard is
    // shown again, not when it closes.
    QTest::newRow("Escape on screen 3") << true << int(Qt::Key_Escape) << 2 << 0 << false;
}

void TestForm1::keyboard() {
    QFETCH(bool, onScreen3);
    QFETCH(int, key);
    QFETCH(int, step);
    QFETCH(int, boxes);
    QFETCH(bool, open);
    FakeFormatter formatter("Done");
    Wizard w(formatter.folder());
    if (onScreen3) {
        QVERIFY(w.toScreen3());
        w.button("Command2")->setFocus();
    }
    // Declining the question keeps the wizard on screen 3 in the Enter row, so the step and the
    // visible window can be checked.
    ScriptedMsgBox answers([](const MsgBoxCall&) { return int(vbCancel); });
    QTest::keyClick(&w.form, Qt::Key(key));
    QCOMPARE(w.form.iStep(), step);
    QCOMPARE(answers.calls.size(), boxes);
    QCOMPARE(w.form.isVisible(), open);
    QVERIFY(formatter.calls().isEmpty());
}

void TestForm1::escapeWaitsForTheFormatter() {
    FakeFormatter formatter("Done", "0.5");
    Wizard w(formatter.folder());
    QVERIFY(w.toScreen3());
    ScriptedMsgBox boxes;
    auto* busy = w.form.findChild<QProgressBar*>(QStringLiteral("progressBusy"));
    QVERIFY(busy);
    QVERIFY(!busy->isVisible());
    w.form.Command1_Click();
    QVERIFY(w.form.isFormatting());
    QVERIFY(busy->isVisible());
    // A busy bar that moves: no known end.
    QCOMPARE(busy->maximum(), 0);
    // Escape takes its own way through a dialog, so it is tested apart from close(): it must not
    // hide the wizard while the disk is being written.
    QTest::keyClick(&w.form, Qt::Key_Escape);
    QVERIFY(w.form.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls.size(), 2, 20000);
    // Once the result has been shown, the bar and the wizard are gone without a further key.
    QVERIFY(!busy->isVisible());
    QVERIFY(!w.form.isVisible());
}

void TestForm1::centredOverTheMainWindow() {
    QWidget owner;
    owner.setGeometry(300, 200, 800, 500);
    owner.show();
    FakeVolumes volumes;
    Form1 form(&owner, QStringLiteral("/nonexistent/"), volumes, [] { return true; });
    form.show();
    // The frame around the window is known once it is on screen, so the positions are compared
    // after that.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint offset = form.frameGeometry().center() - owner.frameGeometry().center();
    // Allows 40 pixels, horizontal and vertical distance added together, as window frames and the
    // window manager may shift the form a little.
    QVERIFY2(offset.manhattanLength() <= 40,
             qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
}

// Widgets need a full QApplication, unlike the tests that use QTEST_GUILESS_MAIN, so this one has
// to have a display or an offscreen platform.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
