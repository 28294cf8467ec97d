#pragma once

// Small file and setting helpers shared by the main-window tests.

#include "support/mainwindowfixture.h"
#include "update/download/networkaccess.h"

#include <QFile>
#include <QTest>

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fails the calling test function when the file cannot be written.
inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline void writeSettings(MainWindowFixture& fixture, int chkAuto, int cmbSize) {
    writeAll(fixture.programFile("Settings.ini"),
             QStringLiteral("[USB Tool]\r\nchkAuto=%1\r\ncmbSize=%2\r\n")
                 .arg(chkAuto)
                 .arg(cmbSize)
                 .toLatin1());
}

// A shorter stall limit for as long as it lives.
class StallLimit {
public:
    explicit StallLimit(int ms) : m_previous(net::defaultStallTimeoutMs()) {
        net::setDefaultStallTimeoutMs(ms);
    }
    ~StallLimit() { net::setDefaultStallTimeoutMs(m_previous); }
    StallLimit(const StallLimit&) = delete;
    StallLimit& operator=(const StallLimit&) = delete;

private:
    int m_previous;
};
