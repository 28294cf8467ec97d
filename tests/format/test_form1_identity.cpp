// The format wizard formats only the disk it showed: a disk that comes under
// the same name while the question is open, shown as the program shows it
// (a real exec() answered by a timer), is not formatted.

#include "fakeformatter.h"
#include "fakevolumes.h"
#include "format/Form1.h"
#include "support/answeredmsgbox.h"

#include <QTest>

namespace {

const QString kDisk = QStringLiteral("/dev/sdc1");

// Builds the identity the wizard sees first; the test later alters the copy stored in the fake
// volumes. Linux packs a small device number as major * 256 + minor, so 8:33 becomes 8 * 256 + 33
// = 2081.
volumes::FixedDriveDetails shownDisk() {
    volumes::FixedDriveDetails disk;
    disk.sizeBytes = quint64(500107862016);
    disk.model = "Elements 25A2";
    disk.deviceNumber = 2081; // 8:33
    disk.serial = "WX41A19";
    return disk;
}

} // namespace

class TestForm1Identity : public QObject {
    Q_OBJECT
private slots:
    void diskSwappedWhileTheQuestionIsOpen_data();
    void diskSwappedWhileTheQuestionIsOpen();
};

void TestForm1Identity::diskSwappedWhileTheQuestionIsOpen_data() {
    QTest::addColumn<QString>("change");
    // The empty string matches no branch of the answer callback, so this row leaves the disk alone
    // and is the one that expects formatting.
    QTest::newRow("none") << QString();
    QTest::newRow("another device number") << QStringLiteral("device");
    QTest::newRow("another size") << QStringLiteral("size");
    QTest::newRow("another serial") << QStringLiteral("serial");
    QTest::newRow("unplugged") << QStringLiteral("gone");
}

void TestForm1Identity::diskSwappedWhileTheQuestionIsOpen() {
    QFETCH(QString, change);
    FakeFormatter formatter("Done");
    QWidget owner;
    FakeVolumes volumes;
    volumes.fixed = {"/dev/sda1"};
    Form1 form(&owner, formatter.folder(), volumes, [] { return true; });
    form.setTimerInterval(10);
    form.show();
    form.Command1_Click();
    // The disk joins the list only after the first click, so the wizard meets it as new beside
    // /dev/sda1. No event loop runs before the details are stored, so the timer cannot find the
    // name without them.
    volumes.fixed.push_back(kDisk.toStdString());
    volumes.details[kDisk.toStdString()] = shownDisk();
    QTRY_COMPARE(form.iStep(), 2);

    // The callback changes the disk before it gives its answer, so the change falls between the
    // showing of the disk and the start of the formatter.
    AnsweredMsgBoxes boxes([&](const MsgBoxCall& call) {
        if (call.title == QStringLiteral("Wollen Sie formatieren ?")) {
            volumes::FixedDriveDetails& now = volumes.details[kDisk.toStdString()];
            if (change == u"device") {
                now.deviceNumber = 2097; // 8:49
            } else if (change == u"size") {
                now.sizeBytes = quint64(1000204886016);
            } else if (change == u"serial") {
                now.serial = "WX51B22";
            } else if (change == u"gone") {
                volumes.details.clear();
                volumes.fixed = {"/dev/sda1"};
            }
        }
        return int(vbOK);
    });
    form.Command1_Click();
    // Two calls mean the question and the result. The modal check also waits until the result box
    // has left the screen, which a counted call alone does not show.
    QTRY_VERIFY_WITH_TIMEOUT(
        boxes.calls.size() == 2 && QApplication::activeModalWidget() == nullptr, 20000);
    QCOMPARE(boxes.calls[0].title, QStringLiteral("Wollen Sie formatieren ?"));
    if (change.isEmpty()) {
        QCOMPARE(boxes.calls[1].prompt, QStringLiteral("Formatierung abgeschlossen."));
        // Comparing the whole list fixes the order and rules out extra options; size and device
        // number are those of shownDisk().
        QCOMPARE(formatter.calls(),
                 QStringList({QStringLiteral("-c64"), QStringLiteral("--expect-size=500107862016"),
                              QStringLiteral("--expect-device=2081"), kDisk}));
        return;
    }
    QCOMPARE(boxes.calls[1].prompt,
             QStringLiteral("Die Festplatte /dev/sdc1 ist nicht mehr die angezeigte; es wurde "
                            "nichts formatiert.\r\n\r\nSchließen Sie die Platte nochmal ab und "
                            "beginnen Sie von vorn."));
    QCOMPARE(boxes.calls[1].style, int(vbExclamation));
    QVERIFY(formatter.calls().isEmpty());
    QVERIFY(!form.isFormatting());
    // Back at the start: the next disk needs a fresh snapshot.
    QCOMPARE(form.iStep(), 0);
    QVERIFY(form.isVisible());
}

QTEST_MAIN(TestForm1Identity)
#include "test_form1_identity.moc"
