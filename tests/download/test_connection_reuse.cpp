// The requests of a thread share their connections: one kept alive by the server
// carries the next request, one the server closes is replaced, and an answer cut on
// a kept connection is never taken twice.

#include "downloadfixtures.h"
#include "support/rawhttpserver.h"
#include "support/testserver.h"
#include "update/download/urlfetch.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using net::DownType;
using net::UrlFetch;

namespace {

struct Outcome {
    bool ok = false;
    QByteArray body;
    QString error;
};

// Runs one request to its end. The UrlFetch is destroyed on return, so a connection that serves
// the next call must be kept outside it.
Outcome fetch(const QUrl& url) {
    UrlFetch fetch(url, DownType::Catalogue);
    QSignalSpy finished(&fetch, &UrlFetch::finished);
    Outcome outcome;
    // If start() fails, the wait is skipped. This case and a timeout both leave ok false, with "no
    // end" as the error.
    if (!fetch.start() || !finished.wait(10000)) {
        outcome.error = QStringLiteral("no end");
        return outcome;
    }
    // The signal carries the success flag first and the body second.
    outcome.ok = finished.at(0).at(0).toBool();
    outcome.body = finished.at(0).at(1).toByteArray();
    outcome.error = fetch.errorText();
    return outcome;
}

// The connection stays open after the body, so Content-Length is the client's sole mark for its
// end. End::Next has the server await another request there.
RawAnswer keptOpen(const QByteArray& body) {
    return {
        RawAnswer::head("HTTP/1.1 200 OK", {"Content-Length: " + QByteArray::number(body.size())}) +
            body,
        {},
        RawAnswer::End::Next};
}

} // namespace

Q_DECLARE_METATYPE(RawAnswer)

class TestConnectionReuse : public QObject {
    Q_OBJECT
private slots:
    void keptConnectionCarriesEveryRequest() {
        TestServer server;
        QVERIFY(server.isListening());
        server.setKeepAlive(true);
        server.serve("/version", "1.2.3");
        server.serve("/catalogue", allByteValues(300000));
        // Short and long bodies alternate on one connection: bytes of the long one left unread
        // would end up in front of the following answer.
        for (const char* path : {"/version", "/catalogue", "/catalogue", "/version"}) {
            const Outcome outcome = fetch(server.url(QString::fromLatin1(path)));
            QVERIFY2(outcome.ok, qPrintable(outcome.error));
            QCOMPARE(outcome.body,
                     qstrcmp(path, "/version") == 0 ? QByteArray("1.2.3") : allByteValues(300000));
        }
        QCOMPARE(server.requests().size(), 4);
        QCOMPARE(server.connectionCount(), 1);
    }

    void closingServerGetsNewConnections() {
        TestServer server;
        QVERIFY(server.isListening());
        server.serve("/version", "1.2.3");
        for (int i = 0; i < 3; ++i) {
            const Outcome outcome = fetch(server.url("/version"));
            QVERIFY2(outcome.ok, qPrintable(outcome.error));
            QCOMPARE(outcome.body, QByteArray("1.2.3"));
        }
        // Keep-alive is not switched on here, so three requests need three connections.
        QCOMPARE(server.connectionCount(), 3);
    }

    // curl asks again on a new connection only when nothing of the answer came.
    void keptConnectionClosedByServer_data() {
        // "kept" is the answer on the reused connection. An empty "error" means the second request
        // must succeed, and "connections" tells whether it was repeated: 2 with a repeat, 1
        // without.
        QTest::addColumn<RawAnswer>("kept");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("connections");
        const QByteArray body = allByteValues(200000);
        const QByteArray head = RawAnswer::head(
            "HTTP/1.1 200 OK", {"Content-Length: " + QByteArray::number(body.size())});
        QTest::newRow("closed unanswered") << RawAnswer{{}, {}, RawAnswer::End::Close} << "" << 2;
        QTest::newRow("reset unanswered") << RawAnswer{{}, {}, RawAnswer::End::Reset} << "" << 2;
        // Ten bytes of an unfinished status line do not yet count as an answer, so the request is
        // repeated.
        QTest::newRow("closed within the status line")
            << RawAnswer{"HTTP/1.1 2", {}, RawAnswer::End::Close} << "" << 2;
        // Complete headers do count as an answer. The request is not repeated, although none of
        // the 200000 body bytes came.
        QTest::newRow("closed after the headers")
            << RawAnswer{head, {}, RawAnswer::End::Close}
            << "Die Datei kam unvollständig an (0 von 200000 Bytes)." << 1;
        QTest::newRow("closed within the body")
            << RawAnswer{head + body.left(70000), {}, RawAnswer::End::Close}
            << "Die Datei kam unvollständig an (70000 von 200000 Bytes)." << 1;
        // This is just the beginning of the message; the test compares with startsWith().
        QTest::newRow("reset within the body")
            << RawAnswer{head + body.left(70000), {}, RawAnswer::End::Reset}
            << "Die Verbindung zum Server brach ab" << 1;
    }
    void keptConnectionClosedByServer() {
        QFETCH(RawAnswer, kept);
        QFETCH(QString, error);
        QFETCH(int, connections);
        RawHttpServer server;
        QVERIFY(server.isListening());
        const QByteArray body = allByteValues(200000);
        // The first answer leaves its connection open, so the second request goes out on it and
        // meets "kept". A repeat on a fresh connection gets the full body from the plain "/second"
        // answer.
        server.answer("/first", keptOpen("first"));
        server.answer("/second", RawAnswer::ok(body));
        server.answerOnKeptConnection("/second", kept);

        const Outcome first = fetch(server.url("/first"));
        QVERIFY2(first.ok, qPrintable(first.error));
        const Outcome second = fetch(server.url("/second"));
        if (error.isEmpty()) {
            QVERIFY2(second.ok, qPrintable(second.error));
            QCOMPARE(second.body, body);
        } else {
            QVERIFY(!second.ok);
            QVERIFY2(second.error.startsWith(error), qPrintable(second.error));
        }
        QCOMPARE(server.connectionCount(), connections);
    }

    // Both run on this thread's curl handles; the one that goes takes nothing of the
    // other's with it.
    void requestDestroyedWhileAnotherRuns() {
        TestServer server;
        QVERIFY(server.isListening());
        const QByteArray body = allByteValues(40000);
        TestResponse slow;
        slow.body = body;
        // 40000 bytes in pieces of 4000 every 20 ms make ten pieces and take about 200 ms, long
        // enough to destroy one request while both are running.
        slow.trickleBytes = 4000;
        slow.trickleIntervalMs = 20;
        server.script("/slow", slow);

        // Held by pointer so that it can be destroyed in the middle of its transfer, while
        // "staying" lives on to the end of the test.
        auto going = std::make_unique<UrlFetch>(server.url("/slow"), DownType::Catalogue);
        UrlFetch staying(server.url("/slow"), DownType::Catalogue);
        QSignalSpy goingProgress(going.get(), &UrlFetch::progress);
        QSignalSpy finished(&staying, &UrlFetch::finished);
        QVERIFY(going->start());
        QVERIFY(staying.start());
        // Waiting for progress makes sure that the transfer has begun before the request is
        // destroyed.
        QVERIFY(goingProgress.wait(5000));
        going.reset();
        QVERIFY(finished.wait(10000));
        QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(staying.errorText()));
        QCOMPARE(finished.at(0).at(1).toByteArray(), body);
    }
};

QTEST_GUILESS_MAIN(TestConnectionReuse)
#include "test_connection_reuse.moc"
