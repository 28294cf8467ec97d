#include "demoserver.h"

#include "connection.h"

#include <QSslServer>
#include <QTcpSocket>
#include <QTextStream>

DemoServer::DemoServer(DocRoot root, QTextStream* log, QObject* parent,
                       std::optional<QSslConfiguration> tls)
    : QObject(parent), m_root(std::move(root)), m_log(log) {
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*tls);
        // Qt's own 5 s would drop a slow client that a plain connection keeps
        // waiting for: a client still loading its certificate store is one.
        server->setHandshakeTimeout(Connection::kIdleMs);
        m_server = std::move(server);
        m_secure = true;
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // A TLS connection is pending only once its handshake is through.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &DemoServer::onNewConnection);
}

DemoServer::~DemoServer() = default;

bool DemoServer::listen(quint16 port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}

void DemoServer::logRequest(const QByteArray& requestLine, int status) {
    if (!m_log) {
        return;
    }
    // Control characters from the client must not forge log lines.
    QByteArray shown = requestLine;
    // The cast matters where char is signed: 0xE4 would be negative there and end up as '?'.
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    *m_log << '"' << QString::fromLatin1(shown) << "\" " << status << Qt::endl;
}

void DemoServer::onNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        new Connection(socket, *this); // deletes itself when the socket closes
    }
}
