// `orvanta-usb-tool --catalogue`: the start-up check on the terminal.

#include "support/testserver.h"
#include "support/toolrun.h"
#include "support/updateserver.h"

#include <QTest>

namespace {

// The folder address ends in a slash because the program refuses one without it, with exit code 2
// (see wrongArguments). The update page lies on the same server, so a test can compare the printed
// address with server.url().
QStringList serverArguments(const TestServer& server) {
    return {"--catalogue", "--server", server.url("/orvanta/download/").toString(), "--update-page",
            server.url("/update").toString()};
}

QByteArray catalogue() {
    return catalogueWithModelFour({"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "", "",
                                   "", "de4.sdx", "03.10.2026", "it4.sdx", "04.10.2026", "", "", "",
                                   ""});
}

} // namespace

class TestCliCatalogue : public QObject {
    Q_OBJECT
private slots:
    void loadedPrintsChoice() {
        TestServer server;
        server.serve("/orvanta/download/usb-version.txt", "1.5");
        server.serve("/orvanta/download/usb-news.csv", "Erste;Zweite;Dritte;Vierte;F\xfcnfte");
        server.serve("/orvanta/download/usb-list.csv", catalogue());
        const ToolRun run = runTool(serverArguments(server));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("Version: 1.5 (aktuell)"), qPrintable(run.out));
        QVERIFY(run.out.contains("  Vierte\n"));
        QVERIFY(!run.out.contains("nfte"));
        QVERIFY(run.out.contains("* 4 Orvanta Aurora HD: fw4.bin, Stand: 01.10.2026"));
        QVERIFY(run.out.contains("    * Deutschland: de4.sdx, Stand: 03.10.2026"));
        QVERIFY(run.out.contains("      Italia: it4.sdx, Stand: 04.10.2026"));
        QVERIFY(run.out.contains("  0 Orvanta Breeze Plus: nicht angeboten"));
        QVERIFY(run.err.isEmpty());
    }

    void noConnection() {
        TestServer server; // nothing scripted: every file is a 404
        const ToolRun run = runTool(serverArguments(server));
        QCOMPARE(run.exitCode, 3);
        QVERIFY(run.err.startsWith("Verbindungs-Fehler\nEs konnte keine Internet-Verbindung "
                                   "hergestellt werden!\n\n"));
    }

    void otherVersionPrintsThePage() {
        TestServer server;
        server.serve("/orvanta/download/usb-version.txt", "1.6");
        const ToolRun run = runTool(serverArguments(server));
        QCOMPARE(run.exitCode, 4);
        QVERIFY(run.err.startsWith("Version abgelaufen.\n"));
        QVERIFY(run.out.contains("open: " + server.url("/update").toString()));
    }

    void failedCatalogueAfterVersionIsAFailure() {
        TestServer server;
        server.serve("/orvanta/download/usb-version.txt", "1.5");
        server.serve("/orvanta/download/usb-news.csv", "A;B;C;D");
        const ToolRun run = runTool(serverArguments(server));
        QCOMPARE(run.exitCode, 3);
    }

    // What the server sends must not steer the terminal: escapes, bells, a
    // lone carriage return and C1 controls (a Windows-1252 byte 0x9D) come out
    // as \xNN; tabs and the line structure stay.
    void controlCharactersAreShownEscaped() {
        TestServer server;
        server.serve("/orvanta/download/usb-version.txt", "1.5");
        server.serve("/orvanta/download/usb-news.csv",
                     "Erste\x1b[2J;Zweite\x07;Dritte\rgef\xe4lscht;Vierte\tTab\x9d]0:x\x7f");
        QByteArray list = catalogue();
        list.replace("01.10.2026", "01.10.2026\x1b[1A\x1b[K");
        list = "X;x.bmp;fw\x1b[31m.bin;01.01.2026;;;;;;;;;;;" + list.mid(list.indexOf("\r\n"));
        server.serve("/orvanta/download/usb-list.csv", list);
        const ToolRun run = runTool(serverArguments(server));
        QCOMPARE(run.exitCode, 0);
        for (const QChar ch : run.out) {
            const char16_t u = ch.unicode();
            QVERIFY2(
                u == u'\n' || u == u'\t' || (u >= 0x20 && u != 0x7f && (u < 0x80 || u > 0x9f)),
                qPrintable(QStringLiteral("raw control character %1 in:\n").arg(int(u)) + run.out));
        }
        QVERIFY2(run.out.contains("  Erste\\x1b[2J\n"), qPrintable(run.out));
        QVERIFY(run.out.contains("  Zweite\\x07\n"));
        QVERIFY(run.out.contains("  Dritte\\x0dgef\u00e4lscht\n"));
        QVERIFY(run.out.contains("  Vierte\tTab\\x9d]0:x\\x7f\n"));
        QVERIFY(run.out.contains("fw4.bin, Stand: 01.10.2026\\x1b[1A\\x1b[K\n"));
        QVERIFY(
            run.out.contains("nicht angeboten (ung\u00fcltiger Dateiname \"fw\\x1b[31m.bin\")"));
    }

    // Each row must end with exit code 2, distinct from the 3 of a failed connection. The refusal
    // therefore comes from the arguments and not from an attempt to reach the address.
    void wrongArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--catalogue", "--bogus"};
        QTest::newRow("server without folder slash")
            << QStringList{"--catalogue", "--server", "http://127.0.0.1:1/orvanta"};
        QTest::newRow("not http") << QStringList{"--catalogue", "--server", "file:///etc/"};
        QTest::newRow("two modes") << QStringList{"--catalogue", "--list-drives"};
        QTest::newRow("delay not a number") << QStringList{"--catalogue", "--startup-delay", "x"};
    }
    void wrongArguments() {
        QFETCH(QStringList, arguments);
        QCOMPARE(runTool(arguments).exitCode, 2);
    }

    void versionAndHelp() {
        const ToolRun version = runTool({"--version"});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.contains("1.5"));
        const ToolRun help = runTool({"--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains("--server"));
    }
};

QTEST_GUILESS_MAIN(TestCliCatalogue)
#include "test_cli_catalogue.moc"
