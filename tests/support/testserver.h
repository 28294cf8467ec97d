#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests, answering each path as scripted:
// status, body bytes, with or without Content-Length, a body cut short, a delay,
// a stall that keeps the connection open without sending more, a trickle of a few
// bytes at a time, an endless body, extra or repeated headers. With a TLS
// configuration it answers over HTTPS. It closes each connection after its answer,
// unless told to keep connections alive.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>

class QTcpSocket;

struct TestResponse {
    int status = 200;
    QByteArray body;
    bool sendContentLength = true;
    // Send only this many body bytes, then close the connection.
    qint64 cutAfter = -1;
    // Send this many body bytes, then nothing more; the connection stays open.
    qint64 stallAfter = -1;
    // Wait this long before answering.
    int delayMs = 0;
    // Sent after the standard headers, as they stand; a name may repeat.
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    // Sends the body this many bytes at a time, one piece every trickleIntervalMs.
    qint64 trickleBytes = 0;
    int trickleIntervalMs = 0;
    // Repeats the body for as long as the client reads (no Content-Length is sent).
    bool endless = false;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path; // as sent, query included
    QList<QPair<QByteArray, QByteArray>> headers;

    // The value of the first header of that name (names compare case-insensitively).
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

class TestServer : public QObject {
    Q_OBJECT
public:
    explicit TestServer(QObject* parent = nullptr);
    explicit TestServer(const QSslConfiguration& tls, QObject* parent = nullptr);
    ~TestServer() override;

    bool isListening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    QUrl base() const;
    // path starts with "/".
    QUrl url(const QString& path) const;

    // Paths without a script get a 404.
    void script(const QString& path, TestResponse response);
    void serve(const QString& path, const QByteArray& body);

    // Plain answers (whole, with length, no delay) leave the connection open for the
    // next request, as most servers do.
    void setKeepAlive(bool keep) { m_keepAlive = keep; }
    // Connections accepted so far.
    int connectionCount() const { return m_connections; }

    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const RecordedRequest& request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const TestResponse& response, bool keepOpen);
    void trickle(QTcpSocket* socket, const QByteArray& body, qint64 pieceSize, int intervalMs);
    void pourEndlessly(QTcpSocket* socket, const QByteArray& body);

    void listen(std::unique_ptr<QTcpServer> server);

    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme;
    QHash<QString, TestResponse> m_scripts;
    QList<RecordedRequest> m_requests;
    bool m_keepAlive = false;
    int m_connections = 0;
};
