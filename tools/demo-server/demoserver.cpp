/*
 * Accepts connections on the loopback address and gives each socket to a Connection, which looks
 * files up in the shared root and reports its answer through logRequest.
 */
#include "demoserver.h"

#include "connection.h"

#include <QTcpSocket>
#include <QTextStream>

DemoServer::DemoServer(DocRoot root, QTextStream* log, QObject* parent)
    : QObject(parent), m_root(std::move(root)), m_log(log) {
    connect(&m_server, &QTcpServer::newConnection, this, &DemoServer::onNewConnection);
}

bool DemoServer::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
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
    // One signal can stand for several waiting connections.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        new Connection(socket, *this); // deletes itself when the socket closes
    }
}
