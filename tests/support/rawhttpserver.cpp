/*
 * Takes HTTP requests on a loopback port and replies with bytes prepared per path, sent unchanged.
 * onReadyRead gathers a request up to its blank line in a property on the socket, picks the answer
 * from the two tables and hands it to send, which writes it and then pours, closes, resets or
 * leaves the connection alone. Everything runs on Qt's event loop through socket signals, so the
 * thread that owns the server must keep spinning it while a client waits.
 */
#include "rawhttpserver.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace {

constexpr qsizetype kMaxRequestBytes = 64 * 1024;
// About this much stays queued, so that the client, not the server, sets the pace.
constexpr qint64 kPouredAhead = 1024 * 1024;

// A close with a zero linger time sends a reset instead of the orderly end.
void resetConnection(QTcpSocket* socket) {
    socket->flush();
    // The descriptor is read and the option set while the socket is still open; abort() closes it,
    // and the linger setting decides how that close looks to the client.
    const qintptr fd = socket->socketDescriptor();
    const linger abrupt{1, 0};
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    socket->abort();
}

} // namespace

RawAnswer RawAnswer::ok(const QByteArray& body) {
    RawAnswer answer;
    answer.bytes = head("HTTP/1.1 200 OK", {"Content-Type: application/octet-stream",
                                            "Content-Length: " + QByteArray::number(body.size()),
                                            "Connection: close"}) +
                   body;
    return answer;
}

QByteArray RawAnswer::head(const QByteArray& statusLine, const QList<QByteArray>& headers) {
    QByteArray bytes = statusLine + "\r\n";
    for (const QByteArray& header : headers) {
        bytes += header + "\r\n";
    }
    return bytes + "\r\n";
}

RawHttpServer::RawHttpServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &RawHttpServer::onNewConnection);
    // Port 0 lets the system pick a free port, so url() is usable only after this call. A failure
    // shows only through isListening().
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl RawHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void RawHttpServer::answer(const QString& path, RawAnswer answer) {
    m_answers.insert(path, std::move(answer));
}

void RawHttpServer::answerOnKeptConnection(const QString& path, RawAnswer answer) {
    m_keptAnswers.insert(path, std::move(answer));
}

void RawHttpServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        ++m_connections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RawHttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        // The limit applies only while the blank line has yet to arrive: 65536 bytes without one
        // are still kept, 65537 drop the connection.
        if (request.size() > kMaxRequestBytes) {
            socket->abort();
        } else {
            socket->setProperty("request", request);
        }
        return;
    }
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    // value(1) gives an empty path for a request line without a second word, which then gets the
    // 404 unless an answer is set for the empty path.
    QByteArray path = requestLine.value(1);
    path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    const QString name = QString::fromLatin1(path);
    // Read before it is set, so it is false for the first request on a connection and true for
    // later ones.
    const bool kept = socket->property("served").toBool();
    socket->setProperty("served", true);
    // A later request prefers the kept-connection answer and falls back to the ordinary one. The
    // pointer leads into the hash and is used only until send() returns, before another insert
    // could move the entry.
    const RawAnswer* found = kept && m_keptAnswers.contains(name) ? &m_keptAnswers[name]
                             : m_answers.contains(name)           ? &m_answers[name]
                                                                  : nullptr;
    if (!found) {
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        send(socket,
             {RawAnswer::head("HTTP/1.1 404 Not Found", {"Content-Length: 0", "Connection: close"}),
              {},
              RawAnswer::End::Close});
        return;
    }
    if (found->end == RawAnswer::End::Next) {
        socket->setProperty("request", request.mid(end + 4));
    } else {
        // One request per connection: later bytes are ignored.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    }
    send(socket, *found);
}

void RawHttpServer::send(QTcpSocket* socket, const RawAnswer& answer) {
    socket->write(answer.bytes);
    if (!answer.pour.isEmpty()) {
        // Copied because the lambda outlives this call, while the answer may be a temporary or be
        // replaced in the table. Pouring returns before the switch, so end has no effect on such
        // an answer.
        const QByteArray pour = answer.pour;
        auto refill = [socket, pour] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < kPouredAhead) {
                socket->write(pour);
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
        return;
    }
    switch (answer.end) {
    case RawAnswer::End::Close:
        socket->disconnectFromHost();
        break;
    case RawAnswer::End::Reset:
        // Once everything before it has left, so that the client sees the bytes first.
        if (socket->bytesToWrite() == 0) {
            // With nothing queued, no bytesWritten would come to trigger the reset later.
            resetConnection(socket);
        } else {
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                if (socket->bytesToWrite() == 0) {
                    resetConnection(socket);
                }
            });
        }
        break;
    // Both do nothing here. The difference lies in onReadyRead, which stops listening to the
    // socket for Hold but goes on reading for Next.
    case RawAnswer::End::Hold:
    case RawAnswer::End::Next:
        break;
    }
}
