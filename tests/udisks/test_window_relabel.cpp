// "Benennen" in the real window on a stick mounted from a disk device: the
// rename goes to a stand-in UDisks2 on a private bus, the window keeps
// running while the service takes its time, and the panel then shows the
// stick with its new label at its new mount point.

#include "fakeudisks.h"
#include "support/mainwindowfixture.h"
#include "support/overridablevolumes.h"
#include "ui_frmMain.h"

#include <QTest>

namespace {

// The machine of the fixture, except that its stick counts as a real disk
// volume, which only the disk service may relabel. directRenames counts the
// labels asked of the volume service itself.
std::unique_ptr<OverridableVolumes> diskVolumes(const std::string& sysroot,
                                                std::shared_ptr<int> directRenames) {
    auto service = std::make_unique<OverridableVolumes>(sysroot);
    volumes::VolumeService& real = *service->real();
    service->onSetVolumeLabel = [directRenames](const std::string&, const std::string&) {
        ++*directRenames;
        return false;
    };
    service->onRelabelDevice = [&real](const std::string& root) {
        return real.mountedVolume(root) ? std::string("sdb1") : std::string();
    };
    return service;
}

} // namespace

class TestWindowRelabel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void renamedThroughTheDiskService();
    void refusedWithoutTheService();

private:
    std::unique_ptr<PrivateBus> bus_;
};

void TestWindowRelabel::initTestCase() {
    bus_ = std::make_unique<PrivateBus>();
    if (bus_->address.isEmpty()) {
        QSKIP("dbus-daemon did not start");
    }
    // The window asks the system bus; here that is the private one.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address.toUtf8());
}

void TestWindowRelabel::renamedThroughTheDiskService() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    addStick(fixture.sysroot, "sdb", 1, "/media/anna/STICK", "STICK");
    const auto directRenames = std::make_shared<int>(0);
    auto machine = diskVolumes(fixture.sysroot.sysroot(), directRenames);
    fixture.window = std::make_unique<frmMain>(fixture.config, std::move(machine));
    frmMain& window = *fixture.window;
    window.show();
    QCOMPARE(window.ui().txtDT_Cap->text(), QStringLiteral("STICK"));

    FakeUdisksFilesystem service(bus_->connect("window service"));
    QVERIFY(service.publish());
    service.delayMs = 300;
    service.mountedAt = fixture.sysroot.at("/media/anna/");
    // What the desktop does on Mount: the volume appears under its new label.
    service.onMount = [&fixture](const QString& label) {
        const QString table = fixture.sysroot.at("/proc/self/mountinfo");
        QFile file(table);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray lines =
            file.readAll().replace("/media/anna/STICK", "/media/anna/" + label.toUtf8());
        file.close();
        fixture.sysroot.writeFile("/proc/self/mountinfo", lines);
        QDir().mkpath(fixture.sysroot.at("/media/anna/" + label));
        fixture.sysroot.addUdevData(
            "8:17", {"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL_ENC=" + label});
    };

    window.ui().txtDT_Cap->setText(QStringLiteral("ORVANTA"));
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    QTest::mouseClick(window.ui().Command1, Qt::LeftButton);
    // The click returned with the service still to answer all three calls.
    QVERIFY(window.isRelabelling());
    QVERIFY(!window.ui().Command1->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isRelabelling(), 10000);
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));

    QCOMPARE(service.calls, QStringList({"Unmount", "SetLabel ORVANTA", "Mount"}));
    QCOMPARE(*directRenames, 0);
    QCOMPARE(window.ui().lblLW->text(), fixture.sysroot.at("/media/anna/ORVANTA/"));
    QCOMPARE(window.ui().txtDT_Cap->text(), QStringLiteral("ORVANTA"));
    QVERIFY(window.ui().Command1->isEnabled());
    QVERIFY(fixture.messages.calls.isEmpty());
}

void TestWindowRelabel::refusedWithoutTheService() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    addStick(fixture.sysroot, "sdb", 1, "/media/anna/STICK", "STICK");
    const auto directRenames = std::make_shared<int>(0);
    auto machine = diskVolumes(fixture.sysroot.sysroot(), directRenames);
    fixture.window = std::make_unique<frmMain>(fixture.config, std::move(machine));
    frmMain& window = *fixture.window;
    window.show();

    window.ui().txtDT_Cap->setText(QStringLiteral("ORVANTA"));
    window.Command1_Click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isRelabelling(), 10000);
    // As with any refused rename: the panel keeps what the user typed.
    QCOMPARE(window.ui().lblLW->text(), fixture.sysroot.at("/media/anna/STICK/"));
    QCOMPARE(window.ui().txtDT_Cap->text(), QStringLiteral("ORVANTA"));
    QVERIFY(window.ui().Command1->isEnabled());
    QCOMPARE(*directRenames, 0);
    QVERIFY(fixture.messages.calls.isEmpty());
}

QTEST_MAIN(TestWindowRelabel)
#include "test_window_relabel.moc"
