// The run's own folder on the PC: private, and removed without following links.

#include "update/privatecachefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPrivateCacheFolder : public QObject {
    Q_OBJECT
private slots:
    void privateAndRemoved();
    void removalLeavesLinkedFilesAlone();
    void unusableBaseNamed();
};

void TestPrivateCacheFolder::privateAndRemoved() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QString made;
    {
        PrivateCacheFolder folder;
        QVERIFY2(folder.create(base.filePath("cache")), qPrintable(folder.errorText()));
        made = folder.path();
        QVERIFY(made.startsWith(base.filePath("cache/orvanta-usb-tool-")));
        QVERIFY(made.endsWith(u'/'));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QCOMPARE(QFile::permissions(made) & (others | owner), owner);
        QFile file(made + "fw.bin");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    QVERIFY(!QDir(made).exists());
    QVERIFY(QDir(base.filePath("cache")).isEmpty());
}

void TestPrivateCacheFolder::removalLeavesLinkedFilesAlone() {
    QTemporaryDir base;
    QTemporaryDir outside;
    QVERIFY(base.isValid() && outside.isValid());
    QFile kept(outside.filePath("keep.txt"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("keep");
    kept.close();
    {
        PrivateCacheFolder folder;
        QVERIFY(folder.create(base.path()));
        QVERIFY(QFile::link(outside.path(), folder.path() + "folder-link"));
        QVERIFY(QFile::link(kept.fileName(), folder.path() + "file-link"));
    }
    QVERIFY(QDir(base.path()).isEmpty());
    QVERIFY(QFile::exists(kept.fileName()));
}

void TestPrivateCacheFolder::unusableBaseNamed() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QFile plain(base.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    PrivateCacheFolder folder;
    QVERIFY(!folder.create(plain.fileName()));
    QVERIFY2(folder.errorText().contains(plain.fileName()), qPrintable(folder.errorText()));
    QVERIFY(folder.path().isEmpty());
}

QTEST_GUILESS_MAIN(TestPrivateCacheFolder)
#include "test_private_cache_folder.moc"
