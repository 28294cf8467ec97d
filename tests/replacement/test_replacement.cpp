// Which names the clean-up of killed runs may remove, and that it removes
// only those no live run holds.

#include "support/replacement.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Checks the clean-up from two sides: a table of names goes through osfile::isBesideName, and then
// osfile::removeLeftovers runs on a real folder in which one matching file is locked. The table
// mixes fixed names with ones osfile makes on the spot, so the functions that make names and the
// one that recognises them are held to the same pattern.
class TestReplacement : public QObject {
    Q_OBJECT
private slots:
    void besideNames_data();
    void besideNames();
    void leftoversRemovedUnlessHeld();
};

void TestReplacement::besideNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours");
    QTest::newRow("part file") << ".fw4.bin.part-Ab12Cd" << true;
    QTest::newRow("short part file") << ".part-Zz0099" << true;
    QTest::newRow("temp file") << ".USB.ini.1k2m3n.tmp" << true;
    QTest::newRow("temp file, one character") << ".Settings.ini.0.tmp" << true;
    // This row and the next two take whatever osfile returns at the time, so a change to how names
    // are made fails here unless isBesideName follows it.
    QTest::newRow("freshly made names") << osfile::partName("de4.sdx") << true;
    QTest::newRow("freshly made short name") << osfile::shortPartName() << true;
    QTest::newRow("freshly made temp name") << osfile::tempName("USB.ini") << true;
    QTest::newRow("not hidden") << "fw4.bin.part-Ab12Cd" << false;
    // Five characters after "part-" here and seven in the next row; the accepted rows have exactly
    // six.
    QTest::newRow("suffix too short") << ".fw4.bin.part-Ab12C" << false;
    QTest::newRow("suffix too long") << ".fw4.bin.part-Ab12Cde" << false;
    QTest::newRow("suffix not alphanumeric") << ".fw4.bin.part-Ab_2Cd" << false;
    QTest::newRow("user's part") << ".notes.part" << false;
    QTest::newRow("temp, capital in the random part") << ".USB.ini.1K2m3n.tmp" << false;
    QTest::newRow("temp, random part too long") << ".USB.ini.12345678.tmp" << false;
    QTest::newRow("temp without a name") << "..1k2.tmp" << false;
    QTest::newRow("user's temp") << ".vimrc.tmp" << false;
    QTest::newRow("plain file") << "fw4.bin" << false;
}

// A wrong yes here removes a user's file from the stick.
void TestReplacement::besideNames() {
    QFETCH(QString, name);
    QFETCH(bool, ours);
    QCOMPARE(osfile::isBesideName(name), ours);
}

void TestReplacement::leftoversRemovedUnlessHeld() {
    QTemporaryDir folder;
    // By name the first three are all leftovers, and only the lock taken below spares the third.
    // The last two must stay because their names do not match.
    for (const char* name : {".fw4.bin.part-Ab12Cd", ".USB.ini.1k2m3n.tmp", ".de4.sdx.part-Held01",
                             ".notes.part", "fw4.bin"}) {
        writeAll(folder.filePath(name), name);
    }
    // An flock lock belongs to this one opening of the file, so another open of it conflicts even
    // within the same process. That lets the test play the live run itself. A read-only descriptor
    // is enough for LOCK_EX.
    const int held =
        ::open(QFile::encodeName(folder.filePath(".de4.sdx.part-Held01")).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    const auto opened = osfile::Folder::open(folder.path());
    QVERIFY(opened);
    // Must run while held is still open, since closing the descriptor gives up the lock.
    osfile::removeLeftovers(*opened);
    ::close(held);

    // QDir::Hidden is needed because the names in question start with a dot; without it the list
    // would show fw4.bin alone.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{".de4.sdx.part-Held01", ".notes.part", "fw4.bin"}));
}

QTEST_GUILESS_MAIN(TestReplacement)
#include "test_replacement.moc"
