// `orvanta-usb-tool --catalogue` against a server that means harm: the terminal mode
// must end with "Verbindungs-Fehler", in bounded memory and time.

#include "support/testserver.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Run {
    bool ended = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

constexpr char kFolder[] = "/orvanta/download/";

// prefix runs the tool under another program (prlimit).
// AddressSanitizer reserves terabytes of address space up front, so in a
// sanitizer build the program runs without the limit (the size bound is still
// what ends the download).
QStringList addressSpaceLimit() {
#if defined(__SANITIZE_ADDRESS__)
    return {};
#else
    return {"prlimit", "--as=1073741824", "--"};
#endif
}

Run runCatalogue(const TestServer& server, const QStringList& prefix = {},
                 const QByteArray& limits = {}) {
    QProcess process;
    const QString tool = qEnvironmentVariable("ORVANTA_PROGRAM_DIR") + "/orvanta-usb-tool";
    QStringList arguments = prefix;
    arguments << tool << "--catalogue"
              << "--server" << server.url(kFolder).toString() << "--update-page"
              << server.url("/update").toString();
    process.setProgram(arguments.takeFirst());
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ORVANTA_DOWNLOAD_LIMITS", QString::fromLatin1(limits));
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    Run run;
    run.ended = finished.wait(60000);
    if (!run.ended) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString file(const char* name) {
    return QString::fromLatin1(kFolder) + QLatin1String(name);
}

} // namespace

class TestCliHostile : public QObject {
    Q_OBJECT
private slots:
    // Without a bound the program grew by a gigabyte a second until the kernel
    // stopped it; under a limit of 1 GiB of address space it must end on its own.
    void endlessVersionFileInBoundedMemory() {
        TestServer server;
        TestResponse endless;
        endless.endless = true;
        endless.body = QByteArray(256 * 1024, '1');
        server.script(file("usb-version.txt"), endless);
        const Run run = runCatalogue(server, addressSpaceLimit());
        QVERIFY(run.ended);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QVERIFY2(run.exitCode == 3, qPrintable(run.err));
        QVERIFY2(run.err.startsWith("Verbindungs-Fehler\n"), qPrintable(run.err));
    }

    void endlessCatalogueIsAFailure() {
        TestServer server;
        server.serve(file("usb-version.txt"), "1.5");
        server.serve(file("usb-news.csv"), "A;B;C;D");
        TestResponse endless;
        endless.endless = true;
        server.script(file("usb-list.csv"), endless);
        const Run run = runCatalogue(server, addressSpaceLimit());
        QVERIFY(run.ended);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 3);
    }

    // One byte now and then keeps the stall limit quiet, never the rate limit. The
    // window is shortened for the test; the trickle would take an hour.
    void trickleEndsTheCheck() {
        TestServer server;
        TestResponse trickle;
        trickle.body = QByteArray(3600, '1');
        trickle.trickleBytes = 1;
        trickle.trickleIntervalMs = 1000;
        server.script(file("usb-version.txt"), trickle);
        const Run run = runCatalogue(server, {}, "window=2000");
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.startsWith("Verbindungs-Fehler\n"), qPrintable(run.err));
    }

    void compressedOrMisdescribedVersion_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("gzip") << QByteArray("Content-Encoding") << QByteArray("gzip");
        QTest::newRow("negative length") << QByteArray("Content-Length") << QByteArray("-3");
        QTest::newRow("two lengths") << QByteArray("Content-Length") << QByteArray("3, 2");
    }
    // "1.5" read from a body the program cannot vouch for is no answer.
    void compressedOrMisdescribedVersion() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        TestServer server;
        TestResponse version;
        version.body = "1.5";
        version.sendContentLength = name != "Content-Length";
        version.extraHeaders = {{name, value}};
        server.script(file("usb-version.txt"), version);
        const Run run = runCatalogue(server);
        QVERIFY(run.ended);
        QVERIFY2(run.exitCode == 3, qPrintable(run.err));
        QVERIFY2(run.out.contains("Version: keine Verbindung"), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestCliHostile)
#include "test_download_cli_hostile.moc"
