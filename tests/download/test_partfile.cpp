// A part file is written while its earlier pieces are read back from the medium: it
// must take the target's name with exactly the bytes written, whatever their size and
// however they were split. Runs on every system the program is built for.

#include "update/download/contentdigest.h"
#include "update/download/partfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kPiece = net::ContentDigest::kPieceSize;

// No two pieces alike, so that bytes written to the wrong piece are seen.
QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(23);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = char(generator.generate() & 0xFF);
    }
    return bytes;
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestPartFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void takesTheBytesAsWritten_data();
    void takesTheBytesAsWritten();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPartFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPartFile::takesTheBytesAsWritten_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("chunk"); // bytes per write
    QTest::newRow("a piece less a byte, at once") << kPiece - 1 << kPiece;
    QTest::newRow("three pieces and a bit, in uneven writes")
        << 3 * kPiece + 333 << qint64(1000 * 1000);
    QTest::newRow("five whole pieces, a piece a write") << 5 * kPiece << kPiece;
    QTest::newRow("four pieces and a bit, at once") << 4 * kPiece + 1 << 5 * kPiece;
}

void TestPartFile::takesTheBytesAsWritten() {
    QFETCH(qint64, size);
    QFETCH(qint64, chunk);
    const QByteArray body = randomBytes(size);
    const QString target = m_dir->filePath(QStringLiteral("firmware.bin"));
    net::PartFile part{osfile::Place(target)};
    QVERIFY2(part.create(), qPrintable(part.errorText()));
    for (qint64 at = 0; at < size; at += chunk) {
        QVERIFY2(part.write(QByteArrayView(body).sliced(at, std::min(chunk, size - at))),
                 qPrintable(part.errorText()));
    }
    QVERIFY2(part.commit(), qPrintable(part.errorText()));
    QCOMPARE(part.written(), size);
    QCOMPARE(readWhole(target), body);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"firmware.bin"});
}

QTEST_GUILESS_MAIN(TestPartFile)
#include "test_partfile.moc"
