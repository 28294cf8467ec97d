/*
 * Sets up a server with a fixed set of update files and supplies test data: patterned bodies, a
 * catalogue and folder snapshots. The bodies can be read back from the object, and requests are
 * counted from the server's record.
 */
#include "support/updateserver.h"

#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>

QByteArray binaryBody(qsizetype size, int seed) {
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        // The middle term makes 256-byte blocks differ, since i * 131 repeats in its low byte
        // every 256 steps. With seed 1, bytes 0, 1 and 256 are 7, 138 and 8.
        body[i] = char((i * 131 + i / 256 + seed * 7) & 0xFF);
    }
    return body;
}

QByteArray catalogueWithModelFour(const QStringList& fields) {
    QStringList lines;
    for (int i = 0; i < 9; ++i) {
        // Nine rows, the fifth holding the given fields and the others 15 empty ones, that is 14
        // semicolons.
        lines << (i == 4 ? fields : QStringList(15, QString())).join(';');
    }
    return lines.join("\r\n").toLatin1();
}

QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::NoDotAndDotDot | QDir::System)) {
        // Subfolders are marked but not entered, so changes inside them do not show.
        files.insert(entry.fileName(),
                     entry.isDir() ? QByteArray("<folder>") : readAll(entry.filePath()));
    }
    return files;
}

UpdateServer::UpdateServer(const QByteArray& catalogue, QByteArray firmwareBody,
                           QByteArray settingsBody)
    : firmware(std::move(firmwareBody)), settings(std::move(settingsBody)) {
    server.serve("/orvanta/download/usb-version.txt", "1.5");
    server.serve("/orvanta/download/usb-news.csv", "A;B;C;D");
    server.serve("/orvanta/download/usb-list.csv", catalogue);
    server.serve("/orvanta/download/fw4.bin.txt", firmware);
    server.serve("/orvanta/download/de4.sdx.txt", settings);
}

void UpdateServer::setFirmware(QByteArray body) {
    firmware = std::move(body);
    server.serve("/orvanta/download/fw4.bin.txt", firmware);
}

int UpdateServer::requestsFor(const QByteArray& name) const {
    int count = 0;
    for (const RecordedRequest& request : server.requests()) {
        // Compares the path as sent, so a request with a query is not counted.
        count += request.path == "/orvanta/download/" + name ? 1 : 0;
    }
    return count;
}

QString UpdateServer::downloadUrl() const {
    return server.url("/orvanta/download/").toString();
}
