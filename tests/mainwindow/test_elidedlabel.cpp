// A label cut at the right measures only the beginning of a long text; what it
// shows must stay what the whole text, cut by Qt, would show.

#include "app/elidedlabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

// Fills an ElidedLabel from one data row at a time and compares the line it shows with what
// QFontMetrics makes of the whole text at the label's content width. The expected line comes from
// Qt at run time, so no row depends on a font. The stored text has to come back unchanged, and the
// size hint is checked against the same metrics.
class TestElidedLabel : public QObject {
    Q_OBJECT
private slots:
    void showsWhatTheWholeTextWould_data();
    void showsWhatTheWholeTextWould();
};

void TestElidedLabel::showsWhatTheWholeTextWould_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("width");
    const QString firmware = QStringLiteral("Firmware-Update ") + QString(100000, u'.');
    QTest::newRow("a 4 GiB firmware's dots") << firmware << int(Qt::ElideRight) << 300;
    QTest::newRow("no room") << firmware << int(Qt::ElideRight) << 0;
    QTest::newRow("line breaks in the shown part")
        << QStringLiteral("Zeile eins\nZeile zwei\r\n") + QString(5000, u'x') << int(Qt::ElideRight)
        << 400;
    // The beginning fits whole: the rest decides.
    QTest::newRow("glyphs without width")
        << QString(3000, QChar(0x200B)) + QStringLiteral("Ende der Zeile") << int(Qt::ElideRight)
        << 300;
    QTest::newRow("short") << QStringLiteral("Firmware-Update ...") << int(Qt::ElideRight) << 300;
    QTest::newRow("a long path, cut in the middle")
        << QStringLiteral("/media/stick/") + QString(3000, u'a') + QStringLiteral("/bench_fw.bin")
        << int(Qt::ElideMiddle) << 300;
}

void TestElidedLabel::showsWhatTheWholeTextWould() {
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(int, width);
    ElidedLabel label;
    label.setElideMode(Qt::TextElideMode(mode));
    label.setText(text);
    label.resize(width, 30);
    QString line = text;
    // A carriage return is dropped and not turned into a space, so a "\r\n" leaves one space:
    // "Zeile zwei\r\nxxx" becomes "Zeile zwei xxx".
    line.replace(u'\n', u' ').remove(u'\r');
    const QString expected =
        label.fontMetrics().elidedText(line, Qt::TextElideMode(mode), label.contentsRect().width());
    QCOMPARE(label.shownText(), expected);
    QCOMPARE(label.text(), text);

    const QFontMetrics metrics = label.fontMetrics();
    // The hint grows with the text up to 40 average characters. The row with 100000 dots reaches
    // that cap, a short text keeps its own width.
    const int most = 40 * metrics.averageCharWidth();
    QCOMPARE(label.sizeHint().width(), std::min(metrics.horizontalAdvance(text), most));
}

QTEST_MAIN(TestElidedLabel)
#include "test_elidedlabel.moc"
