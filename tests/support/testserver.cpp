/*
 * Answers HTTP or HTTPS requests on a loopback port from a table of scripted responses and records
 * what was asked. A connection's bytes collect in a socket property until the blank line; the head
 * is then parsed, recorded and announced, and the response looked up by path without its query.
 * answer() writes the head and picks one way to send the body, at once or after a delay. Timers
 * and signal handlers are tied to the socket, so they end with it, and the owning thread's event
 * loop must run for anything to be sent.
 */
#include "testserver.h"

#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr char kBufferProperty[] = "requestBuffer";

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Codes not listed still get a phrase, so a script may use any number.
        return "Status";
    }
}

// Expects the head without its closing blank line. Splitting at the line feed and trimming removes
// the carriage returns. The request line must have exactly three words, and a false return makes
// the caller drop the connection.
bool parseRequest(const QByteArray& head, RecordedRequest* request) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        return false;
    }
    request->method = requestLine[0];
    request->path = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    return true;
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    // An absent header and one with an empty value look the same here; hasHeader() tells them
    // apart.
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

TestServer::TestServer(QObject* parent) : QObject(parent), m_scheme(QStringLiteral("http")) {
    listen(std::make_unique<QTcpServer>());
}

TestServer::TestServer(const QSslConfiguration& tls, QObject* parent)
    : QObject(parent), m_scheme(QStringLiteral("https")) {
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    listen(std::move(server));
}

TestServer::~TestServer() = default;

// A TLS connection is pending only once its handshake is through.
void TestServer::listen(std::unique_ptr<QTcpServer> server) {
    m_server = std::move(server);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &TestServer::onNewConnection);
    // Listening starts after the connect, and port 0 lets the system choose, so port(), base() and
    // url() make sense only from here on.
    m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl TestServer::base() const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(m_scheme).arg(port()));
}

QUrl TestServer::url(const QString& path) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(port()).arg(path));
}

void TestServer::script(const QString& path, TestResponse response) {
    // Replaces an earlier script for the same path. An answer already waiting out its delay keeps
    // its own copy of the old one.
    m_scripts.insert(path, std::move(response));
}

void TestServer::serve(const QString& path, const QByteArray& body) {
    TestResponse response;
    response.body = body;
    script(path, response);
}

void TestServer::onNewConnection() {
    // Takes all waiting connections at once; a further signal that finds none left ends the loop
    // immediately.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Sockets belong to the server object and go with it; a stalled one stays open.
        socket->setParent(this);
        ++m_connections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestServer::onReadyRead(QTcpSocket* socket) {
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // Checked only while the blank line has not arrived, so this bounds an unfinished head,
        // not the bytes that follow a finished one.
        if (buffer.size() > kMaxHeaderBytes) {
            socket->abort();
            return;
        }
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    RecordedRequest request;
    if (!parseRequest(buffer.left(end), &request)) {
        socket->abort();
        return;
    }
    // Recorded and announced before the script is looked up, so a directly connected slot can
    // still set the answer to this very request.
    m_requests.append(request);
    emit requestReceived(request);

    // "/a?x=1" is answered by the script for "/a", while the recorded path keeps the query.
    const qsizetype query = request.path.indexOf('?');
    const QString path = QString::fromLatin1(query < 0 ? request.path : request.path.left(query));
    TestResponse response;
    if (const auto found = m_scripts.constFind(path); found != m_scripts.constEnd()) {
        response = *found;
    } else {
        response.status = 404;
        response.body = "<html><body>Not Found</body></html>";
    }
    // Only a whole answer of known length, sent without delay, can keep the connection: the client
    // must be able to tell where it ends and the next begins.
    const bool keepOpen = m_keepAlive && response.delayMs == 0 && response.sendContentLength &&
                          !response.endless && response.trickleBytes == 0 &&
                          response.stallAfter < 0 && response.cutAfter < 0;
    if (keepOpen) {
        // Skips the four bytes of the blank line and keeps the rest as the start of the next
        // request.
        socket->setProperty(kBufferProperty, buffer.mid(end + 4));
    } else {
        // One request per connection: later bytes are ignored.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    }
    if (response.delayMs > 0) {
        // The socket is the timer's context, so the answer is dropped if the socket is deleted
        // first. The response is captured by value because the local one is gone by then.
        QTimer::singleShot(response.delayMs, socket,
                           [this, socket, response] { answer(socket, response, false); });
    } else {
        answer(socket, response, keepOpen);
    }
}

// When several options are set, the first in this order wins: endless, trickle, stall, cut.
void TestServer::answer(QTcpSocket* socket, const TestResponse& response, bool keepOpen) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    if (response.sendContentLength && !response.endless) {
        // Gives the full body size even when less will be sent. A body of 100 bytes with cutAfter
        // 40 announces 100, sends 40 and closes, which the client sees as a broken transfer.
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    head += keepOpen ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const auto& [name, value] : response.extraHeaders) {
        head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    socket->write(head);
    if (response.endless) {
        // An empty body needs a filler: writing zero bytes would never fill the queue, and the
        // pouring loop would not end.
        pourEndlessly(socket, response.body.isEmpty() ? QByteArray(64 * 1024, 'x') : response.body);
        return;
    }
    if (response.trickleBytes > 0) {
        trickle(socket, response.body, response.trickleBytes, response.trickleIntervalMs);
        return;
    }
    // Zero is a real setting, the head and no body; negative means off.
    if (response.stallAfter >= 0) {
        socket->write(response.body.left(response.stallAfter));
        return;
    }
    if (response.cutAfter >= 0) {
        socket->write(response.body.left(response.cutAfter));
    } else {
        socket->write(response.body);
    }
    if (!keepOpen) {
        // Sends what is queued, then closes.
        socket->disconnectFromHost();
    }
}

void TestServer::trickle(QTcpSocket* socket, const QByteArray& body, qint64 pieceSize,
                         int intervalMs) {
    // A child of the socket, so the ticks stop when the socket is deleted.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, pieceSize, sent] {
        // With 10 bytes in pieces of 4, the ticks send 4, 4 and 2, and the third also closes. The
        // first piece goes out one interval after the head.
        socket->write(body.mid(*sent, pieceSize));
        *sent += pieceSize;
        if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(intervalMs);
}

// Keeps about a megabyte queued, so that the client, not the server, sets the pace.
void TestServer::pourEndlessly(QTcpSocket* socket, const QByteArray& body) {
    constexpr qint64 kQueued = 1024 * 1024;
    auto pour = [socket, body] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < kQueued) {
            socket->write(body);
        }
    };
    // Each time some bytes leave, the queue is topped up again; the state check stops this once
    // the connection closes.
    connect(socket, &QTcpSocket::bytesWritten, socket, pour);
    pour();
}
