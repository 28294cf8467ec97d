#include "app/config.h"
#include "app/frmMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <windows.h>

#include <dbt.h>

// Runs on Wine's window platform (not offscreen): the messages reach real
// windows. scripts/test-windows.sh leaves K: as the only removable drive.
namespace {

void broadcast(WPARAM event, DWORD deviceType = DBT_DEVTYP_VOLUME) {
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = deviceType;
    // One bit per drive letter, counted from A: 'K' - 'A' is 10, so the mask is 0x400.
    volume.dbcv_unitmask = 1U << ('K' - 'A');
    DWORD_PTR result = 0;
    // Sent, not posted: the message carries a pointer to a local variable, which must stay valid
    // until the windows have handled it.
    SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume),
                        SMTO_ABORTIFHUNG, 2000, &result);
}

} // namespace

class TestWinDeviceChange : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (qEnvironmentVariable("ORVANTA_WINE_DRIVES") != QLatin1String("defined")) {
            QSKIP("needs the drives that scripts/test-windows.sh defines");
        }
        QVERIFY(m_programFolder.isValid());
        AppConfig config;
        config.programFolder = m_programFolder.path() + u'/';
        config.startupDelayMs = 24 * 3600 * 1000; // no update check during the test
        // Nothing listens here: a check that starts anyway fails at once.
        config.servers.updateServerBase = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        m_window = std::make_unique<frmMain>(config);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_root = m_window->findChild<QLabel*>(QStringLiteral("lblLW"));
        m_auto = m_window->findChild<QCheckBox*>(QStringLiteral("chkAuto"));
        // The panel's file system is the stick's while it is there, empty
        // once it is gone (the update button's caption also depends on
        // whether a receiver can be chosen).
        m_fileSystem = m_window->findChild<QLineEdit*>(QStringLiteral("txtFAT"));
        QVERIFY(m_root && m_auto && m_fileSystem);
        QTRY_COMPARE(m_root->text(), QStringLiteral("K:\\"));
        QVERIFY(!m_fileSystem->text().isEmpty());
    }

    void ignoredWithAutomaticDetectionOff() {
        m_auto->setChecked(false);
        broadcast(DBT_DEVICEREMOVECOMPLETE);
        QTest::qWait(200);
        QVERIFY(!m_fileSystem->text().isEmpty());
    }

    void otherDevicesAreIgnored() {
        m_auto->setChecked(true);
        broadcast(DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT);
        QTest::qWait(200);
        QVERIFY(!m_fileSystem->text().isEmpty());
    }

    void removalAndArrivalWithAutomaticDetectionOn() {
        m_auto->setChecked(true);
        broadcast(DBT_DEVICEREMOVECOMPLETE);
        QTRY_VERIFY(m_fileSystem->text().isEmpty());
        broadcast(DBT_DEVICEARRIVAL);
        QTRY_VERIFY(!m_fileSystem->text().isEmpty());
        QCOMPARE(m_root->text(), QStringLiteral("K:\\"));
    }

    void cleanupTestCase() { m_window.reset(); }

private:
    QTemporaryDir m_programFolder;
    std::unique_ptr<frmMain> m_window;
    QLabel* m_root = nullptr;
    QCheckBox* m_auto = nullptr;
    QLineEdit* m_fileSystem = nullptr;
};

QTEST_MAIN(TestWinDeviceChange)
#include "test_win_devicechange.moc"
