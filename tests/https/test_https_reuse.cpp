// https:// requests of one thread share their connections: a server that keeps the
// connection gets every request on the one it verified first; one that closes after
// each answer is verified anew on each of its connections.

#include "support/mountsandbox.h"
#include "support/testserver.h"
#include "support/tlsfixture.h"
#include "update/download/urlfetch.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Returns an empty string for success, and otherwise the request's error or one of two fixed
// texts, so that a test can print the result as its failure message.
QString fetchError(const QUrl& url, const QByteArray& expected) {
    // The request lives only for this call. A connection shared by several calls must therefore be
    // kept somewhere outside the UrlFetch object.
    net::UrlFetch request(url, net::DownType::Catalogue);
    QSignalSpy finished(&request, &net::UrlFetch::finished);
    request.start();
    if (!finished.wait(20000)) {
        return QStringLiteral("no end");
    }
    // The body is compared only after the success flag, so a failed request reports its own error
    // and not "another body".
    if (!finished.at(0).at(0).toBool()) {
        return request.errorText();
    }
    return finished.at(0).at(1).toByteArray() == expected ? QString()
                                                          : QStringLiteral("another body");
}

} // namespace

class TestHttpsReuse : public QObject {
    Q_OBJECT
private slots:
    void connections_data() {
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<int>("connections");
        // The test makes three requests, so a kept connection counts once and a closed one three
        // times.
        QTest::newRow("kept") << true << 1;
        QTest::newRow("closed after each answer") << false << 3;
    }
    void connections() {
        ORVANTA_IN_PRIVATE_MOUNTS();
        QFETCH(bool, keepAlive);
        QFETCH(int, connections);
        const TestCertificates certificates(TestCertificates::Trust::InPrivateMounts);
        QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
        TestServer server(certificates.server("server"));
        QVERIFY(server.isListening());
        server.setKeepAlive(keepAlive);
        server.serve("/version", "1.5");
        server.serve("/catalogue", QByteArray(50000, 'c'));
        // A short answer, one of 50000 bytes and the short one again: the connection has to be
        // usable after the long body too, which must be read to its end first.
        for (const char* path : {"/version", "/catalogue", "/version"}) {
            const QString error =
                fetchError(server.url(QString::fromLatin1(path)),
                           qstrcmp(path, "/version") == 0 ? "1.5" : QByteArray(50000, 'c'));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        // Read only after all three bodies were right, so a low count can't come from requests
        // that failed.
        QCOMPARE(server.connectionCount(), connections);
    }

    // A kept connection is no way around the check of the next server's certificate.
    void otherServerIsVerified() {
        ORVANTA_IN_PRIVATE_MOUNTS();
        const TestCertificates certificates(TestCertificates::Trust::InPrivateMounts);
        QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
        TestServer trusted(certificates.server("server"));
        TestServer untrusted(certificates.server("self-signed"));
        QVERIFY(trusted.isListening() && untrusted.isListening());
        trusted.setKeepAlive(true);
        // Both servers offer to keep connections, so the refusal below can't be due to a
        // difference in that setting.
        untrusted.setKeepAlive(true);
        trusted.serve("/version", "1.5");
        // The untrusted server could give the right answer, so a skipped check would show as an
        // empty error text.
        untrusted.serve("/version", "1.5");
        // Opens the connection that is still kept while the other server is asked. An empty
        // QString is fetchError's success.
        QCOMPARE(fetchError(trusted.url("/version"), "1.5"), QString());
        const QString refused = fetchError(untrusted.url("/version"), "1.5");
        QVERIFY2(refused.startsWith("Die sichere Verbindung zum Server kam nicht zustande ("),
                 qPrintable(refused));
        QVERIFY(untrusted.requests().isEmpty());
        // The refusal in between must not cost the trusted server its kept connection: two
        // requests, still one connection.
        QCOMPARE(fetchError(trusted.url("/version"), "1.5"), QString());
        QCOMPARE(trusted.connectionCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpsReuse)
#include "test_https_reuse.moc"
