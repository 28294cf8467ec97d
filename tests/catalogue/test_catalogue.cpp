#include "update/catalogue.h"
#include "update/checkupdates.h"

#include <QTest>

class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void getLine_data();
    void getLine();
    void plainNames_data();
    void plainNames();
    void channelListBesideFirmware_data();
    void channelListBesideFirmware();
    void version_data();
    void version();
    void shortCatalogueReadsEmpty();
    void choiceSkipsModelsWithoutPlainFirmware();
    void newsTakesFirstFourFieldsOfFirstLine_data();
    void newsTakesFirstFourFieldsOfFirstLine();
    void fileUrlsAreEncoded_data();
    void fileUrlsAreEncoded();
};

// Only the pair CR LF separates lines. An index outside the text gives an empty string, so a
// caller cannot tell a missing line from an empty one.
void TestCatalogue::getLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");
    QTest::newRow("first") << "a\r\nb\r\nc" << 0 << "a";
    QTest::newRow("last") << "a\r\nb\r\nc" << 2 << "c";
    QTest::newRow("bare LF does not separate") << "a\nb\r\nc" << 0 << "a\nb";
    // Index 1 tells the cases apart: if a bare CR separated lines, the result would be b.
    QTest::newRow("bare CR does not separate") << "a\rb\r\nc" << 1 << "c";
    QTest::newRow("empty piece after trailing CRLF") << "a\r\n" << 1 << "";
    QTest::newRow("beyond the end") << "a\r\nb" << 5 << "";
    QTest::newRow("negative") << "a" << -1 << "";
    QTest::newRow("empty text") << "" << 0 << "";
}

void TestCatalogue::getLine() {
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(QString, line);
    QCOMPARE(GetLine(text, index), line);
}

void TestCatalogue::plainNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("ordinary") << "aurora_hd_v3.01.bin" << true;
    QTest::newRow("umlaut") << "österreich.sdx" << true;
    QTest::newRow("blank inside") << "list 1.sdx" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("slash") << "../etc/passwd" << false;
    QTest::newRow("subfolder") << "a/b.bin" << false;
    QTest::newRow("backslash") << "a\\b.bin" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("dot dot inside") << "a..b" << false;
    QTest::newRow("drive prefix") << "C:evil.bin" << false;
    QTest::newRow("line feed") << "a\nb" << false;
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
    QTest::newRow("C1 control") << QString("a") + QChar(0x85) << false;
    // The files the tool writes itself, as a FAT stick sees their names.
    QTest::newRow("USB.ini") << "USB.ini" << false;
    QTest::newRow("usb.ini") << "usb.ini" << false;
    QTest::newRow("AUTORUN.INF") << "AUTORUN.INF" << false;
    QTest::newRow("autorun.inf") << "autorun.inf" << false;
    QTest::newRow("icon, mixed case") << "OrvantaStick.Ico" << false;
    QTest::newRow("trailing dot") << "autorun.inf." << false;
    QTest::newRow("trailing blank") << "USB.ini " << false;
    QTest::newRow("own name as a prefix") << "USB.ini.bak" << true;
    QTest::newRow("own name inside") << "my_autorun.inf" << true;
    // What a FAT stick cannot hold, on every system.
    for (const char* bad : {"a*.bin", "a?.bin", "a\"b.bin", "a<b.bin", "a>b.bin", "a|b.bin"}) {
        QTest::newRow(bad) << bad << false;
    }
    for (const char* device : {"NUL", "con", "PRN.bin", "aux.sdx.txt", "COM1", "com9.bin", "LPT1",
                               "lpt9.sdx", "NUL .bin", "CON."}) {
        QTest::newRow(device) << device << false;
    }
    QTest::newRow("COM0 is no device") << "COM0.bin" << true;
    QTest::newRow("COM10 is no device") << "COM10.bin" << true;
    QTest::newRow("device name inside") << "console.bin" << true;
    QTest::newRow("only dots and blanks") << ". ." << false;
    QTest::newRow("255 units") << QString(251, u'n') + ".bin" << true;
    QTest::newRow("256 units") << QString(252, u'n') + ".bin" << false;
    QTest::newRow("255 units, umlauts") << QString(251, u'\u00f6') + ".bin" << true;
    QTest::newRow("256 units, a surrogate pair")
        << QString(250, u'n') + QString::fromUtf8("\U0001F4E1") + ".bin" << false;
}

// Whether a catalogue name may be offered as a file on the stick.
void TestCatalogue::plainNames() {
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(isOfferableFileName(name), plain);
}

void TestCatalogue::channelListBesideFirmware_data() {
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("channelList");
    QTest::addColumn<bool>("offered");
    QTest::newRow("other file") << "dup.bin"
                                << "dup.sdx" << true;
    QTest::newRow("same name") << "dup.bin"
                               << "dup.bin" << false;
    QTest::newRow("other case") << "dup.bin"
                                << "DUP.BIN" << false;
    QTest::newRow("trailing dot") << "cin.bin"
                                  << "cin.bin." << false;
    QTest::newRow("trailing blanks") << "cin.bin"
                                     << "Cin.bin  " << false;
    QTest::newRow("umlaut, other case") << "Ölfeld.bin"
                                        << "ölfeld.BIN" << false;
    QTest::newRow("longer name") << "cin.bin"
                                 << "cin.bin.sdx" << true;
}

// A channel list that is the firmware's file on a FAT stick would be written
// over it: the firmware is offered alone.
void TestCatalogue::channelListBesideFirmware() {
    QFETCH(QString, firmware);
    QFETCH(QString, channelList);
    QFETCH(bool, offered);
    QStringList fields(15, QString());
    fields[0] = "Cinder";
    fields[2] = firmware;
    fields[5] = channelList;
    const Catalogue catalogue = parseCatalogue(fields.join(';'));
    QVERIFY(catalogue.models[0].offered());
    QCOMPARE(catalogue.models[0].variantOffered(0), offered);
    QCOMPARE(catalogue.firstVariant(0), offered ? 0 : -1);
}

// The body must equal the version text exactly; nothing is trimmed, so even a trailing CR LF
// counts as another version. Newer and older give the same verdict, as there is no ordering.
void TestCatalogue::version_data() {
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("verdict");
    QTest::newRow("exact") << true << "1.5" << int(VersionVerdict::Current);
    QTest::newRow("with CR LF") << true << "1.5\r\n" << int(VersionVerdict::OtherVersion);
    QTest::newRow("leading blank") << true << " 1.5" << int(VersionVerdict::OtherVersion);
    QTest::newRow("newer") << true << "1.6" << int(VersionVerdict::OtherVersion);
    QTest::newRow("older") << true << "1.4" << int(VersionVerdict::OtherVersion);
    // An empty answer counts as no connection even though the fetch succeeded.
    QTest::newRow("empty body") << true << "" << int(VersionVerdict::NoConnection);
    QTest::newRow("failed fetch") << false << "" << int(VersionVerdict::NoConnection);
}

void TestCatalogue::version() {
    QFETCH(bool, fetched);
    QFETCH(QString, body);
    QFETCH(int, verdict);
    QCOMPARE(int(judgeVersion(fetched, body)), verdict);
}

void TestCatalogue::shortCatalogueReadsEmpty() {
    // The first line stops after the firmware file and the second has only empty fields. Later
    // models have no line at all.
    const Catalogue catalogue = parseCatalogue("Breeze;b.bmp;fw.bin\r\n;;\r\n");
    QCOMPARE(catalogue.models[0].FirmName, QString("Breeze"));
    QCOMPARE(catalogue.models[0].FirmFile, QString("fw.bin"));
    QCOMPARE(catalogue.models[0].FirmStand, QString());
    QCOMPARE(catalogue.models[0].SettFile[4], QString());
    // A firmware file is enough to offer a model; variants are optional.
    QVERIFY(catalogue.models[0].offered());
    QVERIFY(!catalogue.models[0].variantOffered(0));
    for (int i = 1; i < kModelCount; ++i) {
        QVERIFY(!catalogue.models[std::size_t(i)].offered());
    }
    QCOMPARE(catalogue.firstModel(), 0);
    QCOMPARE(catalogue.firstVariant(0), -1);
    QCOMPARE(parseCatalogue("").firstModel(), -1);
}

void TestCatalogue::choiceSkipsModelsWithoutPlainFirmware() {
    QStringList lines;
    for (int i = 0; i < kModelCount; ++i) {
        // Fifteen fields make a full line. Field 2 is the firmware file; variant n has its file at
        // 5 + 2n and its date at 6 + 2n, so 7 and 8 belong to variant 1 and 9 to variant 2.
        QStringList fields(15, QString());
        fields[0] = QString("M%1").arg(i);
        if (i == 2) {
            fields[2] = "../../escape.bin";
        }
        if (i == 4) {
            fields[2] = "fw4.bin";
            fields[7] = "de4.sdx";
            fields[8] = "01.12.2026";
            fields[9] = "it/4.sdx";
        }
        lines << fields.join(';');
    }
    // One line more than there are models; it must not disturb the result.
    lines << "tenth;line;ignored.bin";
    const Catalogue catalogue = parseCatalogue(lines.join("\r\n"));
    QVERIFY(!catalogue.models[2].offered());
    QCOMPARE(catalogue.firstModel(), 4);
    // Variant 0 has no file, so the choice moves on to 1. Variant 2 has one, but its slash rules
    // it out.
    QCOMPARE(catalogue.firstVariant(4), 1);
    QVERIFY(!catalogue.models[4].variantOffered(2));
    QCOMPARE(catalogue.models[4].SettStand[1], QString("01.12.2026"));
}

// Fields after the fourth and all later lines are dropped, and missing fields are filled with
// empty strings, so there are four entries even for an empty text.
void TestCatalogue::newsTakesFirstFourFieldsOfFirstLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("news");
    QTest::newRow("five fields") << "A;B;C;D;E\r\nF;G;H;I" << QStringList{"A", "B", "C", "D"};
    QTest::newRow("two fields") << "A;B" << QStringList{"A", "B", "", ""};
    QTest::newRow("empty") << "" << QStringList{"", "", "", ""};
}

void TestCatalogue::newsTakesFirstFourFieldsOfFirstLine() {
    QFETCH(QString, text);
    QFETCH(QStringList, news);
    const auto parsed = parseNews(text);
    QCOMPARE(QStringList(parsed.begin(), parsed.end()), news);
}

// Names are percent-encoded from their Windows-1252 bytes: Ö is the single byte D6, where UTF-8
// would give C3 96. The euro sign is 80, a code Latin-1 does not use for it.
void TestCatalogue::fileUrlsAreEncoded_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << "usb-list.csv"
                           << "http://127.0.0.1:1/orvanta/download/usb-list.csv";
    QTest::newRow("blank and umlaut")
        << "Österreich 1.sdx.txt"
        << "http://127.0.0.1:1/orvanta/download/%D6sterreich%201.sdx.txt";
    QTest::newRow("Windows-1252 beyond Latin-1")
        << QString("Preis") + QChar(0x20AC) + "ä.bin.txt"
        << "http://127.0.0.1:1/orvanta/download/Preis%80%E4.bin.txt";
    // Left unencoded, the question mark would start a query and the hash a fragment, cutting the
    // file name short.
    QTest::newRow("query characters stay in the name")
        << "a?b#c.txt"
        << "http://127.0.0.1:1/orvanta/download/a%3Fb%23c.txt";
}

void TestCatalogue::fileUrlsAreEncoded() {
    QFETCH(QString, name);
    QFETCH(QString, url);
    const QUrl base("http://127.0.0.1:1/orvanta/download/");
    // FullyEncoded keeps the escapes visible; the default form would turn %20 back into a blank.
    QCOMPARE(serverFileUrl(base, name).toString(QUrl::FullyEncoded), url);
}

// No widgets or pictures are involved, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
