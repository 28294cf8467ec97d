#pragma once

// The real main window on a test server and a fixture system root, with
// scripted message boxes and the pages it opens captured.

#include "app/config.h"
#include "app/frmMain.h"
#include "app/windowmain.h"
#include "support/scriptedmsgbox.h"
#include "support/sysroot_fixture.h"
#include "support/testfiles.h"
#include "support/testserver.h"
#include "update/download/networkaccess.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// Catches what QDesktopServices::openUrl would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        installDesktopShell();
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

class MainWindowFixture {
public:
    MainWindowFixture() {
        // The program folder is a copy, so Settings.ini stays the test's own.
        const QDir built(qEnvironmentVariable("ORVANTA_PROGRAM_DIR"));
        for (const QString& name : built.entryList(QDir::Files)) {
            if (name != u"Settings.ini") {
                QFile::copy(built.filePath(name), programDir.filePath(name));
            }
        }
        config.servers.updateServerBase = server.url("/orvanta/download/");
        config.servers.updatePageAddress = server.url("/update.html");
        config.servers.distributorPageAddress = server.url("/index_link.php?ref=usbtool");
        config.programFolder = programDir.path() + u'/';
        config.startupDelayMs = 10;
        // A loaded test machine may need longer for the start-up look than a
        // user's does; a test that looks at the panel right after show() must
        // not depend on that.
        config.startupLookWaitMs = 20000;
        config.sysroot = sysroot.path();
    }

    QString programFile(const QString& name) const { return programDir.filePath(name); }

    void serve(const QString& name, const QByteArray& body) {
        server.serve("/orvanta/download/" + name, body);
    }
    void script(const QString& name, TestResponse response) {
        server.script("/orvanta/download/" + name, std::move(response));
    }
    // Version "1.5", the given news and catalogue.
    void serveCatalogue(const QByteArray& list, const QByteArray& news = "A;B;C;D") {
        serve("usb-version.txt", "1.5");
        serve("usb-news.csv", news);
        serve("usb-list.csv", list);
    }

    frmMain& start() {
        window = std::make_unique<frmMain>(config);
        window->show();
        return *window;
    }

    // Started and through its start-up check; null when the check never ends.
    frmMain* startLoaded(int waitMs = 20000) {
        frmMain& shown = start();
        QSignalSpy loaded(&shown, &frmMain::checkUpdatesFinished);
        return loaded.wait(waitMs) ? &shown : nullptr;
    }

    int requestsFor(const QString& name) const {
        int count = 0;
        for (const RecordedRequest& request : server.requests()) {
            if (request.path == ("/orvanta/download/" + name).toUtf8()) {
                ++count;
            }
        }
        return count;
    }

    TestServer server;
    QTemporaryDir programDir;
    SysrootFixture sysroot;
    AppConfig config;
    ScriptedMsgBox messages;
    UrlCatcher urls;
    std::unique_ptr<frmMain> window;
};

// Clicks "Suchen" and waits until the panel shows what the search found.
inline bool clickSearch(frmMain& window, int waitMs = 20000) {
    auto* button = window.findChild<QAbstractButton*>(QStringLiteral("cmdSearch"));
    if (!button) {
        return false;
    }
    QSignalSpy shown(&window, &frmMain::stickSearchFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    return !shown.isEmpty() || shown.wait(waitMs);
}

// Nine catalogue lines of 15 fields; cells not given are empty.
inline QByteArray catalogueLines(const QList<QPair<int, QStringList>>& lines) {
    QStringList out;
    for (int i = 0; i < 9; ++i) {
        QStringList fields(15, QString());
        for (const auto& line : lines) {
            if (line.first == i) {
                for (int f = 0; f < line.second.size() && f < 15; ++f) {
                    fields[f] = line.second[f];
                }
            }
        }
        out << fields.join(';');
    }
    return out.join("\r\n").toLatin1();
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

// A shorter stall limit for the downloads of an update run, taken once the
// run's connection test has reached the server: the start-up check and the
// connection test keep the normal one. The test server answers on the
// window's thread, so on a loaded machine the window's own work between two
// requests (300 ms and more seen under the sanitizers) would count as the
// server's silence there, and a failed start-up check leaves "Starte Update"
// disabled.
class RunDownloadStallLimit {
public:
    RunDownloadStallLimit(MainWindowFixture& fixture, int ms) {
        QObject::connect(&fixture.server, &TestServer::requestReceived, &m_context,
                         [this, &fixture, ms](const RecordedRequest& request) {
                             const frmMain* window = fixture.window.get();
                             if (!m_limit && window && window->updateRun() &&
                                 request.path == "/orvanta/download/usb-list.csv") {
                                 m_limit = std::make_unique<StallLimit>(ms);
                             }
                         });
    }

private:
    QObject m_context;
    std::unique_ptr<StallLimit> m_limit;
};
