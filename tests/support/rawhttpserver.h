#pragma once

// An HTTP server on 127.0.0.1 that sends exactly the bytes it is given, for answers
// no real server would send: a body cut or reset, a broken chunk, a 206 to a plain
// GET, a chunk that never ends, headers that never end.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

struct RawAnswer {
    enum class End {
        Close, // an orderly close (FIN)
        Reset, // a reset (RST), as a crashed or cut-off server gives
        Hold,  // nothing more; the connection stays open
        Next,  // the connection stays open for the next request
    };
    // Sent as is after the request: status line, headers, body, whatever it holds.
    QByteArray bytes;
    // Then sent again and again for as long as the client reads, when not empty.
    QByteArray pour;
    End end = End::Close;

    // A well-formed 200 with Content-Length.
    static RawAnswer ok(const QByteArray& body);
    // A status line and headers ("Name: value" lines) and the blank line after them.
    static QByteArray head(const QByteArray& statusLine, const QList<QByteArray>& headers);
};

class RawHttpServer : public QObject {
    Q_OBJECT
public:
    explicit RawHttpServer(QObject* parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    // path starts with "/".
    QUrl url(const QString& path) const;
    // Paths without an answer get a 404.
    void answer(const QString& path, RawAnswer answer);
    // The answer to a request that is not the first on its connection, when set.
    void answerOnKeptConnection(const QString& path, RawAnswer answer);
    // Connections accepted so far.
    int connectionCount() const { return m_connections; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void send(QTcpSocket* socket, const RawAnswer& answer);

    QTcpServer m_server;
    QHash<QString, RawAnswer> m_answers;
    QHash<QString, RawAnswer> m_keptAnswers;
    int m_connections = 0;
};
