#include "connection.h"

#include "demoserver.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace {

constexpr qsizetype kMaxHeadBytes = 16 * 1024;
constexpr qint64 kChunk = 256 * 1024;
// Bytes queued in the socket before more of the file is read.
constexpr qint64 kInFlight = 1024 * 1024;

QByteArray firstLine(const QByteArray& text) {
    const qsizetype end = text.indexOf("\r\n");
    return end < 0 ? text : text.left(end);
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Internal Server Error";
    }
}

// What is queued and not yet on the wire; over TLS that includes what is already
// encrypted, which the socket's own count leaves out.
qint64 queuedBytes(const QTcpSocket& socket) {
    const auto* tls = qobject_cast<const QSslSocket*>(&socket);
    return socket.bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

} // namespace

Connection::Connection(QTcpSocket* socket, DemoServer& server)
    : QObject(&server), m_socket(socket), m_server(server) {
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::pump);
    if (auto* tls = qobject_cast<QSslSocket*>(m_socket)) {
        connect(tls, &QSslSocket::encryptedBytesWritten, this, &Connection::pump);
    }
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &Connection::close);
    m_idle.start(kIdleMs);
}

void Connection::onReadyRead() {
    if (m_answered) {
        m_socket->readAll();
        return;
    }
    m_head += m_socket->readAll();
    // No request starts with a control byte other than an empty line's: a TLS
    // handshake (an https:// address on this plain port) is answered now, not
    // after the idle time.
    const auto first = m_head.isEmpty() ? 0x20 : static_cast<unsigned char>(m_head.front());
    if (first < 0x20 && first != '\r' && first != '\n') {
        sendError(400, "(not HTTP)");
        return;
    }
    const qsizetype end = m_head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_head.size() > kMaxHeadBytes) {
            sendError(431, firstLine(m_head).left(200));
        }
        return;
    }
    m_answered = true;
    handle(m_head.left(end));
}

void Connection::handle(const QByteArray& head) {
    const QByteArray requestLine = firstLine(head);
    const QList<QByteArray> parts = requestLine.split(' ');
    // Two spaces in a row make an empty part: "GET  / HTTP/1.1" splits into four and is refused.
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) {
        sendError(400, requestLine);
        return;
    }
    const QByteArray& method = parts[0];
    if (method != "GET" && method != "HEAD") {
        sendError(405, requestLine, "Allow: GET, HEAD\r\n");
        return;
    }
    const DocRoot::Lookup found = m_server.root().resolve(parts[1]);
    switch (found.kind) {
    case DocRoot::Lookup::Kind::BadRequest:
        sendError(400, requestLine);
        return;
    case DocRoot::Lookup::Kind::Forbidden:
        sendError(403, requestLine);
        return;
    case DocRoot::Lookup::Kind::NotFound:
        sendError(404, requestLine);
        return;
    case DocRoot::Lookup::Kind::File:
        break;
    }
    m_file.setFileName(found.filePath);
    if (!m_file.open(QIODevice::ReadOnly)) {
        sendError(403, requestLine);
        return;
    }
    m_server.logRequest(requestLine, 200);
    sendHead(200, m_file.size(), contentTypeFor(found.filePath));
    // HEAD gets the same head as GET, full length included, but with nothing left to send pump
    // closes at once.
    m_left = method == "HEAD" ? 0 : m_file.size();
    pump();
}

void Connection::sendError(int status, const QByteArray& requestLine,
                           const QByteArray& extraHeaders) {
    // onReadyRead has not set this yet when the head is too long.
    m_answered = true;
    m_server.logRequest(requestLine, status);
    const QByteArray body = QByteArray::number(status) + ' ' + reasonPhrase(status) + '\n';
    sendHead(status, body.size(), "text/plain", extraHeaders);
    m_socket->write(body);
    close();
}

void Connection::sendHead(int status, qint64 length, const QByteArray& contentType,
                          const QByteArray& extraHeaders) {
    // The blank line follows extraHeaders directly, so each extra header must bring its own line
    // end.
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                    "\r\nContent-Type: " + contentType +
                    "\r\nContent-Length: " + QByteArray::number(length) +
                    "\r\nCache-Control: no-cache\r\nConnection: close\r\n" + extraHeaders + "\r\n");
}

void Connection::pump() {
    m_idle.start(kIdleMs);
    if (!m_file.isOpen()) {
        return;
    }
    while (m_left > 0 && queuedBytes(*m_socket) < kInFlight) {
        const QByteArray chunk = m_file.read(std::min(m_left, kChunk));
        if (chunk.isEmpty()) {
            // The file shrank while it was sent: the client must not take it as whole.
            m_socket->abort();
            return;
        }
        m_left -= chunk.size();
        m_socket->write(chunk);
    }
    if (m_left == 0) {
        m_file.close();
        close();
    }
}

void Connection::close() {
    // Sends what is queued first.
    m_socket->disconnectFromHost();
}
