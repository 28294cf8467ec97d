#pragma once

#include "docroot.h"

#include <QObject>
#include <QTcpServer>

class QTextStream;

// Serves the files below one folder over HTTP/1.1 GET and HEAD, on 127.0.0.1 only.
class DemoServer : public QObject {
    Q_OBJECT
public:
    // log may be null: then requests are not logged.
    DemoServer(DocRoot root, QTextStream* log, QObject* parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

    // Called by a connection once it knows its answer.
    void logRequest(const QByteArray& requestLine, int status);
    const DocRoot& root() const { return m_root; }

private:
    void onNewConnection();

    DocRoot m_root;
    QTextStream* m_log;
    QTcpServer m_server;
};
