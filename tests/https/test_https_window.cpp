// The window's start-up check on an https:// server address: a certificate the
// system store does not vouch for ends in the same "Verbindungs-Fehler" box as a
// dead server, its detail naming the TLS reason; a vouched-for one loads.

#include "app/statuspanel.h"
#include "demoserver.h"
#include "support/answeredmsgbox.h"
#include "support/mainwindowfixture.h"
#include "support/mountsandbox.h"
#include "support/tlsfixture.h"
#include "ui_frmMain.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Takes the port from the server, so it gives a usable address only after listen succeeded.
QUrl demoFolder(const DemoServer& server) {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/orvanta/download/").arg(server.port()));
}

DocRoot demoRoot() {
    return DocRoot(qEnvironmentVariable("ORVANTA_SOURCE_DIR") + QStringLiteral("/demo"));
}

} // namespace

class TestHttpsWindow : public QObject {
    Q_OBJECT
private slots:
    void untrustedCertificateIsNoConnection() {
        // Made without a trust argument and without private mounts: nothing here needs the system
        // store to know the certificate.
        TestCertificates certificates;
        QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
        DemoServer server(demoRoot(), nullptr, nullptr, certificates.server("self-signed"));
        QVERIFY(server.listen(0));
        MainWindowFixture fixture;
        // The address has to be in the configuration before startLoaded, because the check runs
        // during start-up. The box recorder is set up before it for the same reason.
        fixture.config.servers.updateServerBase = demoFolder(server);
        AnsweredMsgBoxes boxes;
        frmMain* window = fixture.startLoaded();
        QVERIFY(window);

        // Comparing the whole list also rules out a second box after the first.
        QCOMPARE(boxes.titles(), QStringList{"Verbindungs-Fehler"});
        // value(0) gives an empty string if no detail was recorded, where indexing would go out of
        // range.
        QCOMPARE(boxes.shownDetails.value(0),
                 demoFolder(server).toString() +
                     "usb-version.txt: Die sichere Verbindung zum Server kam nicht zustande (SSL "
                     "certificate problem: self-signed certificate).");
        QCOMPARE(window->statusPanel2().text(), QString("Keine Internetverbindung"));
        // The button text can hold an ampersand that marks its shortcut key, so it is taken out
        // before comparing.
        QCOMPARE(window->ui().cmdChoose->text().remove(u'&'), QString("Keine Verbindung"));
        QVERIFY(!window->ui().cmdChoose->isEnabled());
    }

    void trustedCertificateLoads() {
        ORVANTA_IN_PRIVATE_MOUNTS();
        const TestCertificates certificates(TestCertificates::Trust::InPrivateMounts);
        QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
        DemoServer server(demoRoot(), nullptr, nullptr, certificates.server("server"));
        QVERIFY(server.listen(0));
        MainWindowFixture fixture;
        fixture.config.servers.updateServerBase = demoFolder(server);
        AnsweredMsgBoxes boxes;
        frmMain* window = fixture.startLoaded();
        QVERIFY(window);

        // If a box did appear, its detail is printed as the reason for the failure.
        QVERIFY2(boxes.calls.isEmpty(), qPrintable(boxes.shownDetails.join('\n')));
        QCOMPARE(window->statusPanel2().text(), QString("Updates geladen."));
        // A loaded catalogue shows in the window as well: the first firm can be chosen and is the
        // one selected.
        QVERIFY(window->Firm_Option(0).isEnabled());
        QCOMPARE(window->SelFirm(), 0);
    }
};

// Written out because the window needs a QApplication, which has to exist before any widget does;
// the guiless macro of the console tests creates only a QCoreApplication.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestHttpsWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_https_window.moc"
