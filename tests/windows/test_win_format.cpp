// The whole format assistant under Wine: a USB hard disk (a loop device on
// the Linux side) gets a drive letter while the wizard waits, the wizard
// finds it and fat32format.exe formats it. scripts/test-windows.sh checks
// the result with fsck.fat afterwards.

#include "format/Form1.h"
#include "support/scriptedmsgbox.h"
#include "support/volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

class TestWinFormat : public QObject {
    Q_OBJECT
private slots:
    void newDiskIsFoundAndFormatted();
};

void TestWinFormat::newDiskIsFoundAndFormatted() {
    const QString device = qEnvironmentVariable("ORVANTA_WINE_NEW_DISK");
    const QString folder = qEnvironmentVariable("ORVANTA_WINE_NEW_DISK_FOLDER");
    if (device.isEmpty() || folder.isEmpty()) {
        QSKIP("no loop device: the USB hard disk needs root on the Linux side");
    }
    const QString programDir = qEnvironmentVariable("ORVANTA_PROGRAM_DIR");
    QVERIFY(QFile::exists(QDir(programDir).filePath(QStringLiteral("fat32format.exe"))));
    const auto volumes = volumes::makePlatformVolumes();

    QWidget owner;
    Form1 form(&owner, programDir, *volumes);
    form.setTimerInterval(50);
    owner.hide();
    form.show();
    ScriptedMsgBox boxes;
    form.Command1_Click();
    QCOMPARE(form.iStep(), 1);

    // The disk is connected: it becomes drive G:.
    const QString define =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("definedrive.exe"));
    QCOMPARE(
        QProcess::execute(define, {QStringLiteral("g"), QStringLiteral("fixed"), folder, device}),
        0);
    QTRY_COMPARE(form.iStep(), 2);
    QCOMPARE(form.sHDDrive(), QStringLiteral("G:"));

    form.Command1_Click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls.size(), 2, 120000);
    QVERIFY2(boxes.calls[0].prompt.contains(QStringLiteral("G:")),
             qPrintable(boxes.calls[0].prompt));
    QCOMPARE(boxes.calls[1].prompt, QStringLiteral("Formatierung abgeschlossen."));
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(TestWinFormat)
#include "test_win_format.moc"
