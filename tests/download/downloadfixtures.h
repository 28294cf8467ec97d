#pragma once

#include <QByteArray>
#include <QTcpServer>

// Every byte value, repeated up to the wanted size, so that 0x00 and 0x80..0xFF
// are part of each body.
inline QByteArray allByteValues(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char(i % 256);
    }
    return bytes;
}

// A loopback port on which nothing listens any more.
inline quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
