// The start-up of the real main window: the update check's end states and
// the receiver and channel-list choice.

#include "app/statuspanel.h"
#include "support/mainwindowfixture.h"
#include "ui_frmMain.h"

#include <QFile>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// An upper limit in milliseconds. The wait ends with the signal, so a passing test does not use it
// up.
constexpr int kWaitMs = 10000;

// The spy is made after start() has returned, so call this right after it, before the event loop
// runs again. A signal sent earlier is not seen, and the wait then ends with false after kWaitMs.
bool waitForCheck(frmMain& window) {
    QSignalSpy finished(&window, &frmMain::checkUpdatesFinished);
    return finished.wait(kWaitMs);
}

// The number is the index for Firm_Option. The fields are name, picture, firmware file, its date
// and the change text, then a file and a date for each variant. Model 5 leaves variant 0 empty on
// purpose: going from model 4 to 5 loses variant 0 but keeps variant 1.
QByteArray model4And5Catalogue() {
    return catalogueLines({
        {4,
         {"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "Neu: EPG", "at4.sdx",
          "02.10.2026", "de4.sdx", "03.10.2026"}},
        {5,
         {"Aurora HD Combo", "aurora_hd_combo.bmp", "fw5.bin", "04.10.2026", "Fix", "", "",
          "de5.sdx", "05.10.2026"}},
    });
}

} // namespace

// Each test function builds its own fixture, so scripted answers, recorded message boxes and
// opened addresses do not pass from one test to the next.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void windowBeforeTheCheck();
    void noConnectionForFailedVersionFile_data();
    void noConnectionForFailedVersionFile();
    void otherVersionOpensUpdatePageAndCloses_data();
    void otherVersionOpensUpdatePageAndCloses();
    void loadedChoosesFirstModelAndVariant();
    void loadedWithStickEnablesUpdate();
    void checkRunsOnce();
    void newsTakesFirstLineFields();
    void modelChangeDropsVariant();
    void modelChangeKeepsOfferedVariant();
    void variantClickShowsDateAndPreview();
    void hiddenModelsStayHidden();
    void unsafeCatalogueNamesAreNotOffered();
    void missingPictureLeavesImageEmpty();
};

void TestStartup::windowBeforeTheCheck() {
    MainWindowFixture fixture;
    // One minute is far longer than the test takes, so all checks below see the window before its
    // first request. The empty request list at the end confirms it.
    fixture.config.startupDelayMs = 60000;
    frmMain& window = fixture.start();
    QCOMPARE(window.windowTitle(), QString("Orvanta USB-Stick Internetupdate Tool 1.5"));
    QCOMPARE(window.ui().cmdChoose->text().remove(u'&'), QString("Suche Updates..."));
    QVERIFY(!window.ui().cmdChoose->isEnabled());
    QCOMPARE(window.statusPanel2().text(), QString("Suche nach Updates..."));
    QCOMPARE(window.statusPanel2().toolTip(), QString("Updates werden gesucht."));
    for (int i = 0; i < kModelCount; ++i) {
        QVERIFY(!window.Firm_Option(i).isEnabled());
    }
    for (int k = 0; k < kVariantCount; ++k) {
        QVERIFY(!window.Sett_Option(k).isEnabled());
        // The captions are there from the start, although the options stay disabled until a
        // catalogue offers them.
        QCOMPARE(window.Sett_Option(k).text(), variantCaptions()[std::size_t(k)]);
    }
    QCOMPARE(window.Firm_Option(4).text(), QString("Orvanta Aurora HD"));
    // -1 means that nothing is chosen. 0 would already be the first model or variant.
    QCOMPARE(window.SelFirm(), -1);
    QCOMPARE(window.SelSett(), -1);
    QVERIFY(fixture.server.requests().isEmpty());
}

void TestStartup::noConnectionForFailedVersionFile_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // -1 sends the whole body; another value ends the answer after that many bytes.
    QTest::addColumn<qint64>("cutAfter");
    QTest::newRow("404 error page") << 404 << QByteArray("<html>not found</html>") << qint64(-1);
    // The body holds the version number of the window title, so only the status can make this row
    // fail.
    QTest::newRow("500") << 500 << QByteArray("1.5") << qint64(-1);
    // One byte of three arrives under status 200: a good status does not make up for an incomplete
    // body.
    QTest::newRow("cut body") << 200 << QByteArray("1.5") << qint64(1);
    QTest::newRow("empty body") << 200 << QByteArray() << qint64(-1);
}

void TestStartup::noConnectionForFailedVersionFile() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, cutAfter);
    MainWindowFixture fixture;
    TestResponse response;
    response.status = status;
    response.body = body;
    response.cutAfter = cutAfter;
    // Only the version file is scripted to fail, because it is the first step of the check and
    // decides about the rest.
    fixture.script("usb-version.txt", response);
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));

    // Exactly one box: a failed check is reported once.
    QCOMPARE(fixture.messages.calls.size(), 1);
    const MsgBoxCall& call = fixture.messages.calls.first();
    QCOMPARE(call.title, QString("Verbindungs-Fehler"));
    QCOMPARE(call.style, int(vbCritical));
    QCOMPARE(call.prompt,
             QString("Es konnte keine Internet-Verbindung hergestellt werden!\r\n\r\n"
                     "Die Internet Updatefunktion kann nicht verwendet werden!\r\n"
                     "Prüfen Sie Ihren Internetanschluss und starten Sie das Programm später "
                     "nochmal."));
    QCOMPARE(window.statusPanel2().text(), QString("Keine Internetverbindung"));
    QCOMPARE(window.statusPanel2().toolTip(), QString("Überprüfen Sie Ihren Internetanschluss."));
    QCOMPARE(window.ui().cmdChoose->text().remove(u'&'), QString("Keine Verbindung"));
    QVERIFY(!window.ui().cmdChoose->isEnabled());
    // The check ends at the version file. Asking for the news as well would mean that it went on
    // after the failure.
    QCOMPARE(fixture.requestsFor("usb-news.csv"), 0);
    // A failed request must not be taken for another version, which would open the update page.
    QVERIFY(fixture.urls.opened.isEmpty());
}

void TestStartup::otherVersionOpensUpdatePageAndCloses_data() {
    QTest::addColumn<QByteArray>("version");
    // The rows show that the text is compared for being equal and not for being higher: 1.4 ends
    // the program just as 1.6 does. Nothing is trimmed either, so 1.5 with a line end or a leading
    // blank counts as another version.
    QTest::newRow("newer") << QByteArray("1.6");
    QTest::newRow("older") << QByteArray("1.4");
    QTest::newRow("with CR LF") << QByteArray("1.5\r\n");
    QTest::newRow("leading blank") << QByteArray(" 1.5");
}

void TestStartup::otherVersionOpensUpdatePageAndCloses() {
    QFETCH(QByteArray, version);
    MainWindowFixture fixture;
    fixture.serve("usb-version.txt", version);
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));

    QCOMPARE(fixture.messages.calls.size(), 1);
    QCOMPARE(fixture.messages.calls.first().title, QString("Version abgelaufen."));
    QCOMPARE(fixture.messages.calls.first().prompt,
             QString("Eine neue Version des Programmes ist verfügbar!\r\n\r\n"
                     "Installieren Sie die akutelle Version des Programmes.\r\n"
                     "Die Updateseite wird automatisch geöffnet."));
    // One address and no more: the page is opened once, and it is the one from the configuration.
    QCOMPARE(fixture.urls.opened, QList<QUrl>{fixture.config.servers.updatePageAddress});
    // The program ends through its normal close: the options are written.
    QVERIFY(!window.isVisible());
    // Settings.ini exists only if the close has saved the options, so it tells a normal close from
    // a window that was merely hidden.
    QVERIFY(QFile::exists(fixture.programFile("Settings.ini")));
    // The catalogue is not asked for once the version differs.
    QCOMPARE(fixture.requestsFor("usb-list.csv"), 0);
}

void TestStartup::loadedChoosesFirstModelAndVariant() {
    MainWindowFixture fixture;
    // Model 4 is the lowest number here and has empty fields for variant 0. The first choice must
    // therefore pass over models 0 to 3 and variant 0, and end at 4 and 1.
    fixture.serveCatalogue(catalogueLines({
        {4,
         {"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "Neu: EPG", "", "", "de4.sdx",
          "03.10.2026"}},
        {6, {"Combo Plus", "x.bmp", "fw6.bin", "06.10.2026", "", "at6.sdx", "07.10.2026"}},
    }));
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));

    QVERIFY(fixture.messages.calls.isEmpty());
    // Models that the catalogue does not name stay disabled.
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!window.Firm_Option(i).isEnabled());
    }
    QVERIFY(window.Firm_Option(4).isEnabled());
    QVERIFY(window.Firm_Option(4).isChecked());
    QVERIFY(window.Firm_Option(6).isEnabled());
    // Model 6 is offered but not chosen: only the first one is checked.
    QVERIFY(!window.Firm_Option(6).isChecked());
    QCOMPARE(window.SelFirm(), 4);
    QCOMPARE(window.SelSett(), 1);
    QVERIFY(!window.Sett_Option(0).isEnabled());
    QVERIFY(window.Sett_Option(1).isEnabled());
    QVERIFY(window.Sett_Option(1).isChecked());
    QCOMPARE(window.ui().lbl_firmstand->text(), QString("Stand: 01.10.2026"));
    QCOMPARE(window.ui().lbl_Aenderung->text(), QString("Neu: EPG"));
    // The date belongs to variant 1, the last pair of fields, and not to the firmware.
    QCOMPARE(window.ui().lbl_settstand->text(), QString("Stand: 03.10.2026"));
    QCOMPARE(window.reihenfolge(), settOrders()[1]);
    QVERIFY(!window.ui().Image1->pixmap().isNull());
    QCOMPARE(window.statusPanel2().text(), QString("Updates geladen."));
    QCOMPARE(window.statusPanel2().toolTip(), QString("Updates wurden geladen."));
    QCOMPARE(window.ui().cmdChoose->text().remove(u'&'), QString("Starte Update"));
    // No stick: the button stays disabled.
    QVERIFY(!window.ui().cmdChoose->isEnabled());
}

void TestStartup::loadedWithStickEnablesUpdate() {
    MainWindowFixture fixture;
    // The numbers tie the parts together: the mount names 8:17, which is the partition sdb1 of the
    // disk sdb.
    fixture.sysroot.addDisk("sdb", "8:16", true, 2048 * 64);
    fixture.sysroot.addPartition("sdb", "sdb1", "8:17", 2048 * 63);
    fixture.sysroot.addMount("8:17", "/media/anna/STICK", "vfat", "/dev/sdb1");
    fixture.sysroot.writeFile("/media/anna/STICK/readme.txt", "x");
    fixture.serveCatalogue(model4And5Catalogue());
    frmMain& window = fixture.start();
    // The stick is already known when start() returns, before the check ends. The button thus
    // needs both, in this order: a stick in the panel and then a loaded catalogue.
    QVERIFY(!window.ui().lblHDSize->text().isEmpty());
    QVERIFY(waitForCheck(window));
    QCOMPARE(window.ui().cmdChoose->text().remove(u'&'), QString("Starte Update"));
    QVERIFY(window.ui().cmdChoose->isEnabled());
}

void TestStartup::checkRunsOnce() {
    MainWindowFixture fixture;
    fixture.serve("usb-version.txt", "9.9");
    // The message box stays "open" while the test waits: no second check.
    int shown = 0;
    // The handler runs the event loop for 200 ms while the box counts as open. A timer that is
    // still active would fire in that time and start a second check, which would raise shown to 2.
    fixture.messages.answerWith([&](const MsgBoxCall&) {
        ++shown;
        QTest::qWait(200);
        return int(vbOK);
    });
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));
    // Leaves time for a second start that would come only after the box was closed.
    QTest::qWait(100);
    QCOMPARE(shown, 1);
    QCOMPARE(fixture.requestsFor("usb-version.txt"), 1);
    QVERIFY(window.checkUpdatesRun() != nullptr);
    // The run object still exists after the check but refuses another start.
    QVERIFY(!window.checkUpdatesRun()->start());
}

void TestStartup::newsTakesFirstLineFields() {
    MainWindowFixture fixture;
    // The second line is there to be ignored: only the first one is split at the semicolons, and
    // the first four fields fill labels 0 to 3.
    fixture.serveCatalogue(model4And5Catalogue(), "Eins;Zwei;Drei;Vier;Fünf\r\nZweite;Zeile");
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));
    QCOMPARE(window.lbl_news(0).text(), QString("Eins"));
    QCOMPARE(window.lbl_news(3).text(), QString("Vier"));

    // A second fixture, because the news is read once for each window. A line with fewer fields
    // than labels leaves the others empty and still counts as loaded.
    MainWindowFixture shortNews;
    shortNews.serveCatalogue(model4And5Catalogue(), "Nur eins");
    frmMain& second = shortNews.start();
    QVERIFY(waitForCheck(second));
    QCOMPARE(second.lbl_news(0).text(), QString("Nur eins"));
    QCOMPARE(second.lbl_news(1).text(), QString());
    QCOMPARE(second.statusPanel2().text(), QString("Updates geladen."));
}

void TestStartup::modelChangeDropsVariant() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(model4And5Catalogue());
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));
    QCOMPARE(window.SelFirm(), 4);
    // Model 4 offers both variants, so the first one is chosen at the start.
    QCOMPARE(window.SelSett(), 0);

    // Model 5 has no file for variant 0, so the choice falls back to -1. It does not move on to
    // variant 1, although that one is offered.
    QTest::mouseClick(&window.Firm_Option(5), Qt::LeftButton);
    QCOMPARE(window.SelFirm(), 5);
    QCOMPARE(window.SelSett(), -1);
    QVERIFY(!window.Sett_Option(0).isEnabled());
    for (int k = 0; k < kVariantCount; ++k) {
        QVERIFY(!window.Sett_Option(k).isChecked());
    }
    QCOMPARE(window.ui().lbl_settstand->text(), QString("Stand: Nicht verfügbar"));
    // The preview is not cleared with the choice: it still shows the order of variant 0.
    QCOMPARE(window.reihenfolge(), settOrders()[0]);
}

void TestStartup::modelChangeKeepsOfferedVariant() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(model4And5Catalogue());
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));
    // Variant 1 is offered by both models, so the choice must survive the change.
    QTest::mouseClick(&window.Sett_Option(1), Qt::LeftButton);
    QCOMPARE(window.SelSett(), 1);
    QTest::mouseClick(&window.Firm_Option(5), Qt::LeftButton);
    QCOMPARE(window.SelSett(), 1);
    QVERIFY(window.Sett_Option(1).isChecked());
    // The variant stays but its date does not: 03.10.2026 belongs to model 4, 05.10.2026 to model
    // 5. Keeping the choice still means filling the label again.
    QCOMPARE(window.ui().lbl_settstand->text(), QString("Stand: 05.10.2026"));
    QCOMPARE(window.ui().lbl_firmstand->text(), QString("Stand: 04.10.2026"));
}

void TestStartup::variantClickShowsDateAndPreview() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(model4And5Catalogue());
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));
    QTest::mouseClick(&window.Sett_Option(1), Qt::LeftButton);
    QCOMPARE(window.ui().lbl_settstand->text(), QString("Stand: 03.10.2026"));
    // Written out in full instead of taken from settOrders(), so that a change in that table is
    // noticed here.
    QCOMPARE(window.reihenfolge(), QString("1. ARD      6. SAT 1\r\n2. ZDF      7. PRO 7\r\n"
                                           "3. 3 Sat    8. Kabel 1\r\n4. RTL      9. VOX\r\n"
                                           "5. RTL 2   10. ..."));
    // Five lines need four line ends.
    QCOMPARE(window.ui().lbl_reihenfolge->text().count('\n'), 4);
}

void TestStartup::hiddenModelsStayHidden() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(catalogueLines(
        {{7, {"Zenith", "z.bmp", "fw7.bin", "1"}}, {8, {"Meridian", "m.bmp", "fw8.bin", "2"}}}));
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));
    QVERIFY(!window.Firm_Option(7).isVisible());
    QVERIFY(!window.Firm_Option(8).isVisible());
    // Hidden does not mean left out: model 7 is the first one in the catalogue and is chosen,
    // although its option cannot be seen.
    QCOMPARE(window.SelFirm(), 7);
}

void TestStartup::unsafeCatalogueNamesAreNotOffered() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(catalogueLines({
        {0, {"Breeze", "b.bmp", "../../etc/passwd", "1"}},
        {2, {"Cinder", "../../x.bmp", "fw2.bin", "2", "", "/abs/at.sdx", "3", "de.sdx", "4"}},
    }));
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));
    QVERIFY(!window.Firm_Option(0).isEnabled());
    QCOMPARE(window.SelFirm(), 2);
    QVERIFY(!window.Sett_Option(0).isEnabled());
    QCOMPARE(window.SelSett(), 1);
    QVERIFY(window.ui().Image1->pixmap().isNull());
}

void TestStartup::missingPictureLeavesImageEmpty() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(catalogueLines({{0, {"Breeze", "nothere.bmp", "fw0.bin", "1"}}}));
    frmMain& window = fixture.start();
    QVERIFY(waitForCheck(window));
    // A picture that cannot be had costs only the image: the model is chosen and its date shown
    // all the same.
    QCOMPARE(window.SelFirm(), 0);
    QVERIFY(window.ui().Image1->pixmap().isNull());
    QCOMPARE(window.ui().lbl_firmstand->text(), QString("Stand: 1"));
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
