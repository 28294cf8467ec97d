// Relabelling a mounted stick through a stand-in UDisks2 on a private bus:
// the calls in order, their failures, and an event loop that keeps running
// while the service takes its time.

#include "fakeudisks.h"
#include "support/linux/udisksrelabel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

struct Result {
    bool labelled = false;
    QString mountPoint;
};

} // namespace

// The tests share one bus but build their own service and client. The service name can have one
// owner at a time, so each service object must be gone before the next test publishes its own.
class TestUdisksRelabel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void callsInOrder_data();
    void callsInOrder();
    void eventsRunWhileTheServiceWaits();
    void goingAwayMountsAgain();
    void noServiceIsARefusal();
    void objectPath();

private:
    std::unique_ptr<PrivateBus> bus_;
};

void TestUdisksRelabel::initTestCase() {
    bus_ = std::make_unique<PrivateBus>();
    if (bus_->address.isEmpty()) {
        // A skip in initTestCase() skips all tests of the class, so none of them runs with an
        // empty bus address.
        QSKIP("dbus-daemon did not start");
    }
}

void TestUdisksRelabel::callsInOrder_data() {
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("labelled");
    QTest::addColumn<QString>("mountPoint");
    // The label has a blank, an apostrophe and a backslash, so it shows whether the text travels
    // unchanged through the call and into the mount point.
    const QStringList all{"Unmount", "SetLabel O'NEIL \\1", "Mount"};
    QTest::newRow("all answered") << QStringList() << all << true
                                  << QStringLiteral("/media/anna/O'NEIL \\1");
    // Mounted again also when the label was refused.
    QTest::newRow("label refused")
        << QStringList{"SetLabel"} << all << false << QStringLiteral("/media/anna/STICK");
    // A refused unmount ends the run: the volume is still mounted, so neither a label nor a mount
    // call may follow.
    QTest::newRow("busy volume") << QStringList{"Unmount"} << QStringList{"Unmount"} << false
                                 << QString();
    // The label was already set when the mount failed, so the result is labelled but without a
    // mount point.
    QTest::newRow("mount fails") << QStringList{"Mount"} << all << true << QString();
}

void TestUdisksRelabel::callsInOrder() {
    QFETCH(QStringList, failing);
    QFETCH(QStringList, calls);
    QFETCH(bool, labelled);
    QFETCH(QString, mountPoint);
    // The row name goes into the connection names, which gives each row fresh connections instead
    // of those of the row before.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    FakeUdisksFilesystem service(bus_->connect("service " + tag));
    QVERIFY(service.publish());
    service.failing = failing;

    UdisksRelabel relabel(bus_->connect("client " + tag));
    QSignalSpy finished(&relabel, &VolumeRelabel::finished);
    QVERIFY(relabel.start(QStringLiteral("sdb1"), QStringLiteral("O'NEIL \\1")));
    QVERIFY(relabel.isRunning());
    // A second start during a run must be refused and leave the first untouched; "SECOND" must not
    // turn up in the calls compared below.
    QVERIFY(!relabel.start(QStringLiteral("sdb1"), QStringLiteral("SECOND")));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(service.calls, calls);
    // The signal carries first whether the label was set, then the new mount point, which is empty
    // if the volume is not mounted.
    QCOMPARE(finished[0][0].toBool(), labelled);
    QCOMPARE(finished[0][1].toString(), mountPoint);
    QVERIFY(!relabel.isRunning());
}

void TestUdisksRelabel::eventsRunWhileTheServiceWaits() {
    FakeUdisksFilesystem service(bus_->connect("slow service"));
    QVERIFY(service.publish());
    service.delayMs = 400;
    UdisksRelabel relabel(bus_->connect("slow client"));
    QSignalSpy finished(&relabel, &VolumeRelabel::finished);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // At 20 ms a tick, 1.2 s has room for about 60 ticks. The test asks for only 10, which leaves
    // slack for a busy machine but still fails if the event loop is blocked.
    ticker.start(20);
    QVERIFY(relabel.start(QStringLiteral("sdb1"), QStringLiteral("STICK")));
    // start() returns at once; the three answers take 1.2 s together.
    QCOMPARE(ticks, 0);
    QVERIFY(finished.wait(10000));
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QCOMPARE(service.calls.size(), 3);
}

// The window closes while UDisks2 is still setting the label.
void TestUdisksRelabel::goingAwayMountsAgain() {
    FakeUdisksFilesystem service(bus_->connect("left service"));
    QVERIFY(service.publish());
    service.delayMs = 200;
    auto relabel = std::make_unique<UdisksRelabel>(bus_->connect("left client"));
    QVERIFY(relabel->start(QStringLiteral("sdb1"), QStringLiteral("STICK")));
    // The fake notes calls on arrival, so two entries mean that SetLabel was received while its
    // reply is still up to 200 ms away.
    QTRY_COMPARE(service.calls.size(), 2); // unmounted, the label under way
    relabel.reset();
    // Mount has to come although the object that started the run is gone; the retrying compare
    // keeps the event loop going until it does.
    QTRY_COMPARE(service.calls, QStringList({"Unmount", "SetLabel STICK", "Mount"}));

    // Gone with the unmount still on its way: it happens all the same, so
    // the volume is mounted again after it.
    service.calls.clear();
    relabel = std::make_unique<UdisksRelabel>(bus_->connect("left client"));
    QVERIFY(relabel->start(QStringLiteral("sdb1"), QStringLiteral("STICK")));
    // One entry means Unmount has arrived but is not yet answered.
    QTRY_COMPARE(service.calls.size(), 1);
    relabel.reset();
    // No SetLabel in between: with the owner gone, the run only restores the mount.
    QTRY_COMPARE(service.calls, QStringList({"Unmount", "Mount"}));
}

// Both halves expect start() to accept the job and the failure to come through the signal, first
// with a bus that lacks the service, then with no bus at all.
void TestUdisksRelabel::noServiceIsARefusal() {
    UdisksRelabel relabel(bus_->connect("lonely client"));
    QSignalSpy finished(&relabel, &VolumeRelabel::finished);
    QVERIFY(relabel.start(QStringLiteral("sdb1"), QStringLiteral("STICK")));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished[0][0].toBool(), false);
    QCOMPARE(finished[0][1].toString(), QString());

    UdisksRelabel unconnected(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent"), QStringLiteral("nowhere")));
    QSignalSpy none(&unconnected, &VolumeRelabel::finished);
    QVERIFY(unconnected.start(QStringLiteral("sdb1"), QStringLiteral("STICK")));
    // wait() counts only signals that arrive while it waits, so the refusal must be emitted after
    // start() has returned, even without a connection.
    QVERIFY(none.wait(10000));
    QCOMPARE(none[0][0].toBool(), false);
}

void TestUdisksRelabel::objectPath() {
    QCOMPARE(UdisksRelabel::objectPath("sdb1"),
             QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"));
    // D-Bus path elements allow only letters, digits and underscores. The hyphen, byte 2d,
    // therefore becomes "_2d".
    QCOMPARE(UdisksRelabel::objectPath("dm-0"),
             QStringLiteral("/org/freedesktop/UDisks2/block_devices/dm_2d0"));
}

QTEST_GUILESS_MAIN(TestUdisksRelabel)
#include "test_udisks_relabel.moc"
