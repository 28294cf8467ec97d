/*
 * Checks the demo server at two levels: DocRoot alone, which turns a request target into a file or
 * a refusal, and DemoServer over real sockets. initTestCase() builds a temporary tree, with links
 * to a second folder outside it, and starts one server that the plain-text tests share. Raw
 * requests go through exchange(), which runs the event loop because client and server live in the
 * same thread, and collects the answer until the server closes. The TLS test starts a server of
 * its own on the same tree. The log test reads the string into which the shared server writes.
 */
#include "demoserver.h"
#include "docroot.h"
#include "downloadfixtures.h"
#include "support/testfiles.h"
#include "support/tlsfixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

// Lets the lookup kind be a column of the test data in resolve_data().
Q_DECLARE_METATYPE(DocRoot::Lookup::Kind)

namespace {

// Sends raw bytes, so that targets reach the server exactly as written here. The
// server runs in this thread, so the answer is awaited with the event loop running.
QByteArray exchange(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    // The end of the answer is the close of the connection, not a counted length, so bytes sent
    // beyond Content-Length would be noticed too.
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // After a timeout the part received so far is still returned, and the caller's comparisons
    // show what is missing.
    if (!closed.wait(20000)) {
        qWarning("no complete answer");
    }
    return answer + socket.readAll();
}

} // namespace

class TestDemoServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void resolve_data();
    void resolve();
    void answers_data();
    void answers();
    void streamsLargeFileWhole();
    void streamsLargeFileWholeOverTls();
    void logsRequestLines();

private:
    QTemporaryDir m_tree;
    QTemporaryDir m_outside;
    QString m_log;
    // The stream writes into m_log and the server holds a pointer to the stream. Members are
    // destroyed in reverse order, so this sequence ends the server first, then the stream, then
    // the string.
    QTextStream m_logStream{&m_log};
    std::unique_ptr<DemoServer> m_server;
};

void TestDemoServer::initTestCase() {
    QVERIFY(m_tree.isValid() && m_outside.isValid());
    writeAll(m_tree.filePath("index.html"), "<html>Update-Seite</html>");
    writeAll(m_tree.filePath("orvanta/download/usb-list.csv"), "a;b\r\n");
    // The three extra bytes make 5242883, which is no multiple of a power-of-two block, so a short
    // last block has to be sent as well.
    writeAll(m_tree.filePath("orvanta/download/big.bin.txt"), allByteValues(5 * 1024 * 1024 + 3));
    writeAll(m_tree.filePath("orvanta/download/name with space.txt"), "x");
    writeAll(m_tree.filePath(QStringLiteral("orvanta/download/k\u00e4se.txt")), "x");
    writeAll(m_outside.filePath("secret.txt"), "secret");
    // One link leads to a file outside the tree and one to a folder, because a target can leave
    // the tree at its last part or at an earlier one.
    QVERIFY(QFile::link(m_outside.filePath("secret.txt"), m_tree.filePath("link.txt")));
    QVERIFY(QFile::link(m_outside.path(), m_tree.filePath("outside")));
    m_server = std::make_unique<DemoServer>(DocRoot(m_tree.path()), &m_logStream);
    // Port 0 lets the system pick a free port; the tests ask port() for it.
    QVERIFY(m_server->listen(0));
}

// "file" is relative to the tree and stays empty for refusals, where resolve() does not look at
// it.
void TestDemoServer::resolve_data() {
    using Kind = DocRoot::Lookup::Kind;
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("file") << QByteArray("/orvanta/download/usb-list.csv") << Kind::File
                          << QStringLiteral("orvanta/download/usb-list.csv");
    QTest::newRow("query ignored")
        << QByteArray("/index.html?ref=usbtool") << Kind::File << QStringLiteral("index.html");
    QTest::newRow("folder gives index.html")
        << QByteArray("/") << Kind::File << QStringLiteral("index.html");
    QTest::newRow("percent-encoded name")
        << QByteArray("/orvanta/download/name%20with%20space.txt") << Kind::File
        << QStringLiteral("orvanta/download/name with space.txt");
    // %E4 is the a-umlaut in Windows-1252 but no valid UTF-8 by itself. This row and the next,
    // with %C3%A4, must find the same file.
    QTest::newRow("Windows-1252 name") << QByteArray("/orvanta/download/k%E4se.txt") << Kind::File
                                       << QStringLiteral("orvanta/download/k\u00e4se.txt");
    QTest::newRow("UTF-8 name") << QByteArray("/orvanta/download/k%C3%A4se.txt") << Kind::File
                                << QStringLiteral("orvanta/download/k\u00e4se.txt");
    QTest::newRow("missing") << QByteArray("/orvanta/download/none.txt") << Kind::NotFound
                             << QString();
    // The folder exists but has no index.html; the result is NotFound, not a listing.
    QTest::newRow("folder without index") << QByteArray("/orvanta/") << Kind::NotFound << QString();
    QTest::newRow("dot-dot") << QByteArray("/../secret.txt") << Kind::Forbidden << QString();
    // This target would end at an existing file within the tree. It is refused all the same: the
    // dot-dot part decides, not the place it leads to.
    QTest::newRow("dot-dot inside")
        << QByteArray("/orvanta/../index.html") << Kind::Forbidden << QString();
    // The dots appear after percent-decoding, so the check has to work on the decoded path. The
    // same holds for the encoded slash, backslash and NUL below.
    QTest::newRow("encoded dot-dot")
        << QByteArray("/orvanta/%2e%2e/%2E%2E/x") << Kind::Forbidden << QString();
    QTest::newRow("encoded slash and dot-dot")
        << QByteArray("/..%2fsecret.txt") << Kind::Forbidden << QString();
    QTest::newRow("backslash") << QByteArray("/..%5csecret.txt") << Kind::Forbidden << QString();
    // C file functions end a name at the NUL, so the rest, ".txt", would be lost and index.html
    // opened.
    QTest::newRow("NUL byte") << QByteArray("/index.html%00.txt") << Kind::Forbidden << QString();
    // Nothing in the text of this target looks unusual; that it leaves the tree shows once the
    // link is followed.
    QTest::newRow("link to a file outside")
        << QByteArray("/link.txt") << Kind::Forbidden << QString();
    QTest::newRow("link to a folder outside")
        << QByteArray("/outside/secret.txt") << Kind::Forbidden << QString();
    QTest::newRow("absolute URL form")
        << QByteArray("http://x/index.html") << Kind::BadRequest << QString();
}

void TestDemoServer::resolve() {
    using Kind = DocRoot::Lookup::Kind;
    QFETCH(QByteArray, target);
    QFETCH(Kind, kind);
    QFETCH(QString, file);
    const DocRoot::Lookup found = DocRoot(m_tree.path()).resolve(target);
    QCOMPARE(found.kind, kind);
    if (kind == Kind::File) {
        // The canonical path has all links resolved, so the comparison also holds where the
        // temporary folder itself is reached through a link.
        QCOMPARE(found.filePath, QFileInfo(m_tree.filePath(file)).canonicalFilePath());
    }
}

// An empty "header" makes no demand, since every byte array contains the empty one. "body" is
// compared in full, so empty means that no body may come.
void TestDemoServer::answers_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("GET csv") << QByteArray("GET /orvanta/download/usb-list.csv HTTP/1.1\r\n"
                                           "Host: x\r\n\r\n")
                             << QByteArray("HTTP/1.1 200 OK")
                             << QByteArray("Content-Type: text/csv") << QByteArray("a;b\r\n");
    // The file "a;b\r\n" has five bytes. HEAD must announce them and send none.
    QTest::newRow("HEAD has length, no body")
        << QByteArray("HEAD /orvanta/download/usb-list.csv HTTP/1.1\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK") << QByteArray("Content-Length: 5") << QByteArray();
    QTest::newRow("page") << QByteArray("GET / HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 200 OK")
                          << QByteArray("Content-Type: text/html")
                          << QByteArray("<html>Update-Seite</html>");
    QTest::newRow("missing") << QByteArray("GET /usb-version.txt HTTP/1.1\r\n\r\n")
                             << QByteArray("HTTP/1.1 404 Not Found") << QByteArray()
                             << QByteArray("404 Not Found\n");
    QTest::newRow("escape") << QByteArray("GET /%2e%2e/secret.txt HTTP/1.1\r\n\r\n")
                            << QByteArray("HTTP/1.1 403 Forbidden") << QByteArray()
                            << QByteArray("403 Forbidden\n");
    QTest::newRow("POST") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
                          << QByteArray("HTTP/1.1 405 Method Not Allowed")
                          << QByteArray("Allow: GET, HEAD")
                          << QByteArray("405 Method Not Allowed\n");
    QTest::newRow("garbage") << QByteArray("hello\r\n\r\n")
                             << QByteArray("HTTP/1.1 400 Bad Request") << QByteArray()
                             << QByteArray("400 Bad Request\n");
    // The start of a TLS ClientHello: no line end ever comes.
    QTest::newRow("TLS handshake") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)
                                   << QByteArray("HTTP/1.1 400 Bad Request") << QByteArray()
                                   << QByteArray("400 Bad Request\n");
}

void TestDemoServer::answers() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, body);
    const QByteArray answer = exchange(m_server->port(), request);
    // The first blank line separates head and body. An answer without one gives -1 and fails the
    // check below.
    const qsizetype split = answer.indexOf("\r\n\r\n");
    QVERIFY2(split > 0, answer.constData());
    const QByteArray head = answer.left(split);
    QCOMPARE(head.left(head.indexOf("\r\n")), statusLine);
    QVERIFY2(head.contains(header), head.constData());
    // Skips the four bytes of "\r\n\r\n".
    QCOMPARE(answer.mid(split + 4), body);
}

void TestDemoServer::streamsLargeFileWhole() {
    const QByteArray answer = exchange(m_server->port(), "GET /orvanta/download/big.bin.txt "
                                                         "HTTP/1.1\r\n\r\n");
    const qsizetype split = answer.indexOf("\r\n\r\n");
    QVERIFY(split > 0);
    QVERIFY(answer.left(split).contains("Content-Length: 5242883"));
    QCOMPARE(answer.mid(split + 4), allByteValues(5 * 1024 * 1024 + 3));
}

// A client that reads nothing for a while lets the encrypted bytes pile up in the
// server; it must go on sending once they drain, and keep no more than its window.
void TestDemoServer::streamsLargeFileWholeOverTls() {
    TestCertificates certificates;
    QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
    const QByteArray file = allByteValues(32 * 1024 * 1024 + 5);
    writeAll(m_tree.filePath("orvanta/download/huge.bin.txt"), file);
    // No log stream is passed here, so this server leaves m_log alone.
    DemoServer server(DocRoot(m_tree.path()), nullptr, nullptr, certificates.server("server"));
    QVERIFY(server.listen(0));

    QSslSocket socket;
    QSslConfiguration trust = socket.sslConfiguration();
    // The server's certificate comes from the test's own authority, which the client must be told
    // to trust, or the handshake would fail.
    trust.setCaCertificates(QSslCertificate::fromPath(certificates.file("ca.pem")));
    socket.setSslConfiguration(trust);
    // With a full 64 KiB buffer the socket stops reading from the network, so the pause reaches
    // the server as a blocked connection.
    socket.setReadBufferSize(64 * 1024);
    QSignalSpy encrypted(&socket, &QSslSocket::encrypted);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY2(encrypted.wait(10000), qPrintable(socket.errorString()));
    socket.write("GET /orvanta/download/huge.bin.txt HTTP/1.1\r\n\r\n");
    // qWait() keeps the event loop running. The server in this thread goes on sending for half a
    // second while the client takes nothing out of its buffer.
    QTest::qWait(500);
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    // readyRead announces new data, and none can arrive while the buffer is full. This first read
    // empties it and sets the transfer going again.
    answer += socket.readAll();
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    QVERIFY2(closed.wait(30000), qPrintable(QString::number(answer.size())));
    // Picks up what was still buffered when the connection closed.
    answer += socket.readAll();
    const qsizetype split = answer.indexOf("\r\n\r\n");
    QVERIFY(split > 0);
    QVERIFY(answer.mid(split + 4) == file);
}

void TestDemoServer::logsRequestLines() {
    // The shared server has logged the requests of the earlier tests into the same string.
    m_log.clear();
    exchange(m_server->port(), "GET /orvanta/download/usb-list.csv HTTP/1.1\r\n\r\n");
    // The escape byte 0x1b must appear in the log as "?", so that a request cannot send control
    // sequences to the terminal that shows it. The printable "[2J" stays.
    exchange(m_server->port(), "GET /nothing\x1b[2J HTTP/1.1\r\n\r\n");
    QCOMPARE(m_log, QStringLiteral("\"GET /orvanta/download/usb-list.csv HTTP/1.1\" 200\n"
                                   "\"GET /nothing?[2J HTTP/1.1\" 404\n"));
}

QTEST_GUILESS_MAIN(TestDemoServer)
#include "test_download_demoserver.moc"
