// The operating system's errors as the user reads them: German for the ones
// the tool meets, the system's own text for the rest.

#include "support/systemerror.h"

#include <QTest>

#include <cerrno>
#include <cstring>

class TestSystemError : public QObject {
    Q_OBJECT
private slots:
    void errnoTexts_data();
    void errnoTexts();
};

void TestSystemError::errnoTexts_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text"); // empty: the system's own
    QTest::newRow("no space") << ENOSPC << "Auf dem Datenträger ist kein Platz mehr frei.";
    QTest::newRow("read-only") << EROFS << "Der Datenträger ist schreibgeschützt.";
    QTest::newRow("permission") << EACCES << "Zugriff verweigert: Es fehlt die Berechtigung.";
    QTest::newRow("removed") << ENODEV << "Die Datei oder das Laufwerk ist nicht (mehr) vorhanden.";
    QTest::newRow("name too long") << ENAMETOOLONG << "Der Dateiname ist zu lang.";
    QTest::newRow("I/O error")
        << EIO << "Ein-/Ausgabefehler: Der Datenträger hat den Zugriff nicht ausgeführt.";
    QTest::newRow("unknown keeps the system text") << EXDEV << QString();
}

void TestSystemError::errnoTexts() {
    QFETCH(int, error);
    QFETCH(QString, text);
    if (text.isEmpty()) {
        text = QString::fromLocal8Bit(std::strerror(error));
    }
    QCOMPARE(syserr::errnoText(error), text);
    QCOMPARE(syserr::nativeText(static_cast<unsigned long>(error)), text);
}

QTEST_APPLESS_MAIN(TestSystemError)
#include "test_systemerror.moc"
