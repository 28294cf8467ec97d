#include "downloadfixtures.h"
#include "update/download/wholefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kOldTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

} // namespace

class TestWholeFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void writeFile_data();
    void writeFile();
    void writeFileFails_data();
    void writeFileFails();
    void fileExists_data();
    void fileExists();
    void readFile_data();
    void readFile();
    void readFileCreatesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestWholeFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestWholeFile::writeFile_data() {
    QTest::addColumn<bool>("hasExisting");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("untouched");
    const QByteArray bytes = allByteValues(1000);
    QByteArray sameLength = bytes;
    sameLength[500] = 'x';
    QTest::newRow("new file") << false << QByteArray() << bytes << false;
    QTest::newRow("identical contents") << true << bytes << bytes << true;
    QTest::newRow("same length, other contents") << true << sameLength << bytes << false;
    QTest::newRow("shorter contents") << true << bytes + bytes << bytes << false;
    QTest::newRow("empty truncates") << true << bytes << QByteArray() << false;
    QTest::newRow("empty over empty") << true << QByteArray() << QByteArray() << true;
}

void TestWholeFile::writeFile() {
    QFETCH(bool, hasExisting);
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, untouched);
    const QString file = path("Settings.ini");
    if (hasExisting) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write(existing), existing.size());
        QVERIFY(old.flush());
        QVERIFY(old.setFileTime(kOldTime, QFileDevice::FileModificationTime));
    }

    QVERIFY(WriteFile(file, bytes));
    QFile check(file);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), bytes);
    QCOMPARE(QFileInfo(file).lastModified().toUTC() == kOldTime, untouched);
}

void TestWholeFile::writeFileFails_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("folder missing") << QStringLiteral("missing/USB.ini");
    QTest::newRow("path is a folder") << QStringLiteral("folder");
}

void TestWholeFile::writeFileFails() {
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    QVERIFY(!WriteFile(path(name), "text"));
}

void TestWholeFile::fileExists_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("file") << QStringLiteral("file.bmp") << true;
    QTest::newRow("empty file") << QStringLiteral("empty") << true;
    QTest::newRow("folder") << QStringLiteral("folder") << false;
    QTest::newRow("missing") << QStringLiteral("nofile.bmp") << false;
    QTest::newRow("inside a missing folder") << QStringLiteral("missing/file.bmp") << false;
}

void TestWholeFile::fileExists() {
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFile file(path("file.bmp"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BM");
    file.close();
    QFile empty(path("empty"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));

    QCOMPARE(FileExists(path(name)), exists);
}

void TestWholeFile::readFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("every byte value") << allByteValues(70000);
    QTest::newRow("empty") << QByteArray();
}

void TestWholeFile::readFile() {
    QFETCH(QByteArray, bytes);
    QFile file(path("USB.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QCOMPARE(ReadFile(path("USB.ini")), bytes);
}

void TestWholeFile::readFileCreatesNothing() {
    QCOMPARE(ReadFile(path("USB.ini")), QByteArray());
    QVERIFY(ReadFile(path("folder-that-is-not-there/USB.ini")).isEmpty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_APPLESS_MAIN(TestWholeFile)
#include "test_download_wholefile.moc"
