// `orvanta-usb-tool --update` against answers that end wrongly or never end: the run
// reports "Verbindungs-Fehler", the stick keeps its old files byte for byte, and the
// program stays small whatever the server sends.

#include "support/rawhttpserver.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr char kFolder[] = "/orvanta/download/";
// 64 MiB, written as 65536 KiB because time(1) reports %M in KiB.
constexpr qint64 kMaxRssKiB = 64 * 1024;

// The start values stand for a run without a result: maxRssKiB stays -1 when no measurement is
// found, and the test rejects that by asking for more than 0.
struct Run {
    bool ended = false;
    int exitCode = -1;
    QString err;
    qint64 maxRssKiB = -1;
};

// 131 is odd, so a block of 256 bytes holds all byte values, and i / 256 shifts the next block by
// one: byte 0 is 0, byte 1 is 131, byte 256 is 1. Neighbouring blocks therefore differ, and the
// pattern repeats after 65536 bytes.
QByteArray binaryBody(qsizetype size) {
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        body[i] = char((i * 131 + i / 256) & 0xFF);
    }
    return body;
}

// A file that cannot be opened reads as empty, the same as one without content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Maps the name of an entry to its bytes. Hidden entries are included so that a leftover temporary
// file shows up as a difference; a subfolder appears by name with empty content. The map sorts by
// name, so the order of the listing does not matter in a comparison.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        files.insert(entry.fileName(), readAll(entry.filePath()));
    }
    return files;
}

// Model 4, firmware fw4.bin, channel list de4.sdx.
QByteArray catalogue() {
    QStringList lines;
    for (int i = 0; i < 9; ++i) {
        QStringList fields(15, QString());
        if (i == 4) {
            fields[0] = "Aurora HD";
            fields[2] = "fw4.bin";
            fields[3] = "01.10.2026";
            fields[7] = "de4.sdx";
            fields[8] = "03.10.2026";
        }
        lines << fields.join(';');
    }
    return lines.join("\r\n").toLatin1();
}

QString file(const char* name) {
    return QString::fromLatin1(kFolder) + QLatin1String(name);
}

// The peak resident size comes from time(1), which waits for the program.
Run runUpdate(const RawHttpServer& server, const QString& stick) {
    const QString tool = qEnvironmentVariable("ORVANTA_PROGRAM_DIR") + "/orvanta-usb-tool";
    QProcess process;
    process.setProgram("/usr/bin/time");
    process.setArguments({"-f", "maxrss=%M", tool, "--update", "--stick", stick, "--server",
                          server.url(kFolder).toString(), "--update-page",
                          server.url("/update.html").toString(), "--program-folder",
                          qEnvironmentVariable("ORVANTA_PROGRAM_DIR"), "--model",
                          "Orvanta Aurora HD", "--settings", "Deutschland", "--yes"});
    // The spy must exist before start(), or an early end of the process could be missed.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    Run run;
    run.ended = finished.wait(60000);
    // After a timeout the process is killed and waited for, so that the output and exit code below
    // belong to an ended process.
    if (!run.ended) {
        process.kill();
        process.waitForFinished();
    }
    run.err = QString::fromUtf8(process.readAllStandardError());
    // The tool and time(1) write to the same error stream, and time adds its line after the tool
    // has ended. The match is therefore tied to the end of the text; \s* lets the final newline
    // through.
    const QRegularExpressionMatch rss = QRegularExpression("maxrss=(\\d+)\\s*$").match(run.err);
    run.maxRssKiB = rss.hasMatch() ? rss.captured(1).toLongLong() : -1;
    // time(1) passes on the exit code of the program it ran, so this is the tool's own code.
    run.exitCode = process.exitCode();
    return run;
}

} // namespace

// Lets a RawAnswer travel through a test data column, which stores its values as QVariant.
Q_DECLARE_METATYPE(RawAnswer)

class TestCliTransport : public QObject {
    Q_OBJECT
private slots:
    // A row names one path and the faulty answer it gets; faultLeavesStick() keeps the other paths
    // in order.
    void faultLeavesStick_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<RawAnswer>("answer");
        const QByteArray firmware = binaryBody(2000000);
        const QByteArray half = firmware.left(1000000);
        const QByteArray ok = RawAnswer::head("HTTP/1.1 200 OK", {"Connection: close"});
        const QByteArray chunked =
            RawAnswer::head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"});
        const QString fw = file("fw4.bin.txt");
        const QString list = file("usb-list.csv");

        // Without a length the close itself marks the end of the body, so HTTP shows no sign of
        // the missing half. The run has to fail all the same.
        QTest::newRow("firmware close-delimited, cut")
            << fw << RawAnswer{ok + half, {}, RawAnswer::End::Close};
        QTest::newRow("firmware without length, reset")
            << fw << RawAnswer{ok + half, {}, RawAnswer::End::Reset};
        QTest::newRow("firmware with length, reset")
            << fw
            << RawAnswer{RawAnswer::head("HTTP/1.1 200 OK", {"Content-Length: 2000000"}) + half,
                         {},
                         RawAnswer::End::Reset};
        // f4240 is hexadecimal for 1000000, the size of half. The first chunk is thus correct, and
        // the fault lies in the size line after it.
        QTest::newRow("firmware broken chunk size")
            << fw
            << RawAnswer{
                   chunked + "f4240\r\n" + half + "\r\nnot-hex\r\n", {}, RawAnswer::End::Close};
        // The body matches its own Content-Length, so a length check finds nothing wrong. The
        // status 206 and the Content-Range tell that this is half the file.
        QTest::newRow("firmware 206")
            << fw
            << RawAnswer{RawAnswer::head(
                             "HTTP/1.1 206 Partial Content",
                             {"Content-Length: 1000000", "Content-Range: bytes 0-999999/2000000"}) +
                             half,
                         {},
                         RawAnswer::End::Close};
        // 7fffffffffffffff is the largest signed 64-bit number, so the size line is still well
        // formed and the announced chunk has no practical end.
        QTest::newRow("firmware huge chunk")
            << fw
            << RawAnswer{chunked + "7fffffffffffffff\r\n", QByteArray(64 * 1024, 'x'),
                         RawAnswer::End::Close};
        QTest::newRow("firmware endless headers")
            << fw
            << RawAnswer{"HTTP/1.1 200 OK\r\n", "X-Filler: 0123456789abcdef\r\n",
                         RawAnswer::End::Close};
        const QByteArray catalogueBytes = catalogue();
        // Hexadecimal 20 is 32, the length of the first piece. All bytes of the catalogue are
        // sent, but the size line "zz" between the pieces breaks the framing.
        QTest::newRow("catalogue broken chunk size")
            << list
            << RawAnswer{chunked + "20\r\n" + catalogueBytes.left(32) + "\r\nzz\r\n" +
                             catalogueBytes.mid(32) + "\r\n0\r\n\r\n",
                         {},
                         RawAnswer::End::Close};
        QTest::newRow("catalogue without length, reset")
            << list << RawAnswer{ok + catalogueBytes.left(40), {}, RawAnswer::End::Reset};
        QTest::newRow("catalogue huge chunk")
            << list
            << RawAnswer{chunked + "7fffffffffffffff\r\n", QByteArray(64 * 1024, 'x'),
                         RawAnswer::End::Close};
        // These headers do end, with the blank line added after the loop. The lambda is called on
        // the spot to give the row a single value.
        QTest::newRow("catalogue 10,000 headers") << list << [] {
            QByteArray many = "HTTP/1.1 200 OK\r\n";
            for (int i = 0; i < 10000; ++i) {
                many += "X-Header-" + QByteArray::number(i) + ": x\r\n";
            }
            return RawAnswer{many + "\r\n", {}, RawAnswer::End::Close};
        }();
    }

    void faultLeavesStick() {
        QFETCH(QString, path);
        QFETCH(RawAnswer, answer);
        RawHttpServer server;
        QVERIFY(server.isListening());
        server.answer(file("usb-version.txt"), RawAnswer::ok("1.5"));
        server.answer(file("usb-news.csv"), RawAnswer::ok("A;B;C;D"));
        server.answer(file("usb-list.csv"), RawAnswer::ok(catalogue()));
        server.answer(file("fw4.bin.txt"), RawAnswer::ok(binaryBody(2000000)));
        server.answer(file("de4.sdx.txt"), RawAnswer::ok("neue Liste"));
        // Must come after the good answers, since it takes the place of one of them. The run then
        // meets one fault, and a failure can be traced to it.
        server.answer(path, answer);
        QTemporaryDir stick;
        QVERIFY(stick.isValid());
        // The old files bear the names the update would write, with content the server does not
        // send, so an early overwrite shows in the snapshot.
        for (const char* name : {"fw4.bin", "de4.sdx"}) {
            QFile old(stick.filePath(name));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray("alt: ") + name);
        }
        const QMap<QString, QByteArray> before = snapshot(stick.path());

        const Run run = runUpdate(server, stick.path());

        QVERIFY(run.ended);
        QVERIFY2(run.exitCode == 3, qPrintable(run.err));
        QVERIFY2(run.err.contains("Verbindungs-Fehler\n"), qPrintable(run.err));
        QVERIFY(!run.err.contains("Update erfolgreich"));
        // Compares names as well as bytes, so an added or removed file fails the test just like a
        // changed one.
        QCOMPARE(snapshot(stick.path()), before);
#if !defined(__SANITIZE_ADDRESS__)
        // A sanitizer's shadow memory would be counted, too.
        QVERIFY2(run.maxRssKiB > 0 && run.maxRssKiB < kMaxRssKiB,
                 qPrintable(QString::number(run.maxRssKiB)));
#endif
    }
};

QTEST_GUILESS_MAIN(TestCliTransport)
#include "test_cli_transport.moc"
