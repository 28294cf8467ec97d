/*
 * Checks the text the panel shows while blocks arrive. DownloadStatus counts the calls of
 * nextBlock() itself: firmware gains a dot after every 20 blocks, settings after every 2, and a
 * catalogue gets no text. The rows sit on both sides of each change, so a count that is off by one
 * shows.
 */
#include "update/download/downloadstatus.h"

#include <QTest>

using net::DownloadStatus;
using net::DownType;

class TestDownloadStatus : public QObject {
    Q_OBJECT
private slots:
    void textForBlock_data();
    void textForBlock();
    void catalogueShowsNothing();
};

void TestDownloadStatus::textForBlock_data() {
    QTest::addColumn<DownType>("type");
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");

    const QString firmwareTip = QStringLiteral("Firmwareupdate läuft...");
    const QString settingsTip = QStringLiteral("Settingsupdate läuft...");
    const struct {
        DownType type;
        int block;
        const char* text;
    } rows[] = {
        {DownType::Firmware, 1, "Firmware-Update ."},
        {DownType::Firmware, 20, "Firmware-Update ."},
        {DownType::Firmware, 21, "Firmware-Update .."},
        {DownType::Firmware, 40, "Firmware-Update .."},
        {DownType::Firmware, 41, "Firmware-Update ..."},
        {DownType::Settings, 1, "Settings-Update ."},
        {DownType::Settings, 2, "Settings-Update ."},
        {DownType::Settings, 3, "Settings-Update .."},
        {DownType::Settings, 4, "Settings-Update .."},
        {DownType::Settings, 5, "Settings-Update ..."},
    };
    for (const auto& row : rows) {
        const bool firmware = row.type == DownType::Firmware;
        QTest::addRow("%s block %d", firmware ? "firmware" : "settings", row.block)
            << row.type << row.block << QString::fromUtf8(row.text)
            << (firmware ? firmwareTip : settingsTip);
    }
}

void TestDownloadStatus::textForBlock() {
    QFETCH(DownType, type);
    QFETCH(int, block);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);

    DownloadStatus status(type);
    std::optional<net::PanelText> shown;
    // The block number cannot be passed in, so the object is called that many times and the last
    // answer is kept. Firmware block 20 still returns its one dot: nextBlock() answers even when
    // the text stays the same.
    for (int i = 0; i < block; ++i) {
        shown = status.nextBlock();
    }
    QVERIFY(shown.has_value());
    QCOMPARE(shown->text, text);
    QCOMPARE(shown->toolTip, toolTip);
}

void TestDownloadStatus::catalogueShowsNothing() {
    DownloadStatus status(DownType::Catalogue);
    // 45 goes past block 41, where firmware would have reached its third dot.
    for (int i = 0; i < 45; ++i) {
        QVERIFY(!status.nextBlock().has_value());
    }
}

// No event loop or application object is needed, as nothing here waits or sends signals.
QTEST_APPLESS_MAIN(TestDownloadStatus)
#include "test_download_status.moc"
