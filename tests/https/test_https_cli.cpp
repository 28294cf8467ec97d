// The terminal modes on an https:// server address: the certificate is checked
// against the system's store, a refusal is "Verbindungs-Fehler" with the TLS
// reason and no request is sent; a certificate the store vouches for gives the
// catalogue and an update onto a stick like plain HTTP.

#include "demoserver.h"
#include "support/mountsandbox.h"
#include "support/testfiles.h"
#include "support/tlsfixture.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <memory>

namespace {

struct Run {
    // The exit code stays at -1 only until runTool fills all three fields at once from the ended
    // process.
    int exitCode = -1;
    QString out;
    QString err;
};

// Both this and runTool take their folders from environment variables, so the test needs
// ORVANTA_SOURCE_DIR and ORVANTA_PROGRAM_DIR set by whoever starts it.
QString demoRoot() {
    return qEnvironmentVariable("ORVANTA_SOURCE_DIR") + QStringLiteral("/demo");
}

// The demo tree over TLS (or plain HTTP without a configuration); every request
// it answers is logged.
struct Server {
    // Port 0 lets the system pick a free port, which folder() then reads back from the server. A
    // constructor can't return the result of listen, so it is kept for the tests to check.
    explicit Server(std::optional<QSslConfiguration> tls)
        : log(&requests), demo(DocRoot(demoRoot()), &log, nullptr, std::move(tls)) {
        listening = demo.listen(0);
    }
    // The scheme is passed in rather than derived from the server, so httpsToPlainServer can use
    // an https address for a server that speaks plain HTTP.
    QString folder(const char* scheme) const {
        return QStringLiteral("%1://127.0.0.1:%2/orvanta/download/")
            .arg(QLatin1String(scheme))
            .arg(demo.port());
    }

    // The order of these members matters: the log writes into the string and the server holds a
    // pointer to the log, so each must be built before, and destroyed after, the one that uses it.
    QString requests;
    QTextStream log;
    DemoServer demo;
    bool listening = false;
};

// The server answers on this process's event loop, so the tool runs alongside.
Run runTool(const QStringList& arguments) {
    const QString programDir = qEnvironmentVariable("ORVANTA_PROGRAM_DIR");
    QProcess process;
    process.setProgram(programDir + QStringLiteral("/orvanta-usb-tool"));
    process.setArguments(arguments + QStringList{"--program-folder", programDir});
    // The spy is connected before the start, so even a very quick end of the tool is recorded.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    // Waiting on the spy runs the event loop, which the server in this process needs to answer.
    // QProcess's own blocking wait in its place would leave the tool without answers. A tool that
    // can't be started emits no finished signal and so uses up the full 30 seconds.
    if (!finished.wait(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The update page points at port 1 of this machine, so a run doesn't depend on any host outside
// it.
QStringList catalogueArguments(const QString& folder) {
    return {"--catalogue", "--server", folder, "--update-page", "https://127.0.0.1:1/"};
}

} // namespace

class TestHttpsCli : public QObject {
    Q_OBJECT
private slots:
    // The reason is compared word for word with what stands between the parentheses of the
    // message, so a TLS library with other wording needs these rows changed.
    void refused_data() {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("trustTestAuthority");
        QTest::addColumn<QString>("reason");
        QTest::newRow("self-signed")
            << "self-signed" << false << "SSL certificate problem: self-signed certificate";
        QTest::newRow("authority not in the store")
            << "server" << false
            << "SSL certificate problem: unable to get local issuer certificate";
        // The authority is trusted in this row, which leaves the host name as the only ground for
        // a refusal.
        QTest::newRow("issued for another host name")
            << "other-name" << true
            << "SSL: no alternative certificate subject name matches target host name '127.0.0.1'";
    }
    void refused() {
        QFETCH(QString, certificate);
        QFETCH(bool, trustTestAuthority);
        QFETCH(QString, reason);
        // The private mounts are entered before the certificates are made, since TestCertificates
        // is then told to place its trust inside them. The other two rows go without.
        if (trustTestAuthority) {
            ORVANTA_IN_PRIVATE_MOUNTS();
        }
        const TestCertificates certificates(trustTestAuthority
                                                ? TestCertificates::Trust::InPrivateMounts
                                                : TestCertificates::Trust::Nowhere);
        QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
        Server server(certificates.server(certificate));
        QVERIFY(server.listening);

        const Run run = runTool(catalogueArguments(server.folder("https")));

        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.startsWith("Verbindungs-Fehler\n"), qPrintable(run.err));
        // For the first row the expected text ends in "(SSL certificate problem: self-signed
        // certificate).", after the full address of usb-version.txt, the file whose loading
        // failed.
        const QString detail = server.folder("https") +
                               "usb-version.txt: Die sichere Verbindung zum Server kam nicht "
                               "zustande (" +
                               reason + ").";
        QVERIFY2(run.err.contains(detail), qPrintable(run.err));
        QVERIFY2(server.requests.isEmpty(), qPrintable(server.requests));
    }

    // The wrong scheme for the server says so instead of passing for a dead server.
    void httpsToPlainServer() {
        // Without a configuration the server speaks plain HTTP, while the address below still says
        // https.
        Server server(std::nullopt);
        QVERIFY(server.listening);
        const Run run = runTool(catalogueArguments(server.folder("https")));
        QCOMPARE(run.exitCode, 3);
        // Only the fixed part up to the parenthesis is checked; the reason behind it is left open.
        QVERIFY2(run.err.contains("Die sichere Verbindung zum Server kam nicht zustande ("),
                 qPrintable(run.err));
    }

    void trustedLoadsAndUpdates() {
        ORVANTA_IN_PRIVATE_MOUNTS();
        const TestCertificates certificates(TestCertificates::Trust::InPrivateMounts);
        QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
        Server server(certificates.server("server"));
        QVERIFY(server.listening);

        const Run check = runTool(catalogueArguments(server.folder("https")));
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
        QVERIFY2(check.out.contains("Version: 1.5 (aktuell)"), qPrintable(check.out));
        QVERIFY(check.out.contains("Status: Updates geladen."));

        QTemporaryDir stick;
        // The update is a second process, so it can't reuse the connection of the check above and
        // has to verify the certificate itself.
        const Run update =
            runTool({"--update", "--stick", stick.path(), "--model", "0", "--settings",
                     "Deutschland", "--yes", "--server", server.folder("https")});
        QVERIFY2(update.exitCode == 0, qPrintable(update.err));
        // The demo tree keeps these files with an added ".txt", and the stick must get them under
        // the name without it: breeze_plus_v2.14.bin.txt is compared with breeze_plus_v2.14.bin.
        const QString served = demoRoot() + QStringLiteral("/orvanta/download/");
        QCOMPARE(readAllOrMissing(stick.filePath("breeze_plus_v2.14.bin")),
                 readAll(served + "breeze_plus_v2.14.bin.txt"));
        QCOMPARE(readAllOrMissing(stick.filePath("breeze_plus_astra_de.sdx")),
                 readAll(served + "breeze_plus_astra_de.sdx.txt"));
        // Only the presence of autorun.inf is checked, not its content.
        QVERIFY(QFile::exists(stick.filePath("autorun.inf")));
    }
};

QTEST_GUILESS_MAIN(TestHttpsCli)
#include "test_https_cli.moc"
