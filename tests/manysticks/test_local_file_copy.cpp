// A checked file on the PC put onto a stick through the download's writer.

#include "update/download/partfile.h"
#include "update/localfilecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Multiplying by the odd number 31 runs through all 256 byte values before repeating. Seed 1
// begins 1, 32, 63; another seed shifts the sequence, so contents differ.
QByteArray pattern(qsizetype size, int seed) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char((i * 31 + seed) & 0xFF);
    }
    return bytes;
}

// Opening for writing empties an existing file, so a second call replaces the content. A failed
// check here returns only from this helper, not from the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A missing file and an empty one both give an empty array, so copies() also counts the files in
// the folder.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLocalFileCopy : public QObject {
    Q_OBJECT
private slots:
    void copies_data();
    void copies();
    void stickGoneWhileWritingStopsTheCopy();
};

void TestLocalFileCopy::copies_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("result");
    QTest::newRow("new file") << "new" << int(LocalFileCopy::Result::Written);
    QTest::newRow("other file there") << "other" << int(LocalFileCopy::Result::Written);
    QTest::newRow("same file there") << "same" << int(LocalFileCopy::Result::Unchanged);
    QTest::newRow("source grew since it was checked")
        << "grew" << int(LocalFileCopy::Result::SourceFailed);
    QTest::newRow("source shrank since it was checked")
        << "shrank" << int(LocalFileCopy::Result::SourceFailed);
    QTest::newRow("stick gone before writing")
        << "guard" << int(LocalFileCopy::Result::WriteFailed);
}

// Sets up source and target for the row, runs one copy and checks that the target is either
// completely new or exactly as before.
void TestLocalFileCopy::copies() {
    QFETCH(QString, situation);
    QFETCH(int, result);
    QTemporaryDir pc;
    QTemporaryDir stick;
    QVERIFY(pc.isValid() && stick.isValid());
    // Several pieces, so that the writer's queue fills and drains.
    const QByteArray checked = pattern(9 * 1024 * 1024 + 17, 1);
    const QString source = pc.filePath("fw.bin");
    const QString target = stick.filePath("fw.bin");
    writeFile(source, checked);
    // The copy is still told the size of the checked bytes, so a source 4 bytes longer or 1 byte
    // shorter no longer fits it.
    if (situation == u"grew") {
        writeFile(source, checked + "mehr");
    } else if (situation == u"shrank") {
        writeFile(source, checked.left(checked.size() - 1));
    }
    const QByteArray old = situation == u"same" ? checked : QByteArray("alte Firmware");
    if (situation != u"new") {
        writeFile(target, old);
    }
    const QFileInfo before(target);

    LocalFileCopy copy(source, checked.size(), target);
    // The guard answers with a reason to stop; an empty text lets the copy go on. It is set before
    // the start so that it counts from the first write.
    if (situation == u"guard") {
        copy.setWriteGuard([] { return QStringLiteral("Der USB-Stick ist weg."); });
    }
    QSignalSpy finished(&copy, &LocalFileCopy::finished);
    QVERIFY(copy.start());
    QVERIFY(finished.wait(30000));

    QCOMPARE(int(copy.result()), result);
    const bool written = result == int(LocalFileCopy::Result::Written);
    QCOMPARE(readAll(target), written ? checked : (situation == u"new" ? QByteArray() : old));
    if (!written) {
        // An unchanged target is not written either, but that is no failure, so no error text is
        // demanded.
        QVERIFY(!copy.errorText().isEmpty() || situation == u"same");
    }
    if (situation == u"same") {
        // Left alone, not rewritten with the same bytes.
        QCOMPARE(QFileInfo(target).fileTime(QFileDevice::FileModificationTime),
                 before.fileTime(QFileDevice::FileModificationTime));
    }
    // No part file stays behind.
    QCOMPARE(QDir(stick.path()).entryList(QDir::Files | QDir::Hidden).size(),
             situation == u"new" && !written ? 0 : 1);
}

// A slow stick swapped while it is written: the guard, asked again while the copy
// runs, stops it long before the source is through.
void TestLocalFileCopy::stickGoneWhileWritingStopsTheCopy() {
    QTemporaryDir pc;
    QTemporaryDir stick;
    QVERIFY(pc.isValid() && stick.isValid());
    const QByteArray checked = pattern(20 * 1024 * 1024, 2);
    const QString source = pc.filePath("fw.bin");
    const QString target = stick.filePath("fw.bin");
    writeFile(source, checked);
    writeFile(target, "alte Firmware");
    // Holds up each write for a second, so the 20 MiB cannot be through before the guard is asked
    // again. The hook is set on the class, not on this copy, so it is taken out after the run.
    net::PartFile::setWriteHookForTesting([](qint64, qint64) { QThread::msleep(1000); });
    LocalFileCopy copy(source, checked.size(), target);
    int asks = 0;
    copy.setWriteGuard([&]() -> QString {
        // The first question is answered with an empty text and lets the copy begin; from the
        // second on the stick counts as gone.
        return ++asks == 1 ? QString() : QStringLiteral("Der USB-Stick ist nicht mehr eingehängt.");
    });
    // Keeps the last progress reported. Staying below 20 MiB shows that the copy stopped early and
    // did not merely fail at the end.
    qint64 fed = 0;
    connect(&copy, &LocalFileCopy::progress, this, [&](qint64 done, qint64) { fed = done; });
    QSignalSpy finished(&copy, &LocalFileCopy::finished);
    QVERIFY(copy.start());
    QVERIFY(finished.wait(60000));
    net::PartFile::setWriteHookForTesting({});
    QCOMPARE(copy.result(), LocalFileCopy::Result::WriteFailed);
    // The guard's own words must come through as the error text.
    QCOMPARE(copy.errorText(), QStringLiteral("Der USB-Stick ist nicht mehr eingehängt."));
    QVERIFY2(fed < checked.size(), qPrintable(QString::number(fed)));
    QCOMPARE(readAll(target), QByteArray("alte Firmware"));
    // The part file goes once the write the worker is in returns.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(stick.path()).entryList(QDir::Files | QDir::Hidden),
                              QStringList{"fw.bin"}, 10000);
}

QTEST_GUILESS_MAIN(TestLocalFileCopy)
#include "test_local_file_copy.moc"
