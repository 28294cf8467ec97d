/*
 * Checks the record and the visible entry behind a tray icon class. The tests go through cTray's
 * public calls and then read back the record, with its fixed 64-byte tip field, and whether an
 * entry is shown. Pictures and handles are stored first and reach the record only through a later
 * set or modify call, so the order of calls within a test matters. The tests build their own cTray
 * and share no state.
 */
#include "app/cTray.h"

#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

QIcon plainIcon(Qt::GlobalColor colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Takes the length from the array, not from the first NUL, so the padding behind the text is part
// of what gets compared.
QByteArray tipBytes(const NotifyIconRecord& record) {
    return QByteArray(record.szTip.data(), qsizetype(record.szTip.size()));
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT
private slots:
    void tipIsCutAndEnded_data();
    void tipIsCutAndEnded();
    void newInstanceHoldsNothing();
    void setFillsRecord();
    void modifyWithoutIconKeepsHandle();
    void modifyWithIconTakesIt();
    void iconPictureIsStoredOnly();
    void nothingShownWithoutSet();
};

// The text column holds the expected bytes without their end mark: 70 characters leave 63 bytes,
// because the 64th must stay NUL.
void TestTray::tipIsCutAndEnded_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("text");
    const QString seventy = QString(70, u'x');
    QTest::newRow("70 characters cut to 63") << seventy << QByteArray(63, 'x');
    QTest::newRow("63 characters fit") << QString(63, u'y') << QByteArray(63, 'y');
    QTest::newRow("64 characters cut to 63") << QString(64, u'z') << QByteArray(63, 'z');
    // One byte per character is expected, so Ö is the single byte D6. The hex escape ends before
    // the s, which is no hex digit.
    QTest::newRow("umlaut is one byte") << "Österreich" << QByteArray("\xd6sterreich");
    // In UTF-8 each ä would take two bytes and a cut at 63 would split one; at one byte each,
    // exactly 63 remain.
    QTest::newRow("umlauts counted as single bytes") << QString(70, u'ä') << QByteArray(63, '\xe4');
    QTest::newRow("empty") << "" << QByteArray();
}

void TestTray::tipIsCutAndEnded() {
    QFETCH(QString, caption);
    QFETCH(QByteArray, text);
    // The first pass overwrites the caption through TrayIcon_Set, the second through
    // TrayIcon_Modify, so both ways must cut and pad alike.
    for (int modify = 0; modify < 2; ++modify) {
        cTray tray;
        // This caption is longer than some of the tested ones. With "Österreich", which fills 10
        // bytes, leftovers would show up from byte 10 on if the field were not cleared.
        tray.TrayIcon_Set(42, QStringLiteral("an earlier, longer caption to be overwritten"));
        if (modify) {
            tray.TrayIcon_Modify(caption);
        } else {
            tray.TrayIcon_Set(42, caption);
        }
        const QByteArray tip = tipBytes(tray.record());
        QCOMPARE(tip.size(), 64);
        QCOMPARE(tip.left(text.size()), text);
        // The rest is NUL, so the tip always ends inside the 64 bytes.
        QCOMPARE(tip.mid(text.size()), QByteArray(64 - text.size(), '\0'));
        // The decoded text must stop at the first NUL: its character count equals the byte count
        // because each character takes one byte.
        QCOMPARE(tray.record().tip().size(), text.size());
    }
}

void TestTray::newInstanceHoldsNothing() {
    cTray tray;
    QVERIFY(tray.TrayIcon_Icon().isNull());
    const NotifyIconRecord& record = tray.record();
    QCOMPARE(record.cbSize, 0u);
    QCOMPARE(record.hWnd, 0);
    QCOMPARE(record.uID, 0u);
    QCOMPARE(record.hIcon, 0);
    QCOMPARE(tipBytes(record), QByteArray(64, '\0'));
    QVERIFY(tray.trayIcon() != nullptr);
}

void TestTray::setFillsRecord() {
    cTray tray;
    tray.TrayIcon_Icon(plainIcon(Qt::red), 104);
    tray.TrayIcon_Set(0x1234, QStringLiteral("Orvanta USB-Stick Internetupdate Tool 1.5"));
    const NotifyIconRecord& record = tray.record();
    // The size agrees with six four-byte fields in front of the 64-byte tip: 6 * 4 + 64 = 88.
    QCOMPARE(record.cbSize, 88u);
    QCOMPARE(record.hWnd, 0x1234);
    QCOMPARE(record.uID, 1u);
    QCOMPARE(record.uFlags, 7u);
    QCOMPARE(record.uCallbackMessage, 0x200u);
    QCOMPARE(record.hIcon, 104);
    QCOMPARE(record.tip(), QStringLiteral("Orvanta USB-Stick Internetupdate Tool 1.5"));
    // Only a desktop with a notification area shows the entry.
    QCOMPARE(tray.isShown(), QSystemTrayIcon::isSystemTrayAvailable());
}

void TestTray::modifyWithoutIconKeepsHandle() {
    cTray tray;
    tray.TrayIcon_Icon(plainIcon(Qt::red), 103);
    tray.TrayIcon_Set(7, QStringLiteral("first"));
    // Stores a new picture and handle after the set. The modify below passes no handle, so the
    // record must stay at 103 and not pick up 104.
    tray.TrayIcon_Icon(plainIcon(Qt::green), 104);
    tray.TrayIcon_Modify(QStringLiteral("second"));
    QCOMPARE(tray.record().hIcon, 103);
    QCOMPARE(tray.record().hWnd, 7);
    QCOMPARE(tray.record().cbSize, 88u);
    QCOMPARE(tray.record().uFlags, 7u);
    QCOMPARE(tray.record().tip(), QStringLiteral("second"));
}

void TestTray::modifyWithIconTakesIt() {
    cTray tray;
    tray.registerIcon(103, plainIcon(Qt::red));
    tray.registerIcon(104, plainIcon(Qt::green));
    tray.TrayIcon_Set(7, QStringLiteral("first"));
    tray.TrayIcon_Modify(QStringLiteral("stick"), 104);
    QCOMPARE(tray.record().hIcon, 104);
    // Going back to the first handle shows that modify can switch repeatedly, while the window
    // handle from the set stays in place.
    tray.TrayIcon_Modify(QStringLiteral("no stick"), 103);
    QCOMPARE(tray.record().hIcon, 103);
    QCOMPARE(tray.record().hWnd, 7);
}

void TestTray::iconPictureIsStoredOnly() {
    cTray tray;
    const QIcon icon = plainIcon(Qt::blue);
    tray.TrayIcon_Icon(icon, 104);
    // Copies of a QIcon share their cache key, so equal keys mean that the same picture came back
    // and not merely a similar one.
    QCOMPARE(tray.TrayIcon_Icon().cacheKey(), icon.cacheKey());
    QCOMPARE(tray.TrayIcon_IconHandle(), 104);
    // Nothing reaches the record until the entry is set or changed.
    QCOMPARE(tray.record().hIcon, 0);
    QCOMPARE(tray.record().cbSize, 0u);
}

void TestTray::nothingShownWithoutSet() {
    // The program never adds the entry: its refreshes and the removal at
    // release must leave the notification area as it was.
    auto tray = std::make_unique<cTray>();
    // The tray sits on the heap so that reset() at the end runs its destructor inside the test,
    // after the entry was already deleted once.
    tray->TrayIcon_Icon(plainIcon(Qt::green), 104);
    tray->TrayIcon_Modify(QStringLiteral("Orvanta"), 104);
    QVERIFY(!tray->isShown());
    QVERIFY(!tray->trayIcon()->isVisible());
    // The record is filled even though no entry exists: modify updates the data independently of
    // what is shown.
    QCOMPARE(tray->record().hIcon, 104);
    QCOMPARE(tray->record().tip(), QStringLiteral("Orvanta"));
    tray->TrayIcon_Delete();
    QVERIFY(!tray->isShown());
    QVERIFY(!tray->trayIcon()->isVisible());
    tray.reset();
}

QTEST_MAIN(TestTray)
#include "test_tray.moc"
