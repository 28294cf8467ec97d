#pragma once

// What the tests of a stick update share: a test server offering one model's
// files, the bytes it offers, and a look at what a stick holds afterwards.

#include "support/testserver.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Bytes that differ from seed to seed and from position to position.
QByteArray binaryBody(qsizetype size, int seed);

// usb-list.csv: nine model lines, all empty but model 4's, which has these
// fields (15 of them).
QByteArray catalogueWithModelFour(const QStringList& fields);

// Names and contents of everything in a folder, one level deep; a folder's
// content reads "<folder>".
QMap<QString, QByteArray> snapshot(const QString& folder);

// Under /orvanta/download/: the version file (1.5), the news, the catalogue, the
// firmware fw4.bin.txt and the channel list de4.sdx.txt.
class UpdateServer {
public:
    UpdateServer(const QByteArray& catalogue, QByteArray firmware, QByteArray settings);

    // Serves other firmware bytes from now on.
    void setFirmware(QByteArray body);
    // How often the file under /orvanta/download/ was asked for.
    int requestsFor(const QByteArray& name) const;
    // --server's argument.
    QString downloadUrl() const;

    QByteArray firmware;
    QByteArray settings;
    TestServer server;
};
