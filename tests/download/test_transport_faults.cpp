// Answers that end wrongly or never end, from a server that sends raw bytes: a stick
// file is taken only when its declared length arrived whole, a whole-file fetch fails
// on a reset or a broken chunk, and a flood of headers ends soon with its own reason.

#include "downloadfixtures.h"
#include "support/rawhttpserver.h"
#include "update/download/httptransfer.h"
#include "update/download/streamingdownload.h"
#include "update/download/urlfetch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using net::DownType;
using net::StreamingDownload;
using net::UrlFetch;

namespace {

constexpr qsizetype kBodySize = 2000000;
const QByteArray kOld = "alte Firmware, Byte für Byte";

QByteArray halfBody() {
    return allByteValues(kBodySize).left(kBodySize / 2);
}

// What each consumer makes of an answer: "" for success, else a piece of the reason.
struct Expectation {
    QString stickFile;
    QString wholeFile;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(RawAnswer)
Q_DECLARE_METATYPE(Expectation)

class TestTransportFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.isListening()); }

    void answers_data() {
        QTest::addColumn<RawAnswer>("answer");
        QTest::addColumn<Expectation>("expected");
        const QByteArray body = allByteValues(kBodySize);
        const QByteArray small = allByteValues(5000);
        const auto plain = [](const QList<QByteArray>& headers) {
            return RawAnswer::head("HTTP/1.1 200 OK", headers);
        };
        const QString noLength = "Länge der Datei nicht an";

        QTest::newRow("whole, with length") << RawAnswer::ok(small) << Expectation{"", ""};

        RawAnswer closeCut{plain({"Connection: close"}) + halfBody(), {}, RawAnswer::End::Close};
        // A whole file has no way to tell this from its end; a stick file is refused.
        QTest::newRow("close-delimited, cut") << closeCut << Expectation{noLength, ""};

        RawAnswer reset = closeCut;
        reset.end = RawAnswer::End::Reset;
        QTest::newRow("no length, reset") << reset << Expectation{noLength, "brach ab"};

        RawAnswer lengthReset{plain({"Content-Length: " + QByteArray::number(kBodySize)}) +
                                  halfBody(),
                              {},
                              RawAnswer::End::Reset};
        QTest::newRow("with length, reset")
            << lengthReset << Expectation{"brach ab|unvollständig", "größer als erlaubt"};

        const QByteArray chunked = plain({"Transfer-Encoding: chunked"});
        RawAnswer chunks{chunked + "1388\r\n" + small + "\r\n0\r\n\r\n", {}, RawAnswer::End::Close};
        QTest::newRow("chunked, whole") << chunks << Expectation{noLength, ""};

        RawAnswer brokenChunk{chunked + "1000\r\n" + small.left(4096) + "\r\nzz\r\n" +
                                  small.mid(4096) + "\r\n0\r\n\r\n",
                              {},
                              RawAnswer::End::Close};
        QTest::newRow("broken chunk size")
            << brokenChunk << Expectation{noLength, "fehlerhaften Teilen"};

        RawAnswer chunkCut{chunked + "1388\r\n" + small.left(3000), {}, RawAnswer::End::Close};
        QTest::newRow("chunk cut") << chunkCut << Expectation{noLength, "vor dem Ende"};

        RawAnswer hugeChunk{chunked + "7fffffffffffffff\r\n", QByteArray(64 * 1024, 'x'),
                            RawAnswer::End::Close};
        QTest::newRow("huge chunk") << hugeChunk << Expectation{noLength, "größer als erlaubt"};

        RawAnswer partial{
            RawAnswer::head("HTTP/1.1 206 Partial Content",
                            {"Content-Length: 5000", "Content-Range: bytes 0-4999/2000000"}) +
                small,
            {},
            RawAnswer::End::Close};
        QTest::newRow("206 to a plain GET") << partial << Expectation{"HTTP 206", "HTTP 206"};

        RawAnswer created{RawAnswer::head("HTTP/1.1 203 Non-Authoritative Information",
                                          {"Content-Length: 5000"}) +
                              small,
                          {},
                          RawAnswer::End::Close};
        QTest::newRow("other 2xx") << created << Expectation{"HTTP 203", ""};

        const QString headers = "Kopfzeilen";
        RawAnswer endlessHeaders{"HTTP/1.1 200 OK\r\n", "X-Filler: 0123456789abcdef\r\n",
                                 RawAnswer::End::Close};
        QTest::newRow("endless headers") << endlessHeaders << Expectation{headers, headers};

        QByteArray many = "HTTP/1.1 200 OK\r\n";
        for (int i = 0; i < 10000; ++i) {
            many += "X-Header-" + QByteArray::number(i) + ": x\r\n";
        }
        RawAnswer manyHeaders{many + "Content-Length: 5\r\n\r\n12345", {}, RawAnswer::End::Close};
        QTest::newRow("10,000 headers") << manyHeaders << Expectation{headers, headers};

        RawAnswer longLine{"HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(1024 * 1024, 'a') +
                               "\r\nContent-Length: 5\r\n\r\n12345",
                           {},
                           RawAnswer::End::Close};
        QTest::newRow("1 MB header line") << longLine << Expectation{headers, headers};
    }

    void answers() {
        QFETCH(RawAnswer, answer);
        QFETCH(Expectation, expected);
        m_server.answer("/file", answer);
        QElapsedTimer clock;
        clock.start();

        QTemporaryDir stick;
        QVERIFY(stick.isValid());
        const QString target = stick.filePath("firmware.bin");
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write(kOld) == kOld.size());
        }
        StreamingDownload download(m_server.url("/file"), DownType::Firmware, target);
        QSignalSpy downloaded(&download, &StreamingDownload::finished);
        download.start();
        QVERIFY(downloaded.wait(20000));
        if (expected.stickFile.isEmpty()) {
            QVERIFY2(download.result() == StreamingDownload::Result::Written,
                     qPrintable(download.errorText()));
        } else {
            QCOMPARE(download.result(), StreamingDownload::Result::FetchFailed);
            QVERIFY2(download.errorText().contains(QRegularExpression(expected.stickFile)),
                     qPrintable(download.errorText()));
            QCOMPARE(readAll(target), kOld);
            QCOMPARE(QDir(stick.path())
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{"firmware.bin"});
        }

        UrlFetch fetch(m_server.url("/file"), DownType::Catalogue);
        QSignalSpy fetched(&fetch, &UrlFetch::finished);
        fetch.start();
        QVERIFY(fetched.wait(20000));
        const bool ok = fetched.at(0).at(0).toBool();
        if (expected.wholeFile.isEmpty()) {
            QVERIFY2(ok, qPrintable(fetch.errorText()));
        } else {
            QVERIFY(!ok);
            QVERIFY(fetched.at(0).at(1).toByteArray().isEmpty());
            QVERIFY2(fetch.errorText().contains(QRegularExpression(expected.wholeFile)),
                     qPrintable(fetch.errorText()));
        }
        // Nothing here may wait for a limit on silence or rate.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    // curl stops reading in the middle of what it has read; what it holds back (chunks
    // after the one being taken) must come after it, once, in order.
    void pausingSinkGetsEveryByte_data() {
        QTest::addColumn<RawAnswer>("answer");
        QTest::addColumn<QByteArray>("body");
        const QByteArray body = allByteValues(3 * 1024 * 1024 + 17);
        QTest::newRow("with length") << RawAnswer::ok(body) << body;
        QByteArray chunks;
        for (qsizetype at = 0; at < body.size(); at += 1000) {
            const QByteArray chunk = body.mid(at, 1000);
            chunks += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        QTest::newRow("in small chunks")
            << RawAnswer{RawAnswer::head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) +
                             chunks + "0\r\n\r\n",
                         {},
                         RawAnswer::End::Close}
            << body;
    }

    void pausingSinkGetsEveryByte() {
        QFETCH(RawAnswer, answer);
        QFETCH(QByteArray, body);
        m_server.answer("/file", answer);
        net::HttpTransfer transfer(m_server.url("/file"), DownType::Firmware);
        QByteArray received;
        transfer.setBodySink([&](const QByteArray& piece) {
            received += piece;
            transfer.pauseReading();
            QTimer::singleShot(0, &transfer, [&] { transfer.resumeReading(); });
            return true;
        });
        QSignalSpy finished(&transfer, &net::HttpTransfer::finished);
        QVERIFY(transfer.start());
        QVERIFY(finished.wait(20000));
        QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(transfer.errorText()));
        QCOMPARE(received.size(), body.size());
        QVERIFY(received == body);
    }

private:
    RawHttpServer m_server;
};

QTEST_GUILESS_MAIN(TestTransportFaults)
#include "test_transport_faults.moc"
