// `orvanta-usb-tool --update`: the stick update of "Starte Update" on the
// terminal, run as the built program against a test server.

#include "support/testfiles.h"
#include "support/toolrun.h"
#include "support/updateserver.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Runs the built program as a child process against a test server and judges it from outside: exit
// code, text on both output channels, requests the server counted, and what is left in a temporary
// folder that plays the stick. The helpers put the command line together and spell out expected
// messages; a test adds its choice of model and, where no question is wanted, --yes. Faults have
// to be scripted on the server and the old stick contents recorded before the run starts, since
// the comparison afterwards rests on both.
const QString kDistributorPage =
    QStringLiteral("http://www.kelvora.example/index_link.php?ref=usbtool");

// Leaves out model, channel list and --yes on purpose: the tests append them, so a wrong choice or
// an unanswered question can be tried on the same base. The program folder is the build's own,
// which is where the expected autorun.inf and icon are read from.
QStringList updateArguments(const TestServer& server, const QString& stick) {
    return {"--update",
            "--stick",
            stick,
            "--server",
            server.url("/orvanta/download/").toString(),
            "--update-page",
            server.url("/update.html").toString(),
            "--distributor-page",
            kDistributorPage,
            "--program-folder",
            programDir()};
}

// The default channel list leads to de4.sdx in the catalogue below, the name the tests look for on
// the stick and among the requests.
QStringList chosen(const QString& model, const QString& settings = QStringLiteral("Deutschland")) {
    return {"--model", model, "--settings", settings};
}

// Model 4 with the channel lists of Österreich and Deutschland.
QByteArray catalogue() {
    // The fields count by position: fw4.bin stands at 2, at4.sdx at 5 and de4.sdx at 7, each
    // followed by its date. The name has no "Orvanta" here, yet the tests choose and expect
    // "Orvanta Aurora HD".
    return catalogueWithModelFour({"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "",
                                   "at4.sdx", "02.10.2026", "de4.sdx", "03.10.2026", "", "", "", "",
                                   "", ""});
}

// 41 * 2048 + 3 is 83971 and 5 * 2048 - 100 is 10140, so neither body ends on a 2048-byte
// boundary. A last partial block that is dropped or padded shows up when the files are compared.
struct Server : UpdateServer {
    Server()
        : UpdateServer(catalogue(), binaryBody(41 * 2048 + 3, 1), binaryBody(5 * 2048 - 100, 2)) {}
};

// The final newline is part of the match, so the last line must end where expected. An empty entry
// stands for a blank line: title "T" with {"a", ""} gives "T\na\n\n".
QString messageOnTerminal(const QString& title, const QStringList& lines) {
    return title + u'\n' + lines.join(u'\n') + u'\n';
}

} // namespace

// Qt Test runs a slot once for each row that its namesake ending in _data adds. Column names and
// types there must agree with the QFETCH lines, or the row fails at run time.
class TestCliUpdate : public QObject {
    Q_OBJECT
private slots:
    void writesUpdateOntoStick();
    void failureLeavesStick_data();
    void failureLeavesStick();
    void confirmationOnStdin_data();
    void confirmationOnStdin();
    void wrongChoiceRefused_data();
    void wrongChoiceRefused();
    void catalogueModeAfterVersion();
    void unwritableOutputFails_data();
    void unwritableOutputFails();
};

// The undisturbed run, on an empty stick: contents, request counts and both messages are checked
// together.
void TestCliUpdate::writesUpdateOntoStick() {
    Server server;
    QTemporaryDir stick;
    QVERIFY(stick.isValid());

    const ToolRun run = runTool(updateArguments(server.server, stick.path()) +
                                chosen("Orvanta Aurora HD") + QStringList{"--yes"});

    QCOMPARE(run.exitCode, 0);
    const QMap<QString, QByteArray> files = snapshot(stick.path());
    // QMap hands out its keys sorted, so the list must be in alphabetical order. It is compared
    // whole: an additional file fails the test just as a missing one does.
    QCOMPARE(files.keys(), (QStringList{"autorun.inf", "de4.sdx", "fw4.bin", "orvantastick.ico"}));
    QCOMPARE(files["fw4.bin"], server.firmware);
    QCOMPARE(files["de4.sdx"], server.settings);
    QCOMPARE(files["autorun.inf"], readAll(programDir() + "/autorun.inf"));
    QCOMPARE(files["orvantastick.ico"], readAll(programDir() + "/orvantastick.ico"));
    // One fetch comes before the confirmation and one after it; a cancelled run stops at 1, as
    // confirmationOnStdin checks.
    QCOMPARE(server.requestsFor("usb-list.csv"), 2);
    QCOMPARE(server.requestsFor("fw4.bin.txt"), 1);
    QCOMPARE(server.requestsFor("de4.sdx.txt"), 1);
    // The question is printed even though --yes has already answered it.
    QVERIFY2(run.err.contains(messageOnTerminal(
                 "Wollen Sie updaten ?",
                 {"Sie haben folgende Update Optionen gewählt:", "Receiver: Orvanta Aurora HD",
                  "Settings: Deutschland - Programmierung", "", "Updaten mit OK ?"})),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(messageOnTerminal(
                 "Update erfolgreich", {"Update abgeschlossen", "",
                                        "Dieser Service wird KOSTENLOS zur Verfügung gestellt von",
                                        "KELVORA AUSTRIA - www.kelvora.example", "", ""})),
             qPrintable(run.err));
    // Without --open-pages the page is printed, not opened.
    QVERIFY2(run.out.contains("open: " + kDistributorPage + '\n'), qPrintable(run.out));
}

// The fault column is only a key that failureLeavesStick turns into a scripted answer or a
// prepared stick. Expected codes are 3 for a failed fetch, 7 for a failed write and 4 for a
// version that does not match.
void TestCliUpdate::failureLeavesStick_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString retry = "Prüfen Sie Ihre Internetverbindung oder versuchen es später nochmal.";
    QTest::newRow("firmware 500")
        << "500" << 3
        << messageOnTerminal("Verbindungs-Fehler",
                             {"Die Datei fw4.bin konnte nicht vollständig geladen werden!", retry});
    QTest::newRow("firmware cut")
        << "cut" << 3
        << messageOnTerminal("Verbindungs-Fehler",
                             {"Die Datei fw4.bin konnte nicht vollständig geladen werden!", retry});
    // The firmware is written before the channel list is fetched, so this is the row where the
    // stick ends up half updated. The message must then tell the new file from the three that were
    // not reached.
    QTest::newRow("channel list 404")
        << "404" << 3
        << messageOnTerminal(
               "Verbindungs-Fehler",
               {"Die Datei de4.sdx konnte nicht vollständig geladen werden!", retry, "",
                "Schon neu auf dem USB-Stick: fw4.bin",
                "Noch die alten Dateien (oder keine): de4.sdx, autorun.inf, orvantastick.ico"});
    QTest::newRow("firmware name taken by a folder")
        << "folder" << 7
        << messageOnTerminal(
               "Schreibfehler",
               {"Die Datei fw4.bin konnte nicht auf den USB-Stick geschrieben werden!",
                "Prüfen Sie, ob der USB-Stick eingesteckt und nicht schreibgeschützt ist."});
    QTest::newRow("no catalogue on the server") << "nocatalogue" << 3 << "Verbindungs-Fehler\n";
    QTest::newRow("catalogue missing after the version file")
        << "nolist" << 3
        << "Verbindungs-Fehler\nEs konnte keine Internet-Verbindung hergestellt werden!\n";
    QTest::newRow("news missing after the version file")
        << "nonews" << 3
        << "Verbindungs-Fehler\nEs konnte keine Internet-Verbindung hergestellt werden!\n";
    QTest::newRow("other program version") << "version" << 4 << "Version abgelaufen.\n";
}

void TestCliUpdate::failureLeavesStick() {
    QFETCH(QString, fault);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    Server server;
    QTemporaryDir stick;
    QVERIFY(stick.isValid());
    // A folder cannot be replaced by a file of the same name, which forces a write error without
    // needing a protected medium. In the other rows an old file stands there, so that damage to it
    // would be noticed.
    if (fault == u"folder") {
        QVERIFY(QDir(stick.path()).mkdir("fw4.bin"));
    } else {
        QFile old(stick.filePath("fw4.bin"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("alte Firmware");
    }
    QFile oldList(stick.filePath("de4.sdx"));
    QVERIFY(oldList.open(QIODevice::WriteOnly));
    oldList.write("alte Liste");
    // Needed before the snapshot: this object lives until the test ends, and its text could still
    // sit in the buffer. The firmware file above is closed by leaving its block.
    oldList.close();
    const QMap<QString, QByteArray> before = snapshot(stick.path());

    TestResponse response;
    if (fault == u"500") {
        response.status = 500;
        response.body = "<html>Internal Server Error</html>";
        server.server.script("/orvanta/download/fw4.bin.txt", response);
    } else if (fault == u"cut") {
        // 40000 of 83971 bytes arrive, so the transfer breaks off after it has begun well.
        response.body = server.firmware;
        response.cutAfter = 40000;
        server.server.script("/orvanta/download/fw4.bin.txt", response);
    } else if (fault == u"404") {
        response.status = 404;
        response.body = "<html>Not Found</html>";
        server.server.script("/orvanta/download/de4.sdx.txt", response);
    } else if (fault == u"nocatalogue") {
        response.status = 404;
        server.server.script("/orvanta/download/usb-version.txt", response);
    } else if (fault == u"nolist" || fault == u"nonews") {
        response.status = 404;
        server.server.script(fault == u"nolist" ? "/orvanta/download/usb-list.csv"
                                                : "/orvanta/download/usb-news.csv",
                             response);
    } else if (fault == u"version") {
        // The version file is served properly here, only with another number than the 1.5 that
        // catalogueModeAfterVersion sees reported as current.
        server.server.serve("/orvanta/download/usb-version.txt", "1.6");
    }

    const ToolRun run = runTool(updateArguments(server.server, stick.path()) +
                                chosen("Orvanta Aurora HD") + QStringList{"--yes"});

    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // Every failure says why.
    if (fault != u"version") {
        QVERIFY2(run.err.contains("Grund: "), qPrintable(run.err));
    }
    QVERIFY(!run.err.contains("Update erfolgreich"));
    QVERIFY(!run.out.contains("open: " + kDistributorPage));
    QMap<QString, QByteArray> expected = before;
    // The firmware step succeeded before the channel list failed.
    if (fault == u"404") {
        expected["fw4.bin"] = server.firmware;
    }
    // The whole folder is compared, so leftovers count as well. In the 404 row that means new
    // firmware, "alte Liste" still in de4.sdx, and no autorun.inf or icon.
    QCOMPARE(snapshot(stick.path()), expected);
}

// The prompts column says how often the question must appear. End of input cancels at the first
// prompt, while an empty line counts as a slip and is asked again.
void TestCliUpdate::confirmationOnStdin_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("prompts");
    QTest::newRow("abbrechen") << QByteArray("abbrechen\n") << 8 << 1;
    QTest::newRow("Nein") << QByteArray("Nein\n") << 8 << 1;
    QTest::newRow("n") << QByteArray("n\n") << 8 << 1;
    QTest::newRow("end of input") << QByteArray() << 8 << 1;
    QTest::newRow("ok") << QByteArray("ok\n") << 0 << 1;
    QTest::newRow("JA") << QByteArray("JA\n") << 0 << 1;
    QTest::newRow("yes") << QByteArray(" yes \n") << 0 << 1;
    QTest::newRow("j") << QByteArray("j\n") << 0 << 1;
    QTest::newRow("typing slip, then ja") << QByteArray("jaa\nja\n") << 0 << 2;
    // "x", the empty line and "maybe" use up the three tries, so the "ok" in the fourth line comes
    // too late and the run still ends with 8.
    QTest::newRow("three slips cancel") << QByteArray("x\n\nmaybe\nok\n") << 8 << 3;
}

void TestCliUpdate::confirmationOnStdin() {
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(int, prompts);
    Server server;
    QTemporaryDir stick;
    QVERIFY(stick.isValid());

    // Without --yes the answer has to come from the input passed here.
    const ToolRun run =
        runTool(updateArguments(server.server, stick.path()) + chosen("Orvanta Aurora HD"), input);

    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains("Wollen Sie updaten ?\n"), qPrintable(run.err));
    QCOMPARE(run.err.count("[OK/abbrechen] "), prompts);
    // The hint appears only when another try follows. "jaa" then "ja" gives two prompts and one
    // hint; three slips give three prompts and two hints, as the last one cancels.
    QCOMPARE(run.err.count("Bitte antworten Sie mit OK oder abbrechen.\n"), prompts - 1);
    QCOMPARE(run.err.contains("Abgebrochen.\n"), exitCode == 8);
    if (exitCode == 8) {
        QVERIFY(snapshot(stick.path()).isEmpty());
        // The connection test and the downloads follow the confirmation only.
        QCOMPARE(server.requestsFor("usb-list.csv"), 1);
        QCOMPARE(server.requestsFor("fw4.bin.txt"), 0);
    } else {
        QCOMPARE(snapshot(stick.path())["fw4.bin"], server.firmware);
    }
}

// "Schweiz" is no known list at all, while "France" is one this model has no file for; both end
// with 2. The "9" row shows that a model may also be given by index.
void TestCliUpdate::wrongChoiceRefused_data() {
    QTest::addColumn<QStringList>("choice");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("unknown model") << chosen("Orvanta Nebula") << 2;
    QTest::newRow("model index out of range") << chosen("9") << 2;
    QTest::newRow("unknown channel list") << chosen("Orvanta Aurora HD", "Schweiz") << 2;
    QTest::newRow("model without firmware") << chosen("Orvanta Breeze Plus") << 2;
    QTest::newRow("channel list not offered") << chosen("Orvanta Aurora HD", "France") << 2;
    QTest::newRow("no model") << QStringList{"--settings", "Deutschland"} << 2;
}

void TestCliUpdate::wrongChoiceRefused() {
    QFETCH(QStringList, choice);
    QFETCH(int, exitCode);
    Server server;
    QTemporaryDir stick;
    QVERIFY(stick.isValid());

    // With --yes given, the run cannot be stopping at the question, so the refusal must come from
    // the choice itself.
    const ToolRun run =
        runTool(updateArguments(server.server, stick.path()) + choice + QStringList{"--yes"});

    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(!run.err.isEmpty());
    QVERIFY(snapshot(stick.path()).isEmpty());
    QCOMPARE(server.requestsFor("fw4.bin.txt"), 0);
    QCOMPARE(server.requestsFor("de4.sdx.txt"), 0);
}

// `--catalogue` when the catalogue cannot be fetched after a good version file.
void TestCliUpdate::catalogueModeAfterVersion() {
    Server server;
    TestResponse missing;
    missing.status = 404;
    server.server.script("/orvanta/download/usb-list.csv", missing);
    const ToolRun run =
        runTool({"--catalogue", "--server", server.server.url("/orvanta/download/").toString()});
    QCOMPARE(run.exitCode, 3);
    // Standard output is compared whole: the version line stays although the catalogue failed, and
    // the reason goes to the error output alone.
    QCOMPARE(run.out, QString("Version: 1.5 (aktuell)\nKatalog: keine Verbindung\n"));
    QVERIFY2(run.err.startsWith("Verbindungs-Fehler\n"), qPrintable(run.err));
    QVERIFY2(run.err.contains("Grund: " + server.server.url("/orvanta/download/").toString() +
                              "usb-list.csv: Der Server antwortete mit HTTP 404.\n"),
             qPrintable(run.err));
}

void TestCliUpdate::unwritableOutputFails_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("brokenPipe"); // else a full device
    // Three commands on two kinds of sink make six rows.
    for (const bool pipe : {false, true}) {
        const char* sink = pipe ? "closed pipe" : "full device";
        QTest::addRow("--help, %s", sink) << QStringList{"--help"} << pipe;
        QTest::addRow("--list-drives, %s", sink)
            << QStringList{"--list-drives", "--sysroot", "/nonexistent"} << pipe;
        QTest::addRow("--catalogue, %s", sink) << QStringList{"--catalogue"} << pipe;
    }
}

// Output that cannot be written is a failure with a reason, not a success
// and not the end by a signal.
void TestCliUpdate::unwritableOutputFails() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, brokenPipe);
    Server server;
    // The address is known only once this test's server exists, so the data function cannot put it
    // into the row.
    if (arguments.contains(u"--catalogue")) {
        arguments << "--server" << server.server.url("/orvanta/download/").toString();
    }
    QProcess process;
    process.setProgram(programDir() + "/orvanta-usb-tool");
    process.setArguments(arguments);
    int ends[2] = {-1, -1};
    if (brokenPipe) {
        // Nobody reads: the reading end is closed before the program starts.
        QVERIFY(::pipe(ends) == 0);
        ::close(ends[0]);
        const int writeEnd = ends[1];
        // Runs in the child between fork and exec, where only async-signal-safe calls such as dup2
        // are allowed. The descriptor is captured by value and takes the place of the standard
        // output QProcess has set up.
        process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    } else {
        // Opening /dev/full works but writing to it fails with ENOSPC, so buffered output may show
        // the error only when it is flushed.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    }
    // Set up before the start so that the signal cannot be missed. Its wait keeps the event loop
    // running, which a blocking waitForFinished would not do for a server living in this process.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    // The parent's copy had to stay open until start() had forked; the child now has its own as
    // standard output.
    if (brokenPipe) {
        ::close(ends[1]);
    }
    QVERIFY(finished.wait(60000));
    // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process; that
    // would be reported as CrashExit here.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains("orvanta-usb-tool: Die Ausgabe konnte nicht geschrieben werden"),
             qPrintable(err));
}

// Creates a QCoreApplication, so the tests have an event loop but need no display.
QTEST_GUILESS_MAIN(TestCliUpdate)
#include "test_cli_update.moc"
