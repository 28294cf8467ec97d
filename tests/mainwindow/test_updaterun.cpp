// "Starte Update" on the real main window: a test server, a fixture stick
// (a real folder, or a real tmpfs where sizes and write protection matter)
// and scripted message boxes.

#include "app/statuspanel.h"
#include "stick/cDrive.h"
#include "support/answeredmsgbox.h"
#include "support/mainwindowfixture.h"
#include "support/mountsandbox.h"
#include "support/testfiles.h"
#include "ui_frmMain.h"
#include "update/download/networkaccess.h"
#include "update/download/partfile.h"
#include "update/download/streamingdownload.h"
#include "update/stickupdate.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Upper limit for each wait, not a delay: the waits return as soon as their signal or condition
// comes, so the full 20 seconds pass only when something never happens. Deliberately slowed
// answers, such as the one delayed by 1500 ms, have to stay well below it.
constexpr int kWaitMs = 20000;
// The path as the fixture's mount table records it. The real folder behind it lies inside the
// fixture's sysroot and is reached through Stick::folder().
const QString kMountPoint = QStringLiteral("/media/anna/ORVSTICK");
const QString kList = QStringLiteral("usb-list.csv");
// Used only through the fixture's sysroot, so tests read and rewrite the fixture's table and not
// the one of the running process.
const QString kTable = QStringLiteral("/proc/self/mountinfo");
const QString kConfirmTitle = QStringLiteral("Wollen Sie updaten ?");
const QString kSuccessTitle = QStringLiteral("Update erfolgreich");

// Every byte value, 0x00 and 0x80..0xFF included, in an order that is not a
// plain repetition.
QByteArray binaryBody(qsizetype size, int seed) {
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        // 131 is odd, so 256 consecutive indices give each byte value once, and i / 256 shifts
        // each following run of 256 by one. With seed 1, index 0 gives 7, index 1 gives 138 and
        // index 256 gives 8. Swapped or repeated 2048-byte blocks therefore show up in a
        // comparison, and different small seeds differ from the first byte on. Bodies below 256
        // bytes hold only some of the values.
        body[i] = char((i * 131 + i / 256 + seed * 7) & 0xFF);
    }
    return body;
}

// Unit in which the tests count download blocks. A size such as 41 * kBlock - 7 means 41 blocks
// with a short last one.
constexpr qsizetype kBlock = 2048;

// Model 4 comes first and is what the window selects by itself. After the five leading fields
// follow pairs of settings file and date, and a pair's position is the variant number: at4.sdx is
// variant 0, de4.sdx variant 1. Without variants the lone model has no pair, which leaves
// SelSett() at -1.
QByteArray catalogue(bool withVariants) {
    if (!withVariants) {
        return catalogueLines(
            {{4, {"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "Neu"}}});
    }
    return catalogueLines({
        {4,
         {"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "Neu: EPG", "at4.sdx",
          "02.10.2026", "de4.sdx", "03.10.2026"}},
        {5,
         {"Aurora HD Combo", "aurora_hd_combo.bmp", "fw5.bin", "04.10.2026", "Fix", "at5.sdx",
          "05.10.2026"}},
    });
}

// Compared character by character, CRLF included. The receiver is fixed, so this text fits only
// runs that update model 4; the argument is the label of the chosen variant, or the text shown
// when the model has none.
QString confirmationText(const QString& settings) {
    return QStringLiteral("Sie haben folgende Update Optionen gewählt:\r\n"
                          "Receiver: Orvanta Aurora HD\r\n"
                          "Settings: ") +
           settings + QStringLiteral("\r\n\r\nUpdaten mit OK ?");
}

// The 5 MB named here is the limit that the free-space test approaches from both sides, with
// sticks of 4.9 MB and 6 MB.
const QString kSpaceText =
    QStringLiteral("Sie benötigen mindestens 5 MB freien Speicherplatz am USB-Stick!\r\n"
                   "Löschen Sie unbenötigte Daten und versuchen Sie es nochmal.");

// Takes the name as it stands on the stick: the box says fw4.bin although the request went to
// fw4.bin.txt.
QString fetchFailedText(const QString& name) {
    return "Die Datei " + name +
           " konnte nicht vollständig geladen werden!\r\n"
           "Prüfen Sie Ihre Internetverbindung oder versuchen es später nochmal.";
}

// The stick: a removable disk, its partition and a mount in the fixture.
class Stick {
public:
    // Partition and mount carry the same device number, 8:17, which ties the mount point to the
    // removable disk; a mount with another number at the same place counts as another stick. The
    // fixture is kept by reference and has to outlive this object, so tests declare it first.
    explicit Stick(MainWindowFixture& fixture) : m_fixture(fixture) {
        fixture.sysroot.addDisk("sdb", "8:16", true, 2048 * 64, "Flash Disk");
        fixture.sysroot.addPartition("sdb", "sdb1", "8:17", 2048 * 63);
        fixture.sysroot.addMount("8:17", kMountPoint, "vfat", "/dev/sdb1");
    }
    QString folder() const { return m_fixture.sysroot.at(kMountPoint); }
    // The form with the closing slash is the one the run keeps as its stick root; folder() is the
    // same path without it, as mounting and unmounting take it.
    QString root() const { return folder() + u'/'; }
    QString file(const QString& name) const { return root() + name; }
    QStringList entries() const {
        // Hidden entries are included so that a leftover whose name starts with a dot is not
        // missed.
        QStringList names =
            QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The default sort is case-sensitive, with capitals ahead of small letters. Expected lists
        // have to be written in that order: USB.ini comes before autorun.inf.
        names.sort();
        return names;
    }
    // Temporary files may have no name until they are complete: what this
    // process still holds open on the stick counts as well.
    bool holdsTemporaryFile() const {
        for (const QString& name : entries()) {
            if (name.contains(u".part")) {
                return true;
            }
        }
        // The window runs inside the test process, so its open files appear here as links. A file
        // without a name in the folder still has a link target that begins with the folder's path.
        // The test is by path alone: any file still open on the stick counts, not just a temporary
        // one.
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
            if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(folder())) {
                return true;
            }
        }
        return false;
    }

private:
    MainWindowFixture& m_fixture;
};

// The window fetches version, news and catalogue on its own after starting, so server answers,
// settings and the stick have to be in place before this call. The result is null when the check
// does not end in time. Callers test it with QVERIFY, which returns without a value and so cannot
// stand in a function like this one. The window stays with the fixture.
frmMain* startLoaded(MainWindowFixture& fixture) {
    frmMain& window = fixture.start();
    // Connected only after start() has returned. That is enough as long as the check ends from the
    // event loop and not inside start(), because wait() answers only to an emission that comes
    // after it began.
    QSignalSpy loaded(&window, &frmMain::checkUpdatesFinished);
    if (!loaded.wait(kWaitMs)) {
        return nullptr;
    }
    return &window;
}

// Clicks "Starte Update" and waits for the run to end.
std::optional<StickUpdateOutcome> runUpdate(frmMain& window) {
    // The spy has to exist before the click, since message boxes are answered by script and a run
    // that stops early can end while the click is still being handled.
    QSignalSpy finished(&window, &frmMain::updateRunFinished);
    QTest::mouseClick(window.ui().cmdChoose, Qt::LeftButton);
    // When the signal already came during the click, wait() would sit out the full limit for a
    // second one. The list is therefore looked at first.
    if (finished.isEmpty() && !finished.wait(kWaitMs)) {
        // An empty optional equals no outcome, so a run that hangs fails the caller's comparison
        // instead of passing for some result.
        return std::nullopt;
    }
    return finished.first().first().value<StickUpdateOutcome>();
}

// Keeps the order of arrival and any repeats, so comparing with a list checks sequence and number
// of requests at once. Tests call clearRequests() first, or the fetches made at start would be in
// the list too.
QList<QByteArray> requestedPaths(const TestServer& server) {
    QList<QByteArray> paths;
    for (const RecordedRequest& request : server.requests()) {
        paths << request.path;
    }
    return paths;
}

// Does no percent encoding, so it fits plain ASCII names only; the test with umlauts writes its
// encoded paths out in full.
QByteArray downloadPath(const QString& name) {
    return "/orvanta/download/" + name.toUtf8();
}

// Status panel 2 as each download of the run changes it: the downloads are
// found beside the run when the server sees their requests.
class PanelRecorder : public QObject {
public:
    explicit PanelRecorder(MainWindowFixture& fixture) : m_fixture(fixture) {
        // May be set up before the window exists: requests made while there is no run are ignored
        // in attach(). With this object as context the connection ends when the recorder goes.
        connect(&fixture.server, &TestServer::requestReceived, this, [this] { attach(); });
    }
    QStringList texts;
    QStringList toolTips;

private:
    void attach() {
        frmMain* window = m_fixture.window.get();
        if (!window || !window->updateRun()) {
            return;
        }
        // A job must be hooked before its first block is reported, because the expected lists
        // begin with the text for one dot. The arrival of its request is the moment when the job
        // exists and its data is still to come.
        for (auto* job : window->updateRun()->findChildren<net::StreamingDownload*>()) {
            // An earlier job can still be a child of the run when the next request arrives.
            // Without this mark it would be connected a second time, and each of its later texts
            // would be recorded twice.
            if (job->property("recorded").toBool()) {
                continue;
            }
            job->setProperty("recorded", true);
            // Slots run in the order they were connected. The panel is read right here, so the new
            // text has to be set by a slot connected earlier; otherwise the list would trail one
            // step behind.
            connect(job, &net::StreamingDownload::status, this, [this, window] {
                texts << window->statusPanel2().text();
                toolTips << window->statusPanel2().toolTip();
            });
        }
    }
    MainWindowFixture& m_fixture;
};

// The process's current folder, moved to an empty one for as long as it lives:
// files written through a relative path land there.
class EmptyCurrentFolder {
public:
    EmptyCurrentFolder() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_folder.path()); }
    // The body runs before the members are destroyed, so the process has left the temporary folder
    // by the time QTemporaryDir removes it.
    ~EmptyCurrentFolder() { QDir::setCurrent(m_previous); }
    EmptyCurrentFolder(const EmptyCurrentFolder&) = delete;
    EmptyCurrentFolder& operator=(const EmptyCurrentFolder&) = delete;
    QStringList entries() const {
        return QDir(m_folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_folder;
    QString m_previous;
};

// Calls act once, when the run's first download has received its first bytes.
class OnFirstBytes : public QObject {
public:
    // The act runs inside the download's own progress signal, so what it does has taken effect
    // before the download handles anything further. It must not rely on objects declared after
    // this one in the test.
    OnFirstBytes(MainWindowFixture& fixture, std::function<void()> act)
        : m_fixture(fixture), m_act(std::move(act)) {
        connect(&fixture.server, &TestServer::requestReceived, this, [this] { attach(); });
    }
    bool acted() const { return m_acted; }

private:
    void attach() {
        frmMain* window = m_fixture.window.get();
        if (!window || !window->updateRun()) {
            return;
        }
        // Jobs are not marked as seen, so one job may be connected several times; m_acted is what
        // keeps the act to a single call.
        for (auto* job : window->updateRun()->findChildren<net::StreamingDownload*>()) {
            connect(job, &net::StreamingDownload::progress, this, [this](qint64 received) {
                // Reports of zero bytes are passed over. The flag is set before the call, so a
                // further progress signal raised from within the act cannot start it again.
                if (!m_acted && received > 0) {
                    m_acted = true;
                    m_act();
                }
            });
        }
    }
    MainWindowFixture& m_fixture;
    std::function<void()> m_act;
    bool m_acted = false;
};

// Builds the growing sequence, not just its end: a prefix with 3 dots gives the prefix followed by
// one, by two and by three dots. Zero dots give an empty list.
QStringList dotTexts(const QString& prefix, int dots) {
    QStringList texts;
    for (int n = 1; n <= dots; ++n) {
        texts << prefix + QString(n, u'.');
    }
    return texts;
}

} // namespace

// Qt Test calls the private slots one after the other and runs a test once for each row of the
// slot with the same name plus _data. Each test builds its own fixture, so window, server and
// stick are not shared between rows.
class TestUpdateRun : public QObject {
    Q_OBJECT
private slots:
    void writesFirmwareSettingsAutorunAndIcon();
    void statusDotsFollowTheBlocks_data();
    void statusDotsFollowTheBlocks();
    void withoutVariantOnlyFirmware();
    void cancelLeavesStickAndNetworkAlone();
    void noModelChosen();
    void freeSpaceInBytesWhateverTheUnit_data();
    void freeSpaceInBytesWhateverTheUnit();
    void identicalFirmwareNotRewritten();
    void failureKeepsStickAsItWas_data();
    void failureKeepsStickAsItWas();
    void secondClickAndModelChangeDuringRun();
    void stickGoneWhileConfirmationOpen_data();
    void stickGoneWhileConfirmationOpen();
    void closeWhileBoxOpen_data();
    void closeWhileBoxOpen();
    void stickUnmountedDuringFirmware_data();
    void stickUnmountedDuringFirmware();
    void ownNamesNotOffered();
    void namesTravelInTheCataloguesCodePage();
    void catalogueFailingAfterVersion_data();
    void catalogueFailingAfterVersion();
    void hostileTargetsReplaced_data();
    void hostileTargetsReplaced();
    void writeFailuresSayWhy_data();
    void writeFailuresSayWhy();
    void connectionTestNamesTheAddress();
};

void TestUpdateRun::writesFirmwareSettingsAutorunAndIcon() {
    MainWindowFixture fixture;
    // Opened only, never fetched: its host shows in the success text.
    fixture.config.servers.distributorPageAddress =
        QUrl("http://www.kelvora.example/index_link.php?ref=usbtool");
    const Stick stick(fixture);
    // 83961 and 9240 bytes: neither is a whole number of blocks, so a short last block has to
    // reach the stick as well.
    const QByteArray firmware = binaryBody(41 * kBlock - 7, 1);
    const QByteArray settings = binaryBody(5 * kBlock - 1000, 2);
    fixture.serveCatalogue(catalogue(true));
    // On the server each file carries an extra .txt, while on the stick it has the plain name from
    // the catalogue.
    fixture.serve("fw4.bin.txt", firmware);
    fixture.serve("at4.sdx.txt", settings);
    // Stays at -1 if the success box never comes, so a missing box is not mistaken for a page
    // count of zero. The count is taken inside the answer function, while the run is still waiting
    // for that answer.
    qsizetype urlsAtSuccess = -1;
    fixture.messages.answerWith([&](const MsgBoxCall& call) {
        if (call.title == u"Update erfolgreich") {
            urlsAtSuccess = fixture.urls.opened.size();
        }
        return int(vbOK);
    });
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    // Nothing has been clicked yet: the window chose the first model offered and its first variant
    // by itself.
    QCOMPARE(window->SelFirm(), 4);
    QCOMPARE(window->SelSett(), 0);
    QVERIFY(window->ui().cmdChoose->isEnabled());
    // Drops the fetches of the start, so the list checked below holds those of the run alone.
    fixture.server.clearRequests();

    QCOMPARE(runUpdate(*window), StickUpdateOutcome::Succeeded);

    QCOMPARE(fixture.messages.calls.size(), 2);
    const MsgBoxCall& confirm = fixture.messages.calls[0];
    QCOMPARE(confirm.title, QString("Wollen Sie updaten ?"));
    QCOMPARE(confirm.style, int(vbOKCancel));
    QCOMPARE(confirm.prompt, confirmationText("Österreich - Programmierung"));
    const MsgBoxCall& success = fixture.messages.calls[1];
    QCOMPARE(success.title, QString("Update erfolgreich"));
    QCOMPARE(success.style, int(vbOKOnly));
    QCOMPARE(success.prompt, QString("Update abgeschlossen\r\n\r\n"
                                     "Dieser Service wird KOSTENLOS zur Verfügung gestellt von\r\n"
                                     "KELVORA AUSTRIA - www.kelvora.example\r\n\r\n"));
    // The page opens after the message, not before.
    QCOMPARE(urlsAtSuccess, 0);
    QCOMPARE(fixture.urls.opened, QList<QUrl>{fixture.config.servers.distributorPageAddress});

    // The run asks for the catalogue again before it loads anything, then takes firmware and
    // settings one after the other, each once.
    QCOMPARE(requestedPaths(fixture.server),
             (QList<QByteArray>{downloadPath(kList), downloadPath("fw4.bin.txt"),
                                downloadPath("at4.sdx.txt")}));
    QCOMPARE(stick.entries(),
             (QStringList{"at4.sdx", "autorun.inf", "fw4.bin", "orvantastick.ico"}));
    QVERIFY(!stick.holdsTemporaryFile());
    QCOMPARE(readAll(stick.file("fw4.bin")), firmware);
    QCOMPARE(readAll(stick.file("at4.sdx")), settings);
    QCOMPARE(readAll(stick.file("autorun.inf")), readAll(fixture.programFile("autorun.inf")));
    QCOMPARE(readAll(stick.file("orvantastick.ico")),
             readAll(fixture.programFile("orvantastick.ico")));
    // The comparison above would also hold if both sides were empty, so the icon is checked for
    // content too.
    QVERIFY(!readAll(stick.file("orvantastick.ico")).isEmpty());

    QCOMPARE(window->statusPanel2().text(), QString("Update abgeschlossen"));
    QCOMPARE(window->statusPanel2().toolTip(), QString("Update abgeschlossen."));
    QVERIFY(window->statusPanel2().isEnabled());
    // The run leaves the button as it was.
    QCOMPARE(window->ui().cmdChoose->text().remove(u'&'), QString("Starte Update"));
    QVERIFY(window->ui().cmdChoose->isEnabled());
}

void TestUpdateRun::statusDotsFollowTheBlocks_data() {
    QTest::addColumn<qsizetype>("firmwareSize");
    QTest::addColumn<qsizetype>("settingsSize");
    QTest::addColumn<int>("firmwareDots");
    QTest::addColumn<int>("settingsDots");
    // A dot every 20 firmware blocks and every 2 settings blocks, shown after the block.
    QTest::newRow("41 and 5 blocks") << 41 * kBlock - 7 << 5 * kBlock - 1000 << 3 << 3;
    // Dots come with blocks 1, 21, 41 and so on for firmware, and with blocks 1, 3, 5 for
    // settings. 20 and 2 whole blocks therefore stop at one dot each, while one byte more in the
    // next row starts block 21 and block 3 and brings the second.
    QTest::newRow("exactly 20 and 2 blocks") << 20 * kBlock << 2 * kBlock << 1 << 1;
    QTest::newRow("21 and 3 blocks") << 20 * kBlock + 1 << 2 * kBlock + 1 << 2 << 2;
    // The casts are needed: a value in a row must have exactly the type of its column, and a plain
    // 10 would be an int.
    QTest::newRow("one short block each") << qsizetype(10) << qsizetype(1) << 1 << 1;
    // 100 bytes beyond 80 blocks make an 81st: dots at 1, 21, 41, 61 and 81, so five. Four
    // settings blocks give dots at 1 and 3, so two.
    QTest::newRow("81 and 4 blocks") << 80 * kBlock + 100 << 4 * kBlock << 5 << 2;
}

void TestUpdateRun::statusDotsFollowTheBlocks() {
    QFETCH(qsizetype, firmwareSize);
    QFETCH(qsizetype, settingsSize);
    QFETCH(int, firmwareDots);
    QFETCH(int, settingsDots);
    MainWindowFixture fixture;
    const Stick stick(fixture);
    fixture.serveCatalogue(catalogue(true));
    fixture.serve("fw4.bin.txt", binaryBody(firmwareSize, 3));
    fixture.serve("at4.sdx.txt", binaryBody(settingsSize, 4));
    const PanelRecorder panel(fixture);
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);

    QCOMPARE(runUpdate(*window), StickUpdateOutcome::Succeeded);

    // Compares the whole sequence, so a skipped, doubled or late dot fails as well as a wrong
    // total. The settings start again at one dot instead of counting on from the firmware.
    QCOMPARE(panel.texts, dotTexts("Firmware-Update ", firmwareDots) +
                              dotTexts("Settings-Update ", settingsDots));
    QStringList tips;
    for (int i = 0; i < firmwareDots; ++i) {
        tips << "Firmwareupdate läuft...";
    }
    for (int i = 0; i < settingsDots; ++i) {
        tips << "Settingsupdate läuft...";
    }
    QCOMPARE(panel.toolTips, tips);
    QCOMPARE(readAll(stick.file("fw4.bin")).size(), firmwareSize);
}

void TestUpdateRun::withoutVariantOnlyFirmware() {
    MainWindowFixture fixture;
    const Stick stick(fixture);
    fixture.serveCatalogue(catalogue(false));
    const QByteArray firmware = binaryBody(3 * kBlock, 5);
    fixture.serve("fw4.bin.txt", firmware);
    const PanelRecorder panel(fixture);
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    // -1 stands for no variant. The run still goes ahead, asks for no settings file, and the
    // question says that the choice is not available.
    QCOMPARE(window->SelSett(), -1);
    fixture.server.clearRequests();

    QCOMPARE(runUpdate(*window), StickUpdateOutcome::Succeeded);

    QCOMPARE(fixture.messages.calls.first().prompt, confirmationText("Auswahl nicht verfügbar"));
    QCOMPARE(requestedPaths(fixture.server),
             (QList<QByteArray>{downloadPath(kList), downloadPath("fw4.bin.txt")}));
    // Three blocks reach only the first firmware dot, and no settings text may follow it.
    QCOMPARE(panel.texts, QStringList{"Firmware-Update ."});
    QCOMPARE(stick.entries(), (QStringList{"autorun.inf", "fw4.bin", "orvantastick.ico"}));
    QCOMPARE(readAll(stick.file("fw4.bin")), firmware);
}

void TestUpdateRun::cancelLeavesStickAndNetworkAlone() {
    MainWindowFixture fixture;
    const Stick stick(fixture);
    // An older file under the firmware's name shows whether a cancelled run touched it; on an
    // empty stick only additions would be noticed.
    writeAll(stick.file("fw4.bin"), "alte Firmware");
    fixture.serveCatalogue(catalogue(true));
    fixture.serve("fw4.bin.txt", binaryBody(kBlock, 6));
    fixture.serve("at4.sdx.txt", binaryBody(kBlock, 7));
    fixture.messages.answerWith([](const MsgBoxCall&) { return int(vbCancel); });
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    fixture.server.clearRequests();

    QCOMPARE(runUpdate(*window), StickUpdateOutcome::Cancelled);
    // Room for a request that should not be there to arrive.
    QTest::qWait(200);

    QCOMPARE(fixture.messages.calls.size(), 1);
    QCOMPARE(fixture.messages.calls.first().title, QString("Wollen Sie updaten ?"));
    // Not even the catalogue was asked for, so the network is left alone until the question has
    // been answered with OK.
    QVERIFY(fixture.server.requests().isEmpty());
    QCOMPARE(stick.entries(), QStringList{"fw4.bin"});
    QCOMPARE(readAll(stick.file("fw4.bin")), QByteArray("alte Firmware"));
    QVERIFY(fixture.urls.opened.isEmpty());
}

void TestUpdateRun::noModelChosen() {
    MainWindowFixture fixture;
    const Stick stick(fixture);
    writeAll(stick.file("readme.txt"), "x");
    // A catalogue without any model: the check at start succeeds but leaves nothing to select.
    fixture.serveCatalogue(catalogueLines({}));
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    QCOMPARE(window->SelFirm(), -1);
    // The stick enables the button although nothing can be updated.
    QVERIFY(window->ui().cmdChoose->isEnabled());
    fixture.server.clearRequests();

    QCOMPARE(runUpdate(*window), StickUpdateOutcome::NoChoice);
    QTest::qWait(200);

    // A single box means the missing choice is noticed before the question is put, and before any
    // request.
    QCOMPARE(fixture.messages.calls.size(), 1);
    const MsgBoxCall& call = fixture.messages.calls.first();
    QCOMPARE(call.title, QString("Keine Auswahl"));
    QCOMPARE(call.style, int(vbInformation));
    QCOMPARE(call.prompt, QString("Bitte wählen Sie zuerst einen Orvanta Receivertype."));
    QVERIFY(fixture.server.requests().isEmpty());
    QCOMPARE(stick.entries(), QStringList{"readme.txt"});
}

void TestUpdateRun::freeSpaceInBytesWhateverTheUnit_data() {
    QTest::addColumn<QByteArray>("tmpfsOptions");
    QTest::addColumn<int>("cmbSize");
    QTest::addColumn<bool>("refused");
    // 1255 pages: 4.9 MB.
    QTest::newRow("4.9 MB, MB shown") << QByteArray("size=5140480") << 0 << true;
    // In GB the same stick shows about 0.0048 and the 6 MB one about 0.0059. Measuring the shown
    // figure against 5 would refuse both, and the next row would fail; the limit has to be applied
    // to bytes. 5140480 is a whole number of 4096-byte pages, 25 pages short of 5 MB.
    QTest::newRow("4.9 MB, GB shown") << QByteArray("size=5140480") << 1 << true;
    QTest::newRow("6 MB, GB shown") << QByteArray("size=6m") << 1 << false;
    QTest::newRow("6 MB, MB shown") << QByteArray("size=6m") << 0 << false;
}

void TestUpdateRun::freeSpaceInBytesWhateverTheUnit() {
    QFETCH(QByteArray, tmpfsOptions);
    QFETCH(int, cmbSize);
    QFETCH(bool, refused);
    MainWindowFixture fixture;
    const Stick stick(fixture);
    // Mounted over the stick's folder before the window starts, so that the window's first look at
    // the free space already sees the small file system.
    mountsandbox::Tmpfs tmpfs(stick.folder(), QString::fromLatin1(tmpfsOptions));
    if (!tmpfs.isMounted()) {
        // Without the right to mount there is no stick of exact size, so the row is skipped and
        // not counted as a failure.
        QSKIP(qPrintable("a tmpfs of exact size needs mounting: " + tmpfs.error()));
    }
    // Has to come before the window starts, which reads the unit from the settings; the comparison
    // of cmbSize further down proves that it arrived.
    writeSettings(fixture, 0, cmbSize);
    fixture.serveCatalogue(catalogue(true));
    fixture.serve("fw4.bin.txt", binaryBody(41 * kBlock, 8));
    fixture.serve("at4.sdx.txt", binaryBody(5 * kBlock, 9));
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    QCOMPARE(window->ui().cmbSize->currentIndex(), cmbSize);
    fixture.server.clearRequests();

    const auto outcome = runUpdate(*window);
    if (refused) {
        QCOMPARE(outcome, StickUpdateOutcome::NotEnoughSpace);
        // The only box is the refusal: space is checked before the question is asked and before
        // anything is fetched.
        QCOMPARE(fixture.messages.calls.size(), 1);
        const MsgBoxCall& call = fixture.messages.calls.first();
        QCOMPARE(call.title, QString("Zuwenig Speicher verfügbar !"));
        QCOMPARE(call.style, int(vbCritical));
        QCOMPARE(call.prompt, kSpaceText);
        QVERIFY(fixture.server.requests().isEmpty());
        QVERIFY(stick.entries().isEmpty());
    } else {
        QCOMPARE(outcome, StickUpdateOutcome::Succeeded);
        QCOMPARE(fixture.messages.calls.first().title, QString("Wollen Sie updaten ?"));
        QCOMPARE(stick.entries(),
                 (QStringList{"at4.sdx", "autorun.inf", "fw4.bin", "orvantastick.ico"}));
        // The panel shows what the files left free, from a look of its own.
        const double unit = cmbSize == 0 ? 1024.0 * 1024.0 : 1024.0 * 1024.0 * 1024.0;
        const QString freeNow =
            formatCapacity(double(QStorageInfo(stick.folder()).bytesFree()) / unit, cmbSize);
        // Retried because the window refreshes its figure from the event loop, possibly after the
        // run has reported its end. The expected text is worked out once, when the files are
        // already in place.
        QTRY_COMPARE(window->ui().lblHDFree->text(), freeNow);
    }
}

void TestUpdateRun::identicalFirmwareNotRewritten() {
    MainWindowFixture fixture;
    const Stick stick(fixture);
    const QByteArray firmware = binaryBody(30 * kBlock + 5, 10);
    // Far enough in the past that any rewriting gives the file a clearly different time.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    for (const auto& [name, bytes] :
         {std::pair{QString("fw4.bin"), firmware},
          std::pair{QString("autorun.inf"), readAll(fixture.programFile("autorun.inf"))}}) {
        writeAll(stick.file(name), bytes);
        QFile file(stick.file(name));
        // Setting the time needs an open file. Append opens it for writing without emptying it,
        // which plain write mode would do.
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    fixture.serveCatalogue(catalogue(true));
    fixture.serve("fw4.bin.txt", firmware);
    fixture.serve("at4.sdx.txt", binaryBody(kBlock, 11));
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);

    QCOMPARE(runUpdate(*window), StickUpdateOutcome::Succeeded);

    // Equal content alone would not tell a skipped write from a repeated one; the old time does.
    // autorun.inf had been given the same time and must lose it, which shows that a rewrite on
    // this stick is noticed.
    QCOMPARE(QFileInfo(stick.file("fw4.bin")).lastModified().toUTC(), old);
    QCOMPARE(readAll(stick.file("fw4.bin")), firmware);
    // autorun.inf is copied in every run, also when it is the same.
    QVERIFY(QFileInfo(stick.file("autorun.inf")).lastModified().toUTC() != old);
    QCOMPARE(stick.entries(),
             (QStringList{"at4.sdx", "autorun.inf", "fw4.bin", "orvantastick.ico"}));
}

// The word in fault selects what the test sets up; the two flags say which of the old files may
// have been replaced by then.
void TestUpdateRun::failureKeepsStickAsItWas_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("firmwareWritten");
    QTest::addColumn<bool>("settingsWritten");
    QTest::addColumn<QStringList>("entries");

    const QString fetch = "Verbindungs-Fehler";
    const QString write = "Schreibfehler";
    const int fetchFailed = int(StickUpdateOutcome::FetchFailed);
    const int writeFailed = int(StickUpdateOutcome::WriteFailed);
    // Fits all rows, even the one where the firmware was replaced: the new file takes the old
    // name, and autorun.inf and the icon are written only after the settings.
    const QStringList before{"at4.sdx", "fw4.bin"};
    QTest::newRow("firmware body cut")
        << "cut" << fetch << fetchFailedText("fw4.bin") << fetchFailed << false << false << before;
    QTest::newRow("firmware error page")
        << "404" << fetch << fetchFailedText("fw4.bin") << fetchFailed << false << false << before;
    QTest::newRow("firmware stalls") << "stall" << fetch << fetchFailedText("fw4.bin")
                                     << fetchFailed << false << false << before;
    // After a file was replaced the box says which are new and which old.
    const QString firmwareNew = "\r\n\r\nSchon neu auf dem USB-Stick: fw4.bin\r\n"
                                "Noch die alten Dateien (oder keine): at4.sdx, autorun.inf, "
                                "orvantastick.ico";
    // The firmware is loaded and put in place before the settings are asked for. A failure there
    // leaves new firmware beside an old channel list, and the message has to say so.
    QTest::newRow("channel list 500") << "500" << fetch << fetchFailedText("at4.sdx") + firmwareNew
                                      << fetchFailed << true << false << before;
    QTest::newRow("read-only stick")
        << "readonly" << write
        << QString("Die Datei fw4.bin konnte nicht geschrieben werden: der USB-Stick ist "
                   "schreibgeschützt!\r\n"
                   "Heben Sie den Schreibschutz auf und versuchen Sie es nochmal.")
        << writeFailed << false << false << before;
    // A pattern (^...$) where the free space is what tmpfs leaves.
    const QString full = "^Auf dem USB-Stick ist nicht genug Platz für die Datei fw4.bin!\r\n"
                         "Benötigt: 7,00 MB, frei: [0-9]+,[0-9]{2} MB\\.\r\n";
    // Together with the leading ^ the closing $ ties the pattern to the whole message. An added
    // sentence, such as the one about both files in the next row, would make the plain row fail.
    const QString deleteLine = "Löschen Sie unbenötigte Daten und versuchen Sie es nochmal\\.$";
    QTest::newRow("stick fills up")
        << "full" << write << full + deleteLine << writeFailed << false << false << before;
    // The extra sentence belongs only where the old file is what stands in the way: about 6 MB are
    // free, 7 MB are needed, and the old 4 MB would make up the difference. In the row above the
    // old file has 13 bytes and removing it would not help.
    QTest::newRow("old and new file do not fit together")
        << "fullpair" << write
        << full +
               "Während des Updates braucht der USB-Stick Platz für die alte \\(4,00 MB\\) und "
               "die neue Datei zugleich\\.\r\n" +
               deleteLine
        << writeFailed << false << false << before;
    // The program folder's files are read before anything is written.
    QTest::newRow("autorun.inf missing")
        << "noautorun" << write << QString("Die Datei autorun.inf fehlt im Programmordner.")
        << writeFailed << false << false << before;
    QTest::newRow("icon missing") << "noicon" << write
                                  << QString("Die Datei orvantastick.ico fehlt im Programmordner.")
                                  << writeFailed << false << false << before;
}

void TestUpdateRun::failureKeepsStickAsItWas() {
    QFETCH(QString, fault);
    QFETCH(QString, title);
    QFETCH(QString, prompt);
    QFETCH(int, outcome);
    QFETCH(bool, firmwareWritten);
    QFETCH(bool, settingsWritten);
    QFETCH(QStringList, entries);

    MainWindowFixture fixture;
    const Stick stick(fixture);
    std::unique_ptr<mountsandbox::Tmpfs> tmpfs;
    // The prefix covers both full and fullpair. The write-protected stick gets 16 MB, ample for
    // all files, so that protection is the only thing wrong with it.
    if (fault == u"readonly" || fault.startsWith(u"full")) {
        // The 7 MB firmware: more than a 6 MB stick takes; on 10 MB it fits
        // only once the old 4 MB are gone.
        tmpfs = std::make_unique<mountsandbox::Tmpfs>(
            stick.folder(), fault == u"full"       ? QStringLiteral("size=6m")
                            : fault == u"fullpair" ? QStringLiteral("size=10m")
                                                   : QStringLiteral("size=16m"));
        if (!tmpfs->isMounted()) {
            QSKIP(qPrintable("a full or write-protected stick needs mounting: " + tmpfs->error()));
        }
    }
    // For fullpair exactly 4 MiB, the size that the expected message names as 4,00 MB.
    const QByteArray oldFirmware =
        fault == u"fullpair" ? binaryBody(4 * 1024 * 1024, 11) : QByteArray("alte Firmware");
    const QByteArray oldSettings = "alte Senderliste";
    writeAll(stick.file("fw4.bin"), oldFirmware);
    writeAll(stick.file("at4.sdx"), oldSettings);
    // Only now, after the old files are on the stick; earlier the two writes above would fail.
    if (fault == u"readonly") {
        QVERIFY2(tmpfs->remountReadOnly(), qPrintable(tmpfs->error()));
    }

    // Larger than the 6 MB stick; well below it otherwise.
    const QByteArray firmware =
        binaryBody(fault.startsWith(u"full") ? 7 * 1024 * 1024 : 41 * kBlock, 12);
    const QByteArray settings = binaryBody(5 * kBlock, 13);
    fixture.serveCatalogue(catalogue(true));
    TestResponse firmwareResponse;
    firmwareResponse.body = firmware;
    TestResponse settingsResponse;
    settingsResponse.body = settings;
    // Declared outside the branch that fills it, so that the shortened limit stays in force until
    // the run is over.
    std::unique_ptr<RunDownloadStallLimit> stallLimit;
    // 30000 of 83968 bytes arrive before the break, about 14 blocks, so the run has already begun
    // to handle data when the fault comes. The stalling row stops at the same point but keeps the
    // connection open.
    if (fault == u"cut") {
        firmwareResponse.cutAfter = 30000;
    } else if (fault == u"404") {
        firmwareResponse.status = 404;
        // An error page has a body of its own, which must not end up as firmware on the stick.
        firmwareResponse.body = "<html><body>Not Found</body></html>";
    } else if (fault == u"stall") {
        firmwareResponse.stallAfter = 30000;
        stallLimit = std::make_unique<RunDownloadStallLimit>(fixture, 300);
    } else if (fault == u"500") {
        settingsResponse.status = 500;
    } else if (fault == u"noautorun") {
        QVERIFY(QFile::remove(fixture.programFile("autorun.inf")));
    } else if (fault == u"noicon") {
        QVERIFY(QFile::remove(fixture.programFile("orvantastick.ico")));
    }
    fixture.script("fw4.bin.txt", firmwareResponse);
    fixture.script("at4.sdx.txt", settingsResponse);
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);

    const auto result = runUpdate(*window);
    // Checked before the value is taken, since a run that did not end in time gives an empty
    // optional.
    QVERIFY(result.has_value());
    QCOMPARE(int(*result), outcome);

    QCOMPARE(fixture.messages.calls.size(), 2);
    QCOMPARE(fixture.messages.calls[0].title, QString("Wollen Sie updaten ?"));
    const MsgBoxCall& failure = fixture.messages.calls[1];
    QCOMPARE(failure.title, title);
    QCOMPARE(failure.style, int(vbCritical));
    // A leading ^ marks the expected text as a pattern; the other rows are compared literally,
    // with their dots and brackets as they stand.
    if (prompt.startsWith(u'^')) {
        QVERIFY2(QRegularExpression(prompt).match(failure.prompt).hasMatch(),
                 qPrintable(failure.prompt));
    } else {
        QCOMPARE(failure.prompt, prompt);
    }
    QVERIFY(fixture.urls.opened.isEmpty());

    QVERIFY(!stick.holdsTemporaryFile());
    QCOMPARE(stick.entries(), entries);
    // The file must be entirely the new one or entirely the old one, so half-written content fails
    // in either case.
    QCOMPARE(readAll(stick.file("fw4.bin")), firmwareWritten ? firmware : oldFirmware);
    QCOMPARE(readAll(stick.file("at4.sdx")), settingsWritten ? settings : oldSettings);
    if (!settingsWritten) {
        QVERIFY(window->statusPanel2().text() != u"Update abgeschlossen");
    }
    // Also after the files were written and a copy failed, the panel does not
    // claim success.
    QCOMPARE(window->statusPanel2().text(), QString("Update fehlgeschlagen"));
}

void TestUpdateRun::secondClickAndModelChangeDuringRun() {
    MainWindowFixture fixture;
    const Stick stick(fixture);
    fixture.serveCatalogue(catalogue(true));
    const QByteArray firmware = binaryBody(41 * kBlock, 14);
    TestResponse slow;
    slow.body = firmware;
    // Keeps the run waiting between the firmware request and its answer, which is the time in
    // which the clicks below have to land.
    slow.delayMs = 1500;
    fixture.script("fw4.bin.txt", slow);
    fixture.serve("at4.sdx.txt", binaryBody(5 * kBlock, 15));
    fixture.serve("fw5.bin.txt", binaryBody(kBlock, 16));
    fixture.serve("at5.sdx.txt", binaryBody(kBlock, 17));
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    // runUpdate() cannot be used here, because it returns only when the run is over and this test
    // has to act in the middle of it.
    QSignalSpy finished(window, &frmMain::updateRunFinished);

    QTest::mouseClick(window->ui().cmdChoose, Qt::LeftButton);
    // The request at the server proves that the question is answered and the run has reached the
    // firmware.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.requestsFor("fw4.bin.txt"), 1, kWaitMs);
    StickUpdateControl* run = window->updateRun();
    QVERIFY(run && run->running());

    // The second click must neither start nor replace a run, as the unchanged pointer below shows.
    // The options do react: the window's choice moves to model 5 while the run goes on with model
    // 4.
    QTest::mouseClick(window->ui().cmdChoose, Qt::LeftButton);
    QTest::mouseClick(&window->Firm_Option(5), Qt::LeftButton);
    QTest::mouseClick(&window->Sett_Option(0), Qt::LeftButton);
    QCOMPARE(window->SelFirm(), 5);
    QCOMPARE(window->updateRun(), run);

    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<StickUpdateOutcome>(), StickUpdateOutcome::Succeeded);
    QCOMPARE(fixture.messages.calls.size(), 2);
    QCOMPARE(fixture.messages.calls[1].title, QString("Update erfolgreich"));
    // Once at start and once by the run; a second run would make it three. The requests are not
    // cleared in this test.
    QCOMPARE(fixture.requestsFor(kList), 2);
    QCOMPARE(fixture.requestsFor("fw5.bin.txt"), 0);
    QCOMPARE(fixture.requestsFor("at5.sdx.txt"), 0);
    QCOMPARE(stick.entries(),
             (QStringList{"at4.sdx", "autorun.inf", "fw4.bin", "orvantastick.ico"}));
    QCOMPARE(readAll(stick.file("fw4.bin")), firmware);
    // The run holds its own copy of model, variant and stick, taken when it began, and that copy
    // can still be read after its end.
    QCOMPARE(run->choice().model, 4);
    QCOMPARE(run->choice().variant, 0);
    QCOMPARE(run->choice().stickRoot, stick.root());
}

void TestUpdateRun::stickGoneWhileConfirmationOpen_data() {
    QTest::addColumn<int>("chkAuto");
    QTest::addColumn<bool>("swapped");
    QTest::newRow("pulled out, detection on") << 1 << false;
    QTest::newRow("pulled out, detection off") << 0 << false;
    QTest::newRow("another stick at the same place") << 1 << true;
}

void TestUpdateRun::stickGoneWhileConfirmationOpen() {
    QFETCH(int, chkAuto);
    QFETCH(bool, swapped);
    MainWindowFixture fixture;
    writeSettings(fixture, chkAuto, 0);
    // Read before the Stick below adds its mount. Writing these bytes back later is what pulling
    // out the stick means here, so the two lines must keep their order.
    const QByteArray withoutStick = readAll(fixture.sysroot.at(kTable));
    const Stick stick(fixture);
    fixture.serveCatalogue(catalogue(true));
    fixture.serve("fw4.bin.txt", binaryBody(3 * kBlock, 20));
    fixture.serve("at4.sdx.txt", binaryBody(kBlock, 21));
    // A path built from an empty stick root would be relative and its file would land here, where
    // the check at the end finds it.
    const EmptyCurrentFolder currentFolder;
    AnsweredMsgBoxes boxes;
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    fixture.server.clearRequests();

    // True from the start where there is no removal to wait for: with detection off the window
    // does not watch, and with a swapped stick there is still one at the mount point.
    bool removalSeen = chkAuto == 0 || swapped;
    boxes.whileOpen([&](const MsgBoxCall& call) {
        if (call.title == kConfirmTitle) {
            if (swapped) {
                // A second mount at the same place with another device number. On Linux the later
                // mount covers the earlier one, so the path is the same but the stick is not the
                // one that was confirmed.
                fixture.sysroot.addMount("8:33", kMountPoint, "vfat", "/dev/sdc1");
            } else {
                fixture.sysroot.writeFile(kTable, withoutStick);
            }
            if (chkAuto == 1 && !swapped) {
                // Keeps the box open until the window itself has noticed the removal, so that the
                // OK reaches a run whose stick is known to be gone. The result goes into a flag
                // because QVERIFY cannot be used in a lambda that returns a value.
                removalSeen = QTest::qWaitFor(
                    [&] { return window->statusPanel1().text() == u"No Stick"; }, kWaitMs);
            }
        }
        return int(vbOK);
    });
    QCOMPARE(runUpdate(*window), StickUpdateOutcome::WriteFailed);

    QVERIFY(removalSeen);
    QCOMPARE(boxes.titles(), (QStringList{kConfirmTitle, "Schreibfehler"}));
    QCOMPARE(boxes.calls[1].prompt, stickRemovedText());
    QCOMPARE(boxes.calls[1].style, int(vbCritical));
    QVERIFY(!boxes.shownDetails[1].isEmpty());
    // The stick is looked at again after OK and before the first request, so nothing is fetched
    // for a stick that is gone.
    QVERIFY(fixture.server.requests().isEmpty());
    // Only the table changed; the folder itself still exists and could be written to. That it
    // stays empty shows that the run checks the mount and not just the path.
    QCOMPARE(stick.entries(), QStringList());
    QCOMPARE(currentFolder.entries(), QStringList());
    QVERIFY(fixture.urls.opened.isEmpty());
    QCOMPARE(window->statusPanel2().text(), QString("Update fehlgeschlagen"));
}

void TestUpdateRun::closeWhileBoxOpen_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("entries");
    const int aborted = int(StickUpdateOutcome::Aborted);
    // The answer OK does not bring the run back: once the window is closed, both answers end in
    // Aborted and nothing is fetched or written.
    QTest::newRow("confirmation, then OK")
        << kConfirmTitle << int(vbOK) << aborted << QStringList();
    QTest::newRow("confirmation, then Abbrechen")
        << kConfirmTitle << int(vbCancel) << aborted << QStringList();
    // Here the work is done when the window closes, so the outcome stays Succeeded and the files
    // remain.
    QTest::newRow("success message")
        << kSuccessTitle << int(vbOK) << int(StickUpdateOutcome::Succeeded)
        << QStringList{"at4.sdx", "autorun.inf", "fw4.bin", "orvantastick.ico"};
}

// "Beenden" from the tray menu while a box of the run is open.
void TestUpdateRun::closeWhileBoxOpen() {
    QFETCH(QString, box);
    QFETCH(int, answer);
    QFETCH(int, outcome);
    QFETCH(QStringList, entries);
    MainWindowFixture fixture;
    const Stick stick(fixture);
    fixture.serveCatalogue(catalogue(true));
    fixture.serve("fw4.bin.txt", binaryBody(3 * kBlock, 22));
    fixture.serve("at4.sdx.txt", binaryBody(kBlock, 23));
    AnsweredMsgBoxes boxes;
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    fixture.server.clearRequests();
    QSignalSpy finished(window, &frmMain::updateRunFinished);

    // The menu entry is triggered while the box is still open and its answer comes afterwards, so
    // the run gets its answer from a window that is already closing. Boxes with other titles get
    // the same answer, which is how the success row passes the question first.
    boxes.whileOpen([&](const MsgBoxCall& call) {
        if (call.title == box) {
            window->ui().mnuPopup_3->trigger();
        }
        return answer;
    });
    // The click is made directly, not through runUpdate(), because the spy has to go on counting
    // after the first end.
    QTest::mouseClick(window->ui().cmdChoose, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWaitMs);
    // Room for a second end, a request or a page that must not come.
    QTest::qWait(300);

    QVERIFY(!window->isVisible());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(int(finished.first().first().value<StickUpdateOutcome>()), outcome);
    QCOMPARE(boxes.titles().last(), box);
    // In the success row this differs from a normal run, which opens the page after its message:
    // closing the window suppresses it.
    QVERIFY(fixture.urls.opened.isEmpty());
    QCOMPARE(stick.entries(), entries);
    if (entries.isEmpty()) {
        QVERIFY(fixture.server.requests().isEmpty());
    }
}

void TestUpdateRun::stickUnmountedDuringFirmware_data() {
    QTest::addColumn<QString>("onStick");
    // The comparison still reads the old file from the unmounted stick.
    QTest::newRow("identical firmware") << "identical";
    // The temporary file would be started only after the stick went.
    QTest::newRow("same first half") << "half";
    // The old text differs from the download in its very first byte, 97 against 168, so no
    // comparison has to run before new data is needed. With no old file there is nothing to
    // compare at all.
    QTest::newRow("older firmware") << "older";
    QTest::newRow("no firmware yet") << "none";
}

// A download of the firmware while the stick is unmounted lazily: nothing
// may land in the folder left behind, and no success is reported.
void TestUpdateRun::stickUnmountedDuringFirmware() {
    QFETCH(QString, onStick);
    MainWindowFixture fixture;
    const Stick stick(fixture);
    // Old and new firmware need 48 MB together, so 64 MB rule out lack of space as the cause of
    // the failure.
    mountsandbox::Tmpfs tmpfs(stick.folder(), QStringLiteral("size=64m"));
    if (!tmpfs.isMounted()) {
        QSKIP(qPrintable("unmounting the stick needs a mount: " + tmpfs.error()));
    }
    // Large enough that most of the file is still to come when the first bytes trigger the
    // unmount.
    const QByteArray firmware = binaryBody(24 * 1024 * 1024, 24);
    if (onStick == u"identical") {
        writeAll(stick.file("fw4.bin"), firmware);
    } else if (onStick == u"half") {
        // Equal for the first 12 MiB, then different: the run finds out only there that it has to
        // write, long after the stick has gone.
        writeAll(stick.file("fw4.bin"), firmware.left(firmware.size() / 2) + "anders");
    } else if (onStick == u"older") {
        writeAll(stick.file("fw4.bin"), "alte Firmware");
    }
    fixture.serveCatalogue(catalogue(true));
    fixture.serve("fw4.bin.txt", firmware);
    fixture.serve("at4.sdx.txt", binaryBody(kBlock, 25));
    // Kept in a variable of its own because the lambda refers to it and umount2 needs a pointer
    // that stays valid. It must be declared before the object that holds the lambda.
    const QByteArray folder = QFile::encodeName(stick.folder());
    // MNT_DETACH takes the mount out of the tree at once even while files on it are open, where a
    // plain unmount would fail as busy. Files already open keep working, but the path now leads to
    // the folder underneath.
    const OnFirstBytes unmount(fixture, [&folder] { ::umount2(folder.constData(), MNT_DETACH); });
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);

    QCOMPARE(runUpdate(*window), StickUpdateOutcome::WriteFailed);

    QVERIFY(unmount.acted());
    QCOMPARE(fixture.messages.calls.size(), 2);
    QCOMPARE(fixture.messages.calls[1].title, QString("Schreibfehler"));
    QCOMPARE(fixture.messages.calls[1].prompt, stickRemovedText());
    // The folder left behind on the PC's own disk stays empty.
    QCOMPARE(stick.entries(), QStringList());
    // The loss is noticed before the run goes on to the settings.
    QCOMPARE(fixture.requestsFor("at4.sdx.txt"), 0);
    QVERIFY(fixture.urls.opened.isEmpty());
}

// A catalogue naming the tool's own files: those entries are not offered, and
// the files on the stick stay as they are.
void TestUpdateRun::ownNamesNotOffered() {
    MainWindowFixture fixture;
    const Stick stick(fixture);
    const QByteArray usbIni = "[Open]\r\nDir=\\Firmware\r\n";
    writeAll(stick.file("USB.ini"), usbIni);
    // Models 3 and 4 name the tool's files as firmware, in different spelling, so names are
    // compared without regard to case, as FAT does. The selection moves on to model 5, where
    // variants 0 and 2 are ruled out for the same reason and variant 1 is left.
    fixture.serveCatalogue(catalogueLines({
        {3, {"Solace Plus", "", "usb.INI", "01.10.2026", ""}},
        {4, {"Aurora HD", "", "Autorun.inf", "01.10.2026", ""}},
        {5,
         {"Aurora HD Combo", "", "fw5.bin", "02.10.2026", "", "USB.ini", "03.10.2026", "de5.sdx",
          "04.10.2026", "orvantastick.ico", "05.10.2026"}},
    }));
    fixture.serve("fw5.bin.txt", binaryBody(2 * kBlock, 26));
    fixture.serve("de5.sdx.txt", binaryBody(kBlock, 27));
    // These names are served all the same: a run that asked for one would get content and write
    // it, instead of merely failing on a missing file.
    for (const char* name : {"usb.INI", "Autorun.inf", "USB.ini", "orvantastick.ico"}) {
        fixture.serve(QString::fromLatin1(name) + ".txt", "kein Teil des Updates");
    }
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    QVERIFY(!window->Firm_Option(3).isEnabled());
    QVERIFY(!window->Firm_Option(4).isEnabled());
    QCOMPARE(window->SelFirm(), 5);
    QVERIFY(!window->Sett_Option(0).isEnabled());
    QVERIFY(!window->Sett_Option(2).isEnabled());
    QCOMPARE(window->SelSett(), 1);
    fixture.server.clearRequests();

    QCOMPARE(runUpdate(*window), StickUpdateOutcome::Succeeded);

    QCOMPARE(requestedPaths(fixture.server),
             (QList<QByteArray>{downloadPath(kList), downloadPath("fw5.bin.txt"),
                                downloadPath("de5.sdx.txt")}));
    QCOMPARE(readAll(stick.file("USB.ini")), usbIni);
    QCOMPARE(readAll(stick.file("autorun.inf")), readAll(fixture.programFile("autorun.inf")));
    QCOMPARE(stick.entries(),
             (QStringList{"USB.ini", "autorun.inf", "de5.sdx", "fw5.bin", "orvantastick.ico"}));
}

// The catalogue is Windows-1252; a name beyond ASCII is asked for with those
// bytes and stored under the name as the catalogue spells it.
void TestUpdateRun::namesTravelInTheCataloguesCodePage() {
    MainWindowFixture fixture;
    const Stick stick(fixture);
    // In Windows-1252 ü is the single byte FC, Ö is D6 and ä is E4, which gives B%FCro in the
    // request. UTF-8 would send two bytes for each, for instance %C3%BC, and the server would know
    // no such path.
    const QString firmName = QStringLiteral("Büro.bin");
    const QString settName = QStringLiteral("Österreich ä.sdx");
    fixture.serveCatalogue(catalogueLines(
        {{4, {"Aurora HD", "", firmName, "01.10.2026", "", settName, "02.10.2026"}}}));
    const QByteArray firmware = binaryBody(3 * kBlock, 28);
    const QByteArray settings = binaryBody(kBlock, 29);
    // Registered with the full encoded path, just as the request has to arrive.
    fixture.server.serve("/orvanta/download/B%FCro.bin.txt", firmware);
    fixture.server.serve("/orvanta/download/%D6sterreich%20%E4.sdx.txt", settings);
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    QCOMPARE(window->SelFirm(), 4);
    fixture.server.clearRequests();

    QCOMPARE(runUpdate(*window), StickUpdateOutcome::Succeeded);

    QCOMPARE(requestedPaths(fixture.server),
             (QList<QByteArray>{downloadPath(kList), "/orvanta/download/B%FCro.bin.txt",
                                "/orvanta/download/%D6sterreich%20%E4.sdx.txt"}));
    QCOMPARE(readAll(stick.file(firmName)), firmware);
    QCOMPARE(readAll(stick.file(settName)), settings);
}

void TestUpdateRun::catalogueFailingAfterVersion_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("cutAfter");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");
    const QByteArray list = catalogue(true);
    // A cutAfter of -1 means that the answer is not cut, so the status or the body alone is the
    // fault.
    QTest::newRow("news missing") << "usb-news.csv" << 404 << qint64(-1) << QByteArray("x")
                                  << "usb-news.csv: Der Server antwortete mit HTTP 404.";
    QTest::newRow("catalogue missing") << kList << 404 << qint64(-1) << QByteArray("x")
                                       << "usb-list.csv: Der Server antwortete mit HTTP 404.";
    // The answer breaks off after 40 bytes despite status 200. The reason ends after the file name
    // because only the beginning of the detail is compared, and the wording that follows is left
    // open.
    QTest::newRow("catalogue cut short") << kList << 200 << qint64(40) << list << "usb-list.csv: ";
    QTest::newRow("catalogue empty") << kList << 200 << qint64(-1) << QByteArray()
                                     << "usb-list.csv: Der Server hat eine leere Antwort gesendet.";
}

// News or catalogue that cannot be fetched after a good version file: the
// window tells so, as without any connection, and offers nothing to update.
void TestUpdateRun::catalogueFailingAfterVersion() {
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(qint64, cutAfter);
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    MainWindowFixture fixture;
    const Stick stick(fixture);
    fixture.serveCatalogue(catalogue(true));
    TestResponse broken;
    broken.status = status;
    broken.body = body;
    broken.cutAfter = cutAfter;
    // Set after serveCatalogue(), so that this one file's good answer is replaced while the others
    // stay as they were.
    fixture.script(file, broken);
    AnsweredMsgBoxes boxes;
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);

    // The failure belongs to the check at start, so the box has been shown by the time
    // startLoaded() returns and no update is started in this test.
    QCOMPARE(boxes.titles(), QStringList{"Verbindungs-Fehler"});
    QCOMPARE(boxes.calls[0].prompt,
             QString("Es konnte keine Internet-Verbindung hergestellt werden!\r\n\r\n"
                     "Die Internet Updatefunktion kann nicht verwendet werden!\r\n"
                     "Prüfen Sie Ihren Internetanschluss und starten Sie das Programm später "
                     "nochmal."));
    // The detail names the address tried.
    QVERIFY2(boxes.shownDetails[0].startsWith(fixture.server.url("/orvanta/download/").toString() +
                                              reason),
             qPrintable(boxes.shownDetails[0]));
    QCOMPARE(window->checkUpdatesRun()->outcome(), CheckUpdatesOutcome::NoConnection);
    QCOMPARE(window->statusPanel2().text(), QString("Keine Internetverbindung"));
    QCOMPARE(window->statusPanel2().toolTip(), QString("Überprüfen Sie Ihren Internetanschluss."));
    QCOMPARE(window->ui().cmdChoose->text().remove(u'&'), QString("Keine Verbindung"));
    QVERIFY(!window->ui().cmdChoose->isEnabled());
    QCOMPARE(window->SelFirm(), -1);
    for (int i = 0; i < kModelCount; ++i) {
        QVERIFY(!window->Firm_Option(i).isEnabled());
    }
    // When only the catalogue fails, the news were fetched before it and stay on display.
    if (file == kList) {
        QCOMPARE(window->lbl_news(0).text(), QString("A"));
    }
}

void TestUpdateRun::hostileTargetsReplaced_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // Each of the four names the run writes is tried with each of the three obstacles, which makes
    // twelve rows.
    for (const char* name : {"autorun.inf", "orvantastick.ico", "fw4.bin", "at4.sdx"}) {
        for (const char* kind : {"link", "link to a FIFO", "FIFO"}) {
            QTest::newRow(qPrintable(QString("%1 is a %2").arg(name, kind))) << name << kind;
        }
    }
}

// What stands at a name the run writes (a link, a FIFO) is replaced by a
// regular file; a file a link points to stays byte for byte as it was.
void TestUpdateRun::hostileTargetsReplaced() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    MainWindowFixture fixture;
    const Stick stick(fixture);
    // Lies outside the stick, so that writing through a link would change something that is not
    // part of the update.
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim");
    const QByteArray victimBytes = "gehört nicht zum Stick";
    writeAll(victim, victimBytes);
    const QString fifo = outside.filePath("fifo");
    // Opening a FIFO normally blocks until the other end is opened as well. A run that opened it
    // instead of replacing it would hang and show up here as a timeout.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString target = stick.file(name);
    if (kind == u"link") {
        QVERIFY(QFile::link(victim, target));
    } else if (kind == u"link to a FIFO") {
        QVERIFY(QFile::link(fifo, target));
    } else {
        QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
    }
    const QByteArray firmware = binaryBody(3 * kBlock, 30);
    const QByteArray settings = binaryBody(kBlock, 31);
    fixture.serveCatalogue(catalogue(true));
    fixture.serve("fw4.bin.txt", firmware);
    fixture.serve("at4.sdx.txt", settings);
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);

    QCOMPARE(runUpdate(*window), StickUpdateOutcome::Succeeded);

    QCOMPARE(readAll(victim), victimBytes);
    const QFileInfo written(target);
    // Asked first because isFile() follows links and would also be true for a link to a regular
    // file.
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    const QMap<QString, QByteArray> expected{
        {"autorun.inf", readAll(fixture.programFile("autorun.inf"))},
        {"orvantastick.ico", readAll(fixture.programFile("orvantastick.ico"))},
        {"fw4.bin", firmware},
        {"at4.sdx", settings}};
    QCOMPARE(readAll(target), expected.value(name));
    QCOMPARE(stick.entries(),
             (QStringList{"at4.sdx", "autorun.inf", "fw4.bin", "orvantastick.ico"}));
}

void TestUpdateRun::writeFailuresSayWhy_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prompt");
    // Within what FAT holds (255 UTF-16 units), beyond the 255 bytes of most Linux file systems.
    const QString longName = QString(200, u'\u00f6') + ".bin";
    // Each ö takes two bytes in UTF-8, so the name has 2 * 200 + 4 = 404 bytes on a Linux file
    // system but only 204 UTF-16 units.
    QTest::newRow("firmware name too long for the file system")
        << "long" << longName
        << QString("Der Dateiname %1 ist für das Dateisystem des USB-Sticks zu lang!\r\n"
                   "Die Datei kann auf diesem USB-Stick nicht gespeichert werden.")
               .arg(longName);
    const QString differs =
        "Der USB-Stick hat für die Datei %1 andere Daten zurückgeliefert, als "
        "geschrieben wurden!\r\nDer USB-Stick ist vermutlich defekt oder hat "
        "weniger Speicher, als er angibt. Verwenden Sie einen anderen USB-Stick.";
    QTest::newRow("firmware reads back otherwise") << "firmware"
                                                   << "fw4.bin" << differs.arg("fw4.bin");
    // autorun.inf is written after firmware and settings, so both are already new when it fails,
    // and the icon, which comes later, is listed with the old ones.
    QTest::newRow("autorun.inf reads back otherwise")
        << "autorun"
        << "autorun.inf"
        << differs.arg("autorun.inf") +
               "\r\n\r\nSchon neu auf dem USB-Stick: fw4.bin, at4.sdx\r\n"
               "Noch die alten Dateien (oder keine): autorun.inf, orvantastick.ico";
}

// A write that fails says why, beyond "removed or write-protected".
void TestUpdateRun::writeFailuresSayWhy() {
    QFETCH(QString, fault);
    QFETCH(QString, name);
    QFETCH(QString, prompt);
    MainWindowFixture fixture;
    const Stick stick(fixture);
    const QString firmName = fault == u"long" ? name : QStringLiteral("fw4.bin");
    fixture.serveCatalogue(catalogueLines(
        {{4, {"Aurora HD", "", firmName, "01.10.2026", "", "at4.sdx", "02.10.2026"}}}));
    // The server sees the name as the request encodes it (Windows-1252).
    fixture.serve(QString::fromLatin1(firmName.toLatin1().toPercentEncoding()) + ".txt",
                  binaryBody(3 * kBlock, 32));
    fixture.serve("at4.sdx.txt", binaryBody(kBlock, 33));
    // A stick that returns other data than was written, for the one file.
    const QByteArray autorun = readAll(fixture.programFile("autorun.inf"));
    // The hook is told no file name, so the file is recognised by its length: 6144 bytes for the
    // firmware, or the size of autorun.inf. This works as long as the files of the run differ in
    // size and are read back in one piece.
    const qint64 corruptSize = fault == u"firmware" ? 3 * kBlock : autorun.size();
    const bool corrupt = fault != u"long";
    net::PartFile::setReadBackHookForTesting([&](char* data, qint64 length, qint64 offset) {
        if (corrupt && offset == 0 && length == corruptSize) {
            // Flips four bits of the middle byte. XOR with a value other than zero changes any
            // byte, so the data read back is sure to differ while its length stays the same.
            data[length / 2] = char(data[length / 2] ^ 0x5a);
        }
    });
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);

    const auto outcome = runUpdate(*window);
    QCOMPARE(outcome, StickUpdateOutcome::WriteFailed);
    QCOMPARE(fixture.messages.calls.size(), 2);
    const MsgBoxCall& failure = fixture.messages.calls[1];
    QCOMPARE(failure.title, QString("Schreibfehler"));
    QCOMPARE(failure.prompt, prompt);
    QVERIFY(!failure.detail.isEmpty());
    QVERIFY(!stick.holdsTemporaryFile());
    // The stick was empty before, so a file whose write failed must not be found under its final
    // name at all.
    QVERIFY(!stick.entries().contains(name));
}

// The catalogue is gone by the time of the update: the box's detail names
// the address the run tried.
void TestUpdateRun::connectionTestNamesTheAddress() {
    MainWindowFixture fixture;
    const Stick stick(fixture);
    fixture.serveCatalogue(catalogue(true));
    frmMain* window = startLoaded(fixture);
    QVERIFY(window);
    // Set only after the window has loaded: the check at start gets the good catalogue and enables
    // the button, and the 404 meets the run's own fetch.
    TestResponse gone;
    gone.status = 404;
    fixture.script("usb-list.csv", gone);

    // The run's fetch of the catalogue doubles as its test of the connection, so a failure there
    // is NoConnection and not FetchFailed, which the tests see for firmware and settings.
    QCOMPARE(runUpdate(*window), StickUpdateOutcome::NoConnection);
    QCOMPARE(fixture.messages.calls.size(), 2);
    const MsgBoxCall& failure = fixture.messages.calls[1];
    QCOMPARE(failure.title, QString("Verbindungs-Fehler"));
    QVERIFY2(failure.detail.startsWith(
                 fixture.server.url("/orvanta/download/usb-list.csv").toString() + ": "),
             qPrintable(failure.detail));
    QCOMPARE(stick.entries(), QStringList());
}

int main(int argc, char* argv[]) {
    // Has to stand ahead of QApplication, a place that QTEST_MAIN would not offer. Tests that need
    // a real mount skip themselves if it still cannot be made.
    mountsandbox::enter();
    QApplication app(argc, argv);
    TestUpdateRun test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_updaterun.moc"
