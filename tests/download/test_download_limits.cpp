// What a hostile or broken server may not do to a whole-file fetch: send too much,
// trickle, take forever, compress, or announce a length that is not one.

#include "downloadfixtures.h"
#include "support/testserver.h"
#include "update/download/httptransfer.h"
#include "update/download/networkaccess.h"
#include "update/download/ratewindow.h"
#include "update/download/urlfetch.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using net::DownType;
using net::TransferLimits;
using net::UrlFetch;

namespace {

// Typed as qint64 so that products such as 4 * kMiB match the qint64 test columns; QTest checks
// the type of the data streamed into a row.
constexpr qint64 kMiB = 1024 * 1024;

using Headers = QList<QPair<QByteArray, QByteArray>>;

// finished is kept apart from ok, so that a fetch ended by a limit is not confused with one that
// never ended.
struct FetchOutcome {
    bool finished = false;
    bool ok = false;
    QByteArray body;
    QString error;
};

FetchOutcome fetch(const QUrl& url, const std::optional<TransferLimits>& limits = {}) {
    UrlFetch request(url, DownType::Catalogue);
    if (limits) {
        request.setLimits(*limits);
    }
    QSignalSpy finished(&request, &UrlFetch::finished);
    request.start();
    FetchOutcome outcome;
    // Longer than the 20 s deadline of quickLimits(), so the deadline can still end the fetch
    // before the wait gives up.
    outcome.finished = finished.wait(30000);
    if (outcome.finished) {
        outcome.ok = finished.at(0).at(0).toBool();
        outcome.body = finished.at(0).at(1).toByteArray();
        outcome.error = request.errorText();
    }
    return outcome;
}

// Whole-file limits with a rate window of one second, so that a slow answer is judged within a
// short test. The limits not set here keep the values the program uses.
TransferLimits quickLimits() {
    TransferLimits limits = net::wholeFileLimits();
    limits.rateWindowMs = 1000;
    limits.deadlineMs = 20000;
    return limits;
}

} // namespace

class TestLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.isListening()); }

    void rateWindow_data() {
        QTest::addColumn<qint64>("bytesPerPiece");
        QTest::addColumn<qint64>("pieceEveryMs");
        QTest::addColumn<qint64>("failsByMs"); // -1: never within ten minutes
        QTest::newRow("dial-up, 4 KB/s") << qint64(4096) << qint64(1000) << qint64(-1);
        // 40960 bytes in 10 s average the same 4096 bytes a second as the row above. The silent
        // gaps between bursts must not count against the line.
        QTest::newRow("dial-up in bursts, 40 KB every 10 s")
            << qint64(40960) << qint64(10000) << qint64(-1);
        // failsByMs is the latest moment allowed, not an exact one: these rows have to fail at
        // some check within two minutes.
        QTest::newRow("one byte every 20 s") << qint64(1) << qint64(20000) << qint64(120000);
        QTest::newRow("100 bytes a second") << qint64(100) << qint64(1000) << qint64(120000);
        QTest::newRow("nothing at all") << qint64(0) << qint64(1000) << qint64(120000);
    }
    // The limits the program ships with, on a clock of its own.
    void rateWindow() {
        QFETCH(qint64, bytesPerPiece);
        QFETCH(qint64, pieceEveryMs);
        QFETCH(qint64, failsByMs);
        const TransferLimits limits = net::streamingLimits();
        net::RateWindow window(limits.rateWindowMs, limits.minBytesPerSecond);
        // Time is only a number passed to check(), so ten minutes pass without waiting. Four
        // checks fall into each window.
        const qint64 tick = limits.rateWindowMs / 4;
        window.start(0);
        qint64 total = 0;
        qint64 nextPiece = pieceEveryMs;
        qint64 failedAt = -1;
        for (qint64 now = tick; now <= 10 * 60 * 1000 && failedAt < 0; now += tick) {
            // All pieces due by now are added before the check. With 100 bytes a second, a check
            // at 12000 ms has seen 12 pieces, and total is 1200. total counts from the start and
            // not from the last check.
            while (nextPiece <= now) {
                total += bytesPerPiece;
                nextPiece += pieceEveryMs;
            }
            if (!window.check(now, total)) {
                failedAt = now;
            }
        }
        if (failsByMs < 0) {
            QCOMPARE(failedAt, qint64(-1));
        } else {
            QVERIFY2(failedAt > 0 && failedAt <= failsByMs, qPrintable(QString::number(failedAt)));
        }
    }

    void tighterLimitsOnlyTighten() {
        // Taken before the call below, because setTighterLimits() changes what wholeFileLimits()
        // returns from then on.
        const TransferLimits before = net::wholeFileLimits();
        QVERIFY(net::setTighterLimits("stall=400,window=2000,minrate=100,deadline=999999999"));
        const TransferLimits after = net::wholeFileLimits();
        // The entries of one text are judged separately: stall and window are tighter and apply,
        // although minrate and deadline in the same text are ignored.
        QCOMPARE(after.stallTimeoutMs, 400);
        QCOMPARE(after.rateWindowMs, 2000);
        QCOMPARE(after.minBytesPerSecond, before.minBytesPerSecond); // lower: ignored
        QCOMPARE(after.deadlineMs, before.deadlineMs);               // longer: ignored
        QCOMPARE(after.maxBodyBytes, before.maxBodyBytes);
        QVERIFY(!net::setTighterLimits("window=-1"));
        QVERIFY(!net::setTighterLimits("size=99999999999"));
        QCOMPARE(net::wholeFileLimits().rateWindowMs, 2000); // a malformed text changes nothing
        QVERIFY(net::setTighterLimits(""));
        // The limits hold for the whole process, so the window must be back at its first value
        // before the other tests run.
        QCOMPARE(net::wholeFileLimits().rateWindowMs, before.rateWindowMs);
    }

    // A window shortened by ORVANTA_DOWNLOAD_LIMITS ("window=1") asked for 0 bytes.
    void shortWindowStillAsksTheRate() {
        for (const qint64 windowMs : {1, 3, 999, 1000, 60000}) {
            const net::RateWindow window(windowMs, 512);
            // The share of a window has to be rounded up. At 512 bytes a second, 1 ms is worth
            // 0.512 bytes and must ask for 1, and 3 ms are worth 1.536 and must ask for 2. Rounded
            // down, the first would be 0, which a silent server meets.
            QVERIFY2(window.minBytesPerWindow() * 1000 >= 512 * windowMs,
                     qPrintable(QString::number(windowMs)));
        }
    }

    void sizeLimit_data() {
        QTest::addColumn<TestResponse>("response");
        QTest::addColumn<bool>("ok");
        TestResponse exact;
        // The limit is inclusive: 1048576 bytes pass and one more fails.
        exact.body = allByteValues(kMiB);
        QTest::newRow("exactly 1 MiB") << exact << true;
        TestResponse over = exact;
        over.body += 'x';
        QTest::newRow("1 MiB + 1, announced") << over << false;
        // Now no header gives the size away, so the fetch has to notice the excess while counting
        // the bytes it receives.
        over.sendContentLength = false;
        QTest::newRow("1 MiB + 1, not announced") << over << false;
        TestResponse announcedHuge;
        announcedHuge.sendContentLength = false;
        // Written by hand because the length differs from the real body. 1099511627776 is 1024 to
        // the fourth power, and as no byte follows, the header alone must end the fetch.
        announcedHuge.extraHeaders = {{"Content-Length", "1099511627776"}};
        announcedHuge.stallAfter = 0;
        QTest::newRow("1 TiB announced, nothing sent") << announcedHuge << false;
        TestResponse endless;
        endless.endless = true;
        QTest::newRow("endless body") << endless << false;
    }
    void sizeLimit() {
        QFETCH(TestResponse, response);
        QFETCH(bool, ok);
        m_server.script("/usb-list.csv", response);
        const FetchOutcome outcome = fetch(m_server.url("/usb-list.csv"));
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.ok, ok);
        QCOMPARE(outcome.body, ok ? response.body : QByteArray());
        if (!ok) {
            // The text proves that the size limit ended the fetch. A stall or the deadline would
            // also give ok == false.
            QVERIFY2(outcome.error.contains("größer als erlaubt"), qPrintable(outcome.error));
        }
    }

    void answerHeaders_data() {
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<bool>("ok");
        QTest::newRow("length as sent") << Headers{{"Content-Length", "5"}} << true;
        // Repeating the same length is no contradiction and is accepted; the rows with 5 and 3
        // further down are refused, in two headers or in one.
        QTest::newRow("length repeated, equal")
            << Headers{{"Content-Length", "5"}, {"Content-Length", "5"}} << true;
        QTest::newRow("no length") << Headers{} << true;
        QTest::newRow("identity encoding")
            << Headers{{"Content-Length", "5"}, {"Content-Encoding", "identity"}} << true;
        QTest::newRow("gzip") << Headers{{"Content-Length", "5"}, {"Content-Encoding", "gzip"}}
                              << false;
        QTest::newRow("deflate, no length") << Headers{{"Content-Encoding", "Deflate"}} << false;
        // The encoding is a list, and looking only at its first entry would let the compressed
        // body through.
        QTest::newRow("identity, then br")
            << Headers{{"Content-Length", "5"}, {"Content-Encoding", "identity, br"}} << false;
        QTest::newRow("negative length") << Headers{{"Content-Length", "-5"}} << false;
        // A lenient number parser reads +5 as 5, which even matches the body. Only plain digits
        // may count as a length.
        QTest::newRow("signed length") << Headers{{"Content-Length", "+5"}} << false;
        QTest::newRow("length not a number") << Headers{{"Content-Length", "five"}} << false;
        QTest::newRow("hexadecimal length") << Headers{{"Content-Length", "0x5"}} << false;
        QTest::newRow("two conflicting lengths")
            << Headers{{"Content-Length", "5"}, {"Content-Length", "3"}} << false;
        QTest::newRow("conflicting lengths in one header")
            << Headers{{"Content-Length", "5, 3"}} << false;
    }
    void answerHeaders() {
        QFETCH(Headers, headers);
        QFETCH(bool, ok);
        TestResponse response;
        response.body = "1.5\r\n";
        // The server adds no length of its own, so the row's headers are the only ones. The body
        // 1.5 with CR and LF is 5 bytes long, which makes 5 the true length.
        response.sendContentLength = false;
        response.extraHeaders = headers;
        m_server.script("/usb-version.txt", response);
        const FetchOutcome outcome = fetch(m_server.url("/usb-version.txt"));
        QVERIFY(outcome.finished);
        QVERIFY2(outcome.ok == ok, qPrintable(outcome.error));
        QCOMPARE(outcome.body, ok ? response.body : QByteArray());
    }

    void trickleFails() {
        TestResponse trickle;
        trickle.body = allByteValues(4000);
        // One byte every 50 ms is 20 bytes a second. The whole body would take 200 s, but there is
        // no long silence to notice, so the rate limit has to step in.
        trickle.trickleBytes = 1;
        trickle.trickleIntervalMs = 50;
        m_server.script("/usb-news.csv", trickle);
        const FetchOutcome outcome = fetch(m_server.url("/usb-news.csv"), quickLimits());
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.contains("zu langsam"), qPrintable(outcome.error));
    }

    void slowButSteadyPasses() {
        TestResponse steady;
        // 12 pieces at 250 ms take about 3 s, which spans several rate windows of one second.
        steady.body = allByteValues(12000);
        steady.trickleBytes = 1000; // 4 KB/s: a dial-up line
        steady.trickleIntervalMs = 250;
        m_server.script("/usb-news.csv", steady);
        const FetchOutcome outcome = fetch(m_server.url("/usb-news.csv"), quickLimits());
        QVERIFY(outcome.finished);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(outcome.body, steady.body);
    }

    void deadlineFails() {
        TestResponse steady;
        steady.body = allByteValues(40000);
        // 20 pieces at 100 ms take about 2 s at 20000 bytes a second. The rate is fine, and the
        // deadline of 700 ms passes in the middle of the body.
        steady.trickleBytes = 2000;
        steady.trickleIntervalMs = 100;
        m_server.script("/usb-list.csv", steady);
        TransferLimits limits = quickLimits();
        limits.deadlineMs = 700;
        const FetchOutcome outcome = fetch(m_server.url("/usb-list.csv"), limits);
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.contains("länger als"), qPrintable(outcome.error));
    }

    void pausedReadingIsNoSilence_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("readBuffer"); // 0: unbounded
        QTest::addColumn<qint64>("stallAfter"); // -1: the server sends everything
        QTest::addColumn<bool>("ok");
        QTest::newRow("held back by the read buffer")
            << 4 * kMiB << qint64(256 * 1024) << qint64(-1) << true;
        // With an unbounded buffer the whole answer can arrive during the pause. The transfer must
        // then hold back its end until reading resumes and the rest is delivered.
        QTest::newRow("answer ends while paused")
            << qint64(100000) << qint64(0) << qint64(-1) << true;
        QTest::newRow("server falls silent after the pause")
            << 4 * kMiB << qint64(256 * 1024) << 2 * kMiB << false;
    }
    // A sink that pauses for longer than the limits on silence and rate allow.
    void pausedReadingIsNoSilence() {
        QFETCH(qint64, size);
        QFETCH(qint64, readBuffer);
        QFETCH(qint64, stallAfter);
        QFETCH(bool, ok);
        TestResponse response;
        response.body = QByteArray(size, '\0');
        // The fixed seed gives the same bytes on each run. Dividing by 4 loses nothing, as the
        // sizes in the rows are multiples of 4.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(response.body.data()), size / 4);
        response.stallAfter = stallAfter;
        m_server.script("/firmware.bin", response);
        TransferLimits limits = net::streamingLimits();
        // Each pause of 700 ms is more than three times these 200 ms, so a clock that ran on
        // during a pause would fail the transfer. The rate asks for about 210 KB per window.
        limits.stallTimeoutMs = 200;
        limits.rateWindowMs = 200;
        limits.minBytesPerSecond = kMiB;
        constexpr int kPauseMs = 700;

        net::HttpTransfer transfer(m_server.url("/firmware.bin"), DownType::Firmware);
        transfer.setLimits(limits);
        transfer.setReadBufferSize(readBuffer);
        QByteArray body;
        int pauses = 0;
        qint64 readWhilePaused = 0;
        transfer.setBodySink([&](const QByteArray& piece) {
            body += piece;
            if (pauses < 2) {
                ++pauses;
                transfer.pauseReading();
                const qint64 atPause = transfer.received();
                // atPause is copied because it is gone once the sink returns; the other captures
                // live until the test ends. With transfer as context, the timer is dropped if the
                // transfer is destroyed.
                QTimer::singleShot(kPauseMs, &transfer, [&, atPause] {
                    // Read before resumeReading(), so that only bytes counted during the pause are
                    // added. The sum has to stay 0.
                    readWhilePaused += transfer.received() - atPause;
                    transfer.resumeReading();
                });
            }
            return true;
        });
        QSignalSpy finished(&transfer, &net::HttpTransfer::finished);
        QVERIFY(transfer.start());
        QVERIFY(finished.wait(30000));
        QCOMPARE(readWhilePaused, 0);
        QVERIFY2(finished.at(0).at(0).toBool() == ok, qPrintable(transfer.errorText()));
        if (ok) {
            // A second pause is not certain, since a small answer may reach the sink in a single
            // piece.
            QVERIFY(pauses >= 1);
            QCOMPARE(body.size(), size);
            QVERIFY(body == response.body);
        } else {
            // The silence after the pause, seen by either limit.
            const QString why = transfer.errorText();
            QVERIFY2(why.contains("keine Daten") || why.contains("zu langsam"), qPrintable(why));
            // All that came before the silence was delivered: 2 MiB, neither lost in the pause nor
            // passed on twice.
            QCOMPARE(body.size(), stallAfter);
        }
    }

    void reasonIsKept() {
        const FetchOutcome outcome = fetch(m_server.url("/missing"));
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.error.contains("HTTP 404"), qPrintable(outcome.error));
    }

private:
    TestServer m_server;
};

QTEST_GUILESS_MAIN(TestLimits)
#include "test_download_limits.moc"
