#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QTimer>

class DemoServer;
class QTcpSocket;

// One client connection: reads one request, answers it and closes. Files are sent
// in pieces as the socket drains, so a large file never sits in memory whole.
class Connection : public QObject {
    Q_OBJECT
public:
    // How long a client may stay silent, the TLS handshake included.
    static constexpr int kIdleMs = 30000;

    Connection(QTcpSocket* socket, DemoServer& server);

private:
    void onReadyRead();
    void handle(const QByteArray& head);
    void sendError(int status, const QByteArray& requestLine, const QByteArray& extraHeaders = {});
    void sendHead(int status, qint64 length, const QByteArray& contentType,
                  const QByteArray& extraHeaders = {});
    void pump();
    void close();

    QTcpSocket* m_socket; // child
    DemoServer& m_server;
    QByteArray m_head;
    QFile m_file;
    qint64 m_left = 0;
    QTimer m_idle;
    bool m_answered = false;
};
