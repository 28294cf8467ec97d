// Redirects from an https:// address: followed while they stay on https,
// refused when they lead to plain http, before anything is asked there.

#include "support/mountsandbox.h"
#include "support/testserver.h"
#include "support/tlsfixture.h"
#include "update/download/urlfetch.h"

#include <QSignalSpy>
#include <QTest>

namespace {

struct Outcome {
    // Tells a fetch that never finished from one that finished with a failure; in both cases ok is
    // false.
    bool ended = false;
    bool ok = false;
    QByteArray body;
    QString error;
};

Outcome fetch(const QUrl& url) {
    net::UrlFetch request(url, net::DownType::Catalogue);
    QSignalSpy finished(&request, &net::UrlFetch::finished);
    request.start();
    Outcome outcome;
    // After a timeout the other fields keep their defaults, and the request is destroyed on
    // return.
    outcome.ended = finished.wait(20000);
    if (outcome.ended) {
        // The signal carries the success flag first and the body second. The error text comes from
        // the request itself, so it must be read before the request goes out of scope.
        outcome.ok = finished.at(0).at(0).toBool();
        outcome.body = finished.at(0).at(1).toByteArray();
        outcome.error = request.errorText();
    }
    return outcome;
}

TestResponse movedTo(const QUrl& target) {
    TestResponse moved;
    moved.status = 302;
    moved.body = "moved";
    // The target goes out as a full address with scheme and port, which is what lets one server
    // send the client to the other.
    moved.extraHeaders.append({"Location", target.toEncoded()});
    return moved;
}

} // namespace

class TestHttpsRedirects : public QObject {
    Q_OBJECT
private slots:
    void redirects() {
        ORVANTA_IN_PRIVATE_MOUNTS();
        const TestCertificates certificates(TestCertificates::Trust::InPrivateMounts);
        QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
        TestServer secure(certificates.server("server"));
        TestServer plain;
        QVERIFY(secure.isListening() && plain.isListening());
        secure.serve("/new", "the real file");
        // The plain server does have the file, with another body. Were the downgrade followed, the
        // fetch would succeed and the request would be counted.
        plain.serve("/new", "not this one");
        secure.script("/stays", movedTo(secure.url("/new")));
        secure.script("/downgrades", movedTo(plain.url("/new")));

        const Outcome stays = fetch(secure.url("/stays"));
        QVERIFY2(stays.ended && stays.ok, qPrintable(stays.error));
        QCOMPARE(stays.body, QByteArray("the real file"));

        const Outcome downgrades = fetch(secure.url("/downgrades"));
        // Checked first because a fetch that hangs would also leave ok false and pass the next
        // line.
        QVERIFY(downgrades.ended);
        QVERIFY(!downgrades.ok);
        QVERIFY2(downgrades.error.contains(
                     "Der Server leitete auf eine Adresse weiter, die nicht erlaubt ist ("),
                 qPrintable(downgrades.error));
        QVERIFY(plain.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHttpsRedirects)
#include "test_https_redirects.moc"
