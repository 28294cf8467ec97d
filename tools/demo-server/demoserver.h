#pragma once

#include "docroot.h"

#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <memory>
#include <optional>

class QTextStream;

// Serves the files below one folder over HTTP/1.1 GET and HEAD, on 127.0.0.1 only;
// with a TLS configuration (its certificate and key) over HTTPS.
class DemoServer : public QObject {
    Q_OBJECT
public:
    // log may be null: then requests are not logged.
    DemoServer(DocRoot root, QTextStream* log, QObject* parent = nullptr,
               std::optional<QSslConfiguration> tls = std::nullopt);
    ~DemoServer() override;

    bool listen(quint16 port);
    quint16 port() const { return m_server->serverPort(); }
    QString errorString() const { return m_server->errorString(); }
    bool isSecure() const { return m_secure; }

    // Called by a connection once it knows its answer.
    void logRequest(const QByteArray& requestLine, int status);
    const DocRoot& root() const { return m_root; }

private:
    void onNewConnection();

    DocRoot m_root;
    QTextStream* m_log;
    std::unique_ptr<QTcpServer> m_server;
    bool m_secure = false;
};
