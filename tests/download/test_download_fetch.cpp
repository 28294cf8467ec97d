/*
 * Checks what a caller of UrlFetch receives by running HTTP requests against a scripted test
 * server. A test scripts an answer for a path on m_server, fetch() drives the request through the
 * event loop until finished arrives, and the collected signals are compared with the script. The
 * server and its request log outlive a single test, so the tests that count requests clear the log
 * first. A failed fetch has to hand over an empty body, and an aborted one has to stay silent.
 */
#include "downloadfixtures.h"
#include "support/testserver.h"
#include "update/download/networkaccess.h"
#include "update/download/urlfetch.h"

#include <QSignalSpy>
#include <QTest>

using net::DownType;
using net::UrlFetch;

namespace {

// texts and toolTips grow together, one entry each per status signal, so equal indexes belong to
// the same signal. ok stays false when the fetch does not finish.
struct FetchOutcome {
    bool ok = false;
    QByteArray body;
    QStringList texts;
    QStringList toolTips;
    QList<QPair<qint64, qint64>> progress;
};

// Runs one fetch to its end.
FetchOutcome fetch(const QUrl& url, DownType type = DownType::Catalogue, int stallMs = 0) {
    UrlFetch request(url, type);
    // With 0 the request keeps the process-wide default limit, which globalStallLimitApplies
    // depends on.
    if (stallMs > 0) {
        request.setStallTimeoutMs(stallMs);
    }
    FetchOutcome outcome;
    QObject::connect(&request, &UrlFetch::status, [&](const QString& text, const QString& tip) {
        outcome.texts << text;
        outcome.toolTips << tip;
    });
    QObject::connect(&request, &UrlFetch::progress, [&](qint64 received, qint64 total) {
        outcome.progress.append({received, total});
    });
    QSignalSpy finished(&request, &UrlFetch::finished);
    request.start();
    // wait() counts only signals that arrive after it is called, so the fetch has to report its
    // end from the event loop and not from inside start(). On a timeout the spy is empty and at(0)
    // must not be reached.
    if (!finished.wait(20000)) {
        qWarning("fetch of %s did not finish", qPrintable(url.toString()));
        return outcome;
    }
    outcome.ok = finished.at(0).at(0).toBool();
    outcome.body = finished.at(0).at(1).toByteArray();
    if (!outcome.ok) {
        qInfo("fetch failed: %s", qPrintable(request.errorText()));
    }
    return outcome;
}

} // namespace

class TestUrlFetch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bodyIsByteExact_data();
    void bodyIsByteExact();
    void failedFetches_data();
    void failedFetches();
    void unreachableServerFails();
    void globalStallLimitApplies();
    void requestBypassesCaches();
    void followsRedirectOnSameServer();
    void usesSystemProxy();
    void statusDots_data();
    void statusDots();
    void progressReportsTotal_data();
    void progressReportsTotal();
    void abortIsSilent();

private:
    TestServer m_server;
};

void TestUrlFetch::initTestCase() {
    // When initTestCase fails, QtTest runs none of the test functions, so a server that cannot
    // listen is reported once.
    QVERIFY(m_server.isListening());
}

void TestUrlFetch::bodyIsByteExact_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("sendLength");
    QTest::newRow("every byte value") << allByteValues(3 * 256) << true;
    QTest::newRow("exactly one block") << allByteValues(2048) << true;
    // 307207 bytes are 150 whole blocks of 2048 and 7 bytes more, so a lost last partial block
    // would show.
    QTest::newRow("many blocks") << allByteValues(300 * 1024 + 7) << true;
    // Without a length there is no announced size to compare with, and the end of the answer has
    // to count as success.
    QTest::newRow("no Content-Length") << allByteValues(5000) << false;
    // An empty answer is a success for UrlFetch, while StreamingDownload reports it as
    // FetchFailed.
    QTest::newRow("empty 200") << QByteArray() << true;
}

void TestUrlFetch::bodyIsByteExact() {
    QFETCH(QByteArray, body);
    QFETCH(bool, sendLength);
    TestResponse response;
    response.body = body;
    response.sendContentLength = sendLength;
    m_server.script("/exact", response);

    const FetchOutcome outcome = fetch(m_server.url("/exact"));
    QVERIFY(outcome.ok);
    QCOMPARE(outcome.body.size(), body.size());
    QCOMPARE(outcome.body, body);
}

void TestUrlFetch::failedFetches_data() {
    QTest::addColumn<TestResponse>("response");
    const QByteArray body = allByteValues(10000);
    TestResponse notFound;
    notFound.status = 404;
    notFound.body = "<html>Die Seite gibt es nicht</html>";
    QTest::newRow("404 with error page") << notFound;
    TestResponse serverError;
    serverError.status = 500;
    serverError.body = "1.5";
    QTest::newRow("500") << serverError;
    TestResponse cut;
    cut.body = body;
    // 6000 of 10000 bytes arrive. The fetch has to fail and must not pass on the part it already
    // holds.
    cut.cutAfter = 6000;
    QTest::newRow("body cut short of Content-Length") << cut;
    TestResponse stalled;
    stalled.body = body;
    stalled.stallAfter = 4096;
    QTest::newRow("stall in the body") << stalled;
    TestResponse silent;
    silent.body = body;
    silent.stallAfter = 0;
    QTest::newRow("stall after the headers") << silent;
    TestResponse late;
    late.body = body;
    // Ten times the 300 ms that failedFetches() sets as its stall limit, so waiting for the first
    // byte is limited too.
    late.delayMs = 3000;
    QTest::newRow("no answer within the limit") << late;
}

void TestUrlFetch::failedFetches() {
    QFETCH(TestResponse, response);
    m_server.script("/fails", response);
    const FetchOutcome outcome = fetch(m_server.url("/fails"), DownType::Firmware, 300);
    QVERIFY(!outcome.ok);
    QVERIFY(outcome.body.isEmpty());
}

void TestUrlFetch::unreachableServerFails() {
    const FetchOutcome outcome =
        fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/usb-version.txt").arg(closedPort())));
    QVERIFY(!outcome.ok);
    QVERIFY(outcome.body.isEmpty());
}

void TestUrlFetch::globalStallLimitApplies() {
    TestResponse stalled;
    stalled.body = allByteValues(4096);
    stalled.stallAfter = 100;
    m_server.script("/stall-global", stalled);
    const int before = net::defaultStallTimeoutMs();
    net::setDefaultStallTimeoutMs(300);
    const FetchOutcome outcome = fetch(m_server.url("/stall-global"));
    // Restored before the check, because a failing QVERIFY returns at once and would leave 300 ms
    // in force for the tests that follow.
    net::setDefaultStallTimeoutMs(before);
    QVERIFY(!outcome.ok);
}

void TestUrlFetch::requestBypassesCaches() {
    m_server.serve("/usb-list.csv", "a;b;c\r\n");
    m_server.clearRequests();
    QVERIFY(fetch(m_server.url("/usb-list.csv")).ok);
    // One recorded request also shows that the fetch did not ask twice.
    QCOMPARE(m_server.requests().size(), 1);
    const RecordedRequest& request = m_server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QByteArray("/usb-list.csv"));
    QCOMPARE(request.header("User-Agent"), QByteArray("Tarmik:INET"));
    QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    QCOMPARE(request.header("Pragma"), QByteArray("no-cache"));
}

void TestUrlFetch::followsRedirectOnSameServer() {
    TestResponse moved;
    moved.status = 302;
    // The redirect has a body of its own, which must not end up in front of the real file or in
    // place of it.
    moved.body = "moved";
    moved.extraHeaders.append({"Location", m_server.url("/new").toEncoded()});
    m_server.script("/old", moved);
    m_server.serve("/new", "the real file");
    const FetchOutcome outcome = fetch(m_server.url("/old"));
    QVERIFY(outcome.ok);
    QCOMPARE(outcome.body, QByteArray("the real file"));
}

// The test server plays the proxy named in the environment; the host behind it
// does not exist, so a request that bypassed the proxy would fail.
void TestUrlFetch::usesSystemProxy() {
    const QByteArray target = "http://update.orvanta.invalid/orvanta/download/usb-version.txt";
    // Scripted under the whole URL, because a client sends a proxy the absolute URL in the request
    // line. A direct request would carry only the path.
    m_server.serve(QString::fromLatin1(target), "1.5");
    m_server.clearRequests();
    const QByteArray before = qgetenv("http_proxy");
    qputenv("http_proxy", m_server.base().toEncoded());
    const FetchOutcome outcome = fetch(QUrl(QString::fromLatin1(target)));
    // qgetenv returns an empty array for an unset variable, so that case is unset again. This too
    // happens before the first check can leave the function.
    if (before.isEmpty()) {
        qunsetenv("http_proxy");
    } else {
        qputenv("http_proxy", before);
    }
    QVERIFY(outcome.ok);
    QCOMPARE(outcome.body, QByteArray("1.5"));
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(m_server.requests().first().path, target);
}

void TestUrlFetch::statusDots_data() {
    QTest::addColumn<DownType>("type");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("toolTip");
    // 40 * 2048 + 1 bytes make 41 blocks, since a last block of one byte counts. Firmware gains a
    // dot after every 20 blocks, so block 41 brings the third.
    QTest::newRow("firmware, 41 blocks")
        << DownType::Firmware << qsizetype(40 * 2048 + 1)
        << QStringList{"Firmware-Update .", "Firmware-Update ..", "Firmware-Update ..."}
        << QStringLiteral("Firmwareupdate läuft...");
    // One byte less than the row above: no empty 41st block may be counted, and the text stops at
    // two dots.
    QTest::newRow("firmware, 40 whole blocks")
        << DownType::Firmware << qsizetype(40 * 2048)
        << QStringList{"Firmware-Update .", "Firmware-Update .."}
        << QStringLiteral("Firmwareupdate läuft...");
    QTest::newRow("settings, 5 blocks")
        << DownType::Settings << qsizetype(4 * 2048 + 100)
        << QStringList{"Settings-Update .", "Settings-Update ..", "Settings-Update ..."}
        << QStringLiteral("Settingsupdate läuft...");
    QTest::newRow("settings, exactly 2048 bytes")
        << DownType::Settings << qsizetype(2048) << QStringList{"Settings-Update ."}
        << QStringLiteral("Settingsupdate läuft...");
    QTest::newRow("catalogue shows nothing")
        << DownType::Catalogue << qsizetype(41 * 2048) << QStringList{} << QString();
}

void TestUrlFetch::statusDots() {
    QFETCH(DownType, type);
    QFETCH(qsizetype, size);
    QFETCH(QStringList, texts);
    QFETCH(QString, toolTip);
    m_server.serve("/dots", allByteValues(size));
    const FetchOutcome outcome = fetch(m_server.url("/dots"), type);
    QVERIFY(outcome.ok);
    // 41 blocks give three texts and not 41, so a status is sent only when the text changes.
    QCOMPARE(outcome.texts, texts);
    for (const QString& tip : outcome.toolTips) {
        QCOMPARE(tip, toolTip);
    }
}

void TestUrlFetch::progressReportsTotal_data() {
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<qint64>("total");
    QTest::newRow("with Content-Length") << true << qint64(50000);
    // -1 is the reported total while the size is unknown, and it has to stay the same in every
    // signal.
    QTest::newRow("without Content-Length") << false << qint64(-1);
}

void TestUrlFetch::progressReportsTotal() {
    QFETCH(bool, sendLength);
    QFETCH(qint64, total);
    TestResponse response;
    response.body = allByteValues(50000);
    response.sendContentLength = sendLength;
    m_server.script("/progress", response);
    const FetchOutcome outcome = fetch(m_server.url("/progress"));
    QVERIFY(outcome.ok);
    QVERIFY(!outcome.progress.isEmpty());
    for (const auto& [received, reportedTotal] : outcome.progress) {
        QCOMPARE(reportedTotal, total);
        QVERIFY(received <= 50000);
    }
    QCOMPARE(outcome.progress.last().first, qint64(50000));
}

void TestUrlFetch::abortIsSilent() {
    TestResponse stalled;
    stalled.body = allByteValues(8192);
    // The server falls silent after 1000 of 8192 bytes, so the fetch cannot complete before
    // abort() is called.
    stalled.stallAfter = 1000;
    m_server.script("/stalled", stalled);
    UrlFetch aborted(m_server.url("/stalled"), DownType::Firmware);
    QSignalSpy abortedFinished(&aborted, &UrlFetch::finished);
    QSignalSpy progress(&aborted, &UrlFetch::progress);
    aborted.start();
    QVERIFY(progress.wait(20000));
    aborted.abort();
    // abort() takes effect before it returns, with no turn of the event loop needed.
    QVERIFY(!aborted.isRunning());

    // Let the event loop run a whole second fetch; the aborted one stays quiet.
    m_server.serve("/after", "x");
    QVERIFY(fetch(m_server.url("/after")).ok);
    QCOMPARE(abortedFinished.count(), 0);
}

QTEST_GUILESS_MAIN(TestUrlFetch)
#include "test_download_fetch.moc"
