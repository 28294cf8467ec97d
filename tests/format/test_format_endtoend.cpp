// The whole assistant on a fixture machine: a USB hard disk backed by an image
// file appears, the wizard finds it and the real formatter makes it FAT32.

#include "format/Form1.h"
#include "support/scriptedmsgbox.h"
#include "support/sysroot_fixture.h"
#include "support/volumes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

QString runTool(const QString& program, const QStringList& arguments, int* exitCode) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

// 2 GiB + 1 MiB: FAT32 with 32 KiB clusters.
constexpr quint64 kSectors = 4196352;

// A fixture machine with its system disk, and the wizard waiting on it for a
// new disk.
struct WizardWaiting {
    WizardWaiting() {
        fixture.addDisk("sda", "8:0", false, 976773168, "Samsung SSD 860");
        fixture.addPartition("sda", "sda1", "8:1", 2097152);
        fixture.addMount("8:1", "/", "ext4", "/dev/sda1");
        volumes = volumes::makePlatformVolumes(fixture.sysroot());
        form =
            std::make_unique<Form1>(&owner, qEnvironmentVariable("ORVANTA_PROGRAM_DIR"), *volumes);
        form->setTimerInterval(50);
        owner.hide();
        form->show();
    }
    // The disk comes in: sysfs learns of it, its partition's node is an image
    // file of kSectors. False when the image cannot be made.
    bool plugInDisk() {
        fixture.addDisk("sdc", "8:32", false, kSectors + 2048, "Elements 25A2");
        fixture.addPartition("sdc", "sdc1", "8:33", kSectors);
        QFile file(node());
        return QDir().mkpath(fixture.at(QStringLiteral("/dev"))) &&
               file.open(QIODevice::WriteOnly) && file.resize(qint64(kSectors) * 512);
    }
    QString node() const { return fixture.at(QStringLiteral("/dev/sdc1")); }

    SysrootFixture fixture;
    std::unique_ptr<volumes::VolumeService> volumes;
    QWidget owner;
    std::unique_ptr<Form1> form;
};

} // namespace

class TestFormatEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void newDiskIsFoundAndFormatted();
    void diskReplacedUnderItsNameIsNotFormatted();
};

void TestFormatEndToEnd::newDiskIsFoundAndFormatted() {
    if (geteuid() != 0) {
        QSKIP("formatting needs administrator rights: run as root");
    }
    QVERIFY(QFile::exists(qEnvironmentVariable("ORVANTA_PROGRAM_DIR") +
                          QStringLiteral("/fat32format")));
    WizardWaiting wizard;
    Form1& form = *wizard.form;
    ScriptedMsgBox boxes;
    form.Command1_Click();
    QCOMPARE(form.iStep(), 1);

    QVERIFY(wizard.plugInDisk());
    const QString image = wizard.node();
    QTRY_COMPARE(form.iStep(), 2);
    QCOMPARE(form.sHDDrive(), image);

    form.Command1_Click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls.size(), 2, 60000);
    QVERIFY2(boxes.calls[0].prompt.contains(QStringLiteral("\r\n(Elements 25A2, 2,0 GB)\r\n")),
             qPrintable(boxes.calls[0].prompt));
    QCOMPARE(boxes.calls[1].prompt, QStringLiteral("Formatierung abgeschlossen."));
    QVERIFY(!form.isVisible());
    QVERIFY(wizard.owner.isVisible());

    int code = -1;
    const QString fsck = runTool(QStringLiteral("/usr/sbin/fsck.fat"),
                                 {QStringLiteral("-n"), QStringLiteral("-v"), image}, &code);
    QVERIFY2(code == 0, qPrintable(fsck));
    QVERIFY2(fsck.contains(QStringLiteral("32 bit entries")), qPrintable(fsck));
    QVERIFY2(fsck.contains(QStringLiteral("512 bytes per logical sector")), qPrintable(fsck));
    QVERIFY2(fsck.contains(QStringLiteral("32768 bytes per cluster")), qPrintable(fsck));
}

// sysfs still tells of the disk the wizard showed, so only the formatter can
// see that the node now holds another one: it refuses, and the wizard names
// the reason.
void TestFormatEndToEnd::diskReplacedUnderItsNameIsNotFormatted() {
    if (geteuid() != 0) {
        QSKIP("formatting needs administrator rights: run as root");
    }
    WizardWaiting wizard;
    Form1& form = *wizard.form;
    ScriptedMsgBox boxes;
    form.Command1_Click();

    QVERIFY(wizard.plugInDisk());
    const QString node = wizard.node();
    QTRY_COMPARE(form.iStep(), 2);

    // Another, larger disk under the name while the question is open.
    const QByteArray other(4096, 'x');
    boxes.answerWith([&](const MsgBoxCall& call) {
        if (call.title == QStringLiteral("Wollen Sie formatieren ?")) {
            QFile file(node + QStringLiteral(".new"));
            if (file.open(QIODevice::WriteOnly) && file.write(other) == other.size() &&
                file.resize(qint64(kSectors) * 1024)) {
                file.close();
                QFile::remove(node);
                file.rename(node);
            }
        }
        return int(vbOK);
    });
    form.Command1_Click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.calls.size(), 2, 60000);
    QCOMPARE(boxes.calls[1].prompt,
             QStringLiteral("Formatierung fehlgeschlagen.\r\nDie Festplatte ") + node +
                 QStringLiteral(" ist nicht mehr die angezeigte; es wurde nichts formatiert."));
    QFile file(node);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), qint64(kSectors) * 1024);
    QCOMPARE(file.read(other.size()), other);
}

QTEST_MAIN(TestFormatEndToEnd)
#include "test_format_endtoend.moc"
