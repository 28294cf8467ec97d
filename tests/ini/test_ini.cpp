/*
 * Checks the INI functions by writing exact bytes to temporary files, calling the functions and
 * comparing either the cached entries or the whole file afterwards. IniReadSection appends to a
 * key list and a value list that outlive the call and are read back by position, while IniInit
 * empties both; init() therefore calls it before each test. IniGetSections ends its list with an
 * empty name, so loops over sections stop one short. The write tests compare bytes, because
 * untouched lines must survive as they were. The last tests cover the size limit and names that
 * are links, FIFOs or folders.
 */
#include "support/basINI.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Positions are handed over as decimal text, "0" up to one less than the count. The result shows
// everything cached since the last IniInit, not just the last section read.
QStringList cachedKeys() {
    QStringList keys;
    for (int i = 0; i < IniGetCount(); ++i) {
        keys << IniGetKey(QString::number(i));
    }
    return keys;
}

// Built like cachedKeys, so entry i here belongs to key i there.
QStringList cachedValues() {
    QStringList values;
    for (int i = 0; i < IniGetCount(); ++i) {
        values << IniGetValue(QString::number(i));
    }
    return values;
}

// A section of `count` lines of 99 characters each (100 with their NUL).
QByteArray longSection(int count) {
    QByteArray bytes = "[Big]\r\n";
    for (int i = 0; i < count; ++i) {
        // The padded number makes each line the same length: "k0000=" has 6 characters and 93
        // follow, 99 in all. From 10000 lines on the number would need a fifth digit and break
        // that.
        bytes += QByteArray("k") + QByteArray::number(i).rightJustified(4, '0') + '=' +
                 QByteArray(93, 'v') + "\r\n";
    }
    return bytes;
}

// Stands for "no file at all" in the data tables, where an empty QByteArray already means a file
// of zero bytes.
const QByteArray kMissing = "<missing>";

// The whole literal, NULs included, and not a byte past it.
template <std::size_t N> QByteArray literal(const char (&text)[N]) {
    // N counts the NUL the compiler adds, hence the minus one. Building the array from the bare
    // pointer would stop at the first NUL inside the text and lose the rest of the row.
    return QByteArray(text, qsizetype(N - 1));
}

} // namespace

class TestIni : public QObject {
    Q_OBJECT
private slots:
    void init();

    void readSection_data();
    void readSection();
    void sectionNames_data();
    void sectionNames();
    void sectionBufferKeepsWholeLines_data();
    void sectionBufferKeepsWholeLines();

    void positionsArePlainDecimalTexts_data();
    void positionsArePlainDecimalTexts();
    void secondSectionWithoutInitContinuesPositions();
    void initDropsCachedEntries();
    void missingFileLeavesCachesAlone();

    void write_data();
    void write();
    void emptyValueIsStoredAsBlankAndReadsEmpty();
    void refusedOrFailedWriteKeepsFile_data();
    void refusedOrFailedWriteKeepsFile();
    void settingsRoundTrip();

    void junkNeverCrashesAndWriteReadsBack();

    void sizeLimits_data();
    void sizeLimits();
    void oversizedFileIsNotRewritten();
    void writeReplacesWhatIsNoFile_data();
    void writeReplacesWhatIsNoFile();
    void readTakesOnlyRegularFiles_data();
    void readTakesOnlyRegularFiles();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // One folder serves all tests of this object, so files stay behind from row to row. Tests that
    // depend on a file being absent remove it first.
    QTemporaryDir m_dir;
};

// Qt Test calls this before each test function and again before each data row, so no row sees
// entries cached by another.
void TestIni::init() {
    QVERIFY(m_dir.isValid());
    IniInit();
}

// Each row gives the file's bytes, the section asked for, and the keys and values expected in file
// order. In the literals a hex escape swallows all hex digits behind it, so the letter after one
// must not be a to f.
void TestIni::readSection_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("CR LF") << QByteArray("[USB]\r\nName=Stick\r\n[Open]\r\nDir=\\Firmware\r\n")
                           << "Open" << QStringList{"Dir"} << QStringList{"\\Firmware"};
    QTest::newRow("LF only") << QByteArray("[A]\nx=1\ny=2\n") << "A" << QStringList{"x", "y"}
                             << QStringList{"1", "2"};
    QTest::newRow("no line end at the end")
        << QByteArray("[A]\r\nx=1") << "A" << QStringList{"x"} << QStringList{"1"};
    QTest::newRow("section name without regard to case")
        << QByteArray("[USB Tool]\r\nchkAuto=1\r\n") << "usb tool" << QStringList{"chkAuto"}
        << QStringList{"1"};
    QTest::newRow("blanks inside the brackets")
        << QByteArray("[ USB Tool ]\r\nk=v\r\n") << "USB Tool" << QStringList{"k"}
        << QStringList{"v"};
    QTest::newRow("blanks around key and value trimmed")
        << QByteArray("[A]\r\n  key  =  some value  \r\n") << "A" << QStringList{"key"}
        << QStringList{"some value"};
    QTest::newRow("tabs around the equals sign") << QByteArray("[A]\r\nkey\t=\tvalue\r\n") << "A"
                                                 << QStringList{"key"} << QStringList{"value"};
    // The line is split at each equals sign and only the second piece counts as the value: "a=b=c"
    // gives "b", and "c" is dropped.
    QTest::newRow("two equals signs give the middle piece")
        << QByteArray("[A]\r\na=b=c\r\n") << "A" << QStringList{"a"} << QStringList{"b"};
    QTest::newRow("blank value reads empty")
        << QByteArray("[A]\r\nk= \r\n") << "A" << QStringList{"k"} << QStringList{""};
    // A semicolon starts a comment even behind blanks, as the indented line shows.
    QTest::newRow("comments and blank lines skipped")
        << QByteArray("[A]\r\n; a=0\r\n\r\nb=1\r\n   ;indented=2\r\nc=3\r\n") << "A"
        << QStringList{"b", "c"} << QStringList{"1", "3"};
    // A key without a value still adds an empty value. Otherwise "v" would move to position 0 and
    // be paired with "lonely".
    QTest::newRow("line without equals keeps pairing")
        << QByteArray("[A]\r\nlonely\r\nk=v\r\n") << "A" << QStringList{"lonely", "k"}
        << QStringList{"", "v"};
    QTest::newRow("section ends at the next header") << QByteArray("[A]\r\nx=1\r\n[B]\r\ny=2\r\n")
                                                     << "A" << QStringList{"x"} << QStringList{"1"};
    QTest::newRow("lines before any header belong to none")
        << QByteArray("x=0\r\n[A]\r\ny=1\r\n") << "A" << QStringList{"y"} << QStringList{"1"};
    // "[a]" is the same section as "[A]", and only the first of them is read, so x is 1 and the
    // later 2 is not added.
    QTest::newRow("first of two equal sections")
        << QByteArray("[A]\r\nx=1\r\n[B]\r\n[a]\r\nx=2\r\n") << "A" << QStringList{"x"}
        << QStringList{"1"};
    QTest::newRow("missing section")
        << QByteArray("[A]\r\nx=1\r\n") << "B" << QStringList{} << QStringList{};
    QTest::newRow("empty section")
        << QByteArray("[A]\r\n[B]\r\ny=2\r\n") << "A" << QStringList{} << QStringList{};
    // The file holds one byte per umlaut, while the name asked for and the values compared are
    // Unicode text, so this covers the conversion in both directions.
    QTest::newRow("Windows-1252 umlaut")
        << QByteArray("[L\xe4nder]\r\nName=\xd6sterreich\r\n") << "Länder" << QStringList{"Name"}
        << QStringList{"Österreich"};
    // The text after the NUL is dropped up to the line end, and the next line is read as usual.
    // Without literal() the file itself would end at the NUL.
    QTest::newRow("NUL ends the text of its line")
        << literal("[A]\r\na=1\0junk=9\r\nb=2\r\n") << "A" << QStringList{"a", "b"}
        << QStringList{"1", "2"};
    QTest::newRow("header without closing bracket")
        << QByteArray("[A\r\nx=1\r\n") << "A" << QStringList{"x"} << QStringList{"1"};
}

void TestIni::readSection() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    writeAll(path("read.ini"), content);
    IniReadSection(path("read.ini"), section);
    QCOMPARE(cachedKeys(), keys);
    QCOMPARE(cachedValues(), values);
    // The count is compared on its own too, since both lists above were collected by counting up
    // to it.
    QCOMPARE(IniGetCount(), keys.size());
}

// Names are expected in file order, followed by the empty one that closes the list. That one is
// there even when no section was found.
void TestIni::sectionNames_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("two sections") << QByteArray("[USB]\r\na=1\r\n[Open]\r\nDir=x\r\n")
                                  << QStringList{"USB", "Open", ""};
    QTest::newRow("missing file") << kMissing << QStringList{""};
    QTest::newRow("empty file") << QByteArray() << QStringList{""};
    QTest::newRow("no header") << QByteArray("a=1\r\n") << QStringList{""};
    QTest::newRow("commented header")
        << QByteArray(";[Old]\r\n[New]\r\n") << QStringList{"New", ""};
    // The spelling of the first header is the one reported: "A", not the later "a".
    QTest::newRow("equal names listed once")
        << QByteArray("[A]\r\n[B]\r\n[a]\r\n") << QStringList{"A", "B", ""};
    QTest::newRow("empty name left out") << QByteArray("[]\r\n[A]\r\n") << QStringList{"A", ""};
    QTest::newRow("umlaut") << QByteArray("[\xd6sterreich]\r\n") << QStringList{"Österreich", ""};

    QByteArray many;
    QStringList manyNames;
    // "Section000" to "Section039" are 40 names of 10 characters, 400 in all, well past the 254
    // the row is named after.
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("Section%1").arg(i, 3, 10, QChar(u'0'));
        many += "[" + name.toLatin1() + "]\r\nk=v\r\n";
        manyNames << name;
    }
    manyNames << QString();
    QTest::newRow("more than 254 characters of names") << many << manyNames;
}

void TestIni::sectionNames() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);
    const QString file = path("names.ini");
    // The file of the row before is still there. Without this the "missing file" row would read
    // it.
    QFile::remove(file);
    if (content != kMissing) {
        writeAll(file, content);
    }
    QCOMPARE(IniGetSections(file), names);
}

void TestIni::sectionBufferKeepsWholeLines_data() {
    QTest::addColumn<int>("lastLineLength");
    QTest::addColumn<int>("count");
    // 327 lines of 100 characters with their NULs take 32700 of the 32767;
    // one more NUL ends the list, so 66 characters are left for a last line.
    QTest::newRow("last line fits exactly") << 65 << 328;
    // Here the line and its NUL need 67 characters with 66 left, so it is left out as a whole
    // instead of being cut.
    QTest::newRow("last line one too long") << 66 << 327;
}

void TestIni::sectionBufferKeepsWholeLines() {
    QFETCH(int, lastLineLength);
    QFETCH(int, count);
    // "z=" makes up two characters of the wanted length; the line end is not part of it.
    const QByteArray last = "z=" + QByteArray(lastLineLength - 2, 'w') + "\r\n";
    // The closing "after=1" would need only 8 characters and would fit where the line of 66 did
    // not. The expected 327 entries thus show that reading stops there and doesn't skip ahead to
    // shorter lines.
    writeAll(path("big.ini"), longSection(327) + last + "after=1\r\n");
    IniReadSection(path("big.ini"), QStringLiteral("Big"));
    QCOMPARE(IniGetCount(), count);
    // Position 326 is the last of the 327 equal lines and must be there in both rows.
    QCOMPARE(IniGetKey(QStringLiteral("326")), QStringLiteral("k0326"));
    // Positions start at 0, so the count itself is the first one past the end and gives an empty
    // key.
    QCOMPARE(IniGetKey(QString::number(count)), QString());
}

// A position is matched as text, not as a number: "00", " 0" and "+1" would all convert to a valid
// position, yet they find nothing. Anything that finds nothing gives an empty key and value.
void TestIni::positionsArePlainDecimalTexts_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("0") << "0"
                       << "a"
                       << "1";
    QTest::newRow("2") << "2"
                       << "c"
                       << "3";
    QTest::newRow("past the end") << "3"
                                  << ""
                                  << "";
    QTest::newRow("leading zero") << "00"
                                  << ""
                                  << "";
    QTest::newRow("leading blank") << " 0"
                                   << ""
                                   << "";
    QTest::newRow("sign") << "+1"
                          << ""
                          << "";
    QTest::newRow("negative") << "-1"
                              << ""
                              << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

// The count is checked first, so an empty answer comes from the position asked for and not from a
// section that failed to load.
void TestIni::positionsArePlainDecimalTexts() {
    QFETCH(QString, index);
    QFETCH(QString, key);
    QFETCH(QString, value);
    writeAll(path("three.ini"), "[S]\r\na=1\r\nb=2\r\nc=3\r\n");
    IniReadSection(path("three.ini"), QStringLiteral("S"));
    QCOMPARE(IniGetCount(), 3);
    QCOMPARE(IniGetKey(index), key);
    QCOMPARE(IniGetValue(index), value);
}

// Without IniInit in between, the second section goes on where the first ended: Name is 0, Size is
// 1 and Dir is 2.
void TestIni::secondSectionWithoutInitContinuesPositions() {
    writeAll(path("two.ini"), "[USB]\r\nName=Stick\r\nSize=8\r\n[Open]\r\nDir=\\fw\r\n");
    const QStringList sections = IniGetSections(path("two.ini"));
    // Leaves out the last name, the empty one that closes the list.
    for (qsizetype s = 0; s + 1 < sections.size(); ++s) {
        IniReadSection(path("two.ini"), sections[s]);
    }
    QCOMPARE(cachedKeys(), (QStringList{"Name", "Size", "Dir"}));
    QCOMPARE(cachedValues(), (QStringList{"Stick", "8", "\\fw"}));
}

void TestIni::initDropsCachedEntries() {
    writeAll(path("one.ini"), "[S]\r\na=1\r\n");
    IniReadSection(path("one.ini"), QStringLiteral("S"));
    // Reading the same section twice adds its key twice; the caches don't look for duplicates.
    IniReadSection(path("one.ini"), QStringLiteral("S"));
    QCOMPARE(IniGetCount(), 2);
    IniInit();
    QCOMPARE(IniGetCount(), 0);
    QCOMPARE(IniGetKey(QStringLiteral("0")), QString());
    // After IniInit positions begin at 0 again, so the list holds "a" once and not three times.
    IniReadSection(path("one.ini"), QStringLiteral("S"));
    QCOMPARE(cachedKeys(), QStringList{"a"});
}

void TestIni::missingFileLeavesCachesAlone() {
    writeAll(path("one.ini"), "[S]\r\na=1\r\n");
    IniReadSection(path("one.ini"), QStringLiteral("S"));
    // Neither a missing file nor a folder given as the file adds entries or clears those already
    // cached.
    IniReadSection(path("nowhere.ini"), QStringLiteral("S"));
    IniReadSection(m_dir.path(), QStringLiteral("S"));
    QCOMPARE(cachedKeys(), QStringList{"a"});
    QCOMPARE(cachedValues(), QStringList{"1"});
}

// Each row gives the file before the write, the entry to write and the exact bytes expected after
// it.
void TestIni::write_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << kMissing << "USB Tool"
                              << "chkAuto"
                              << "1" << QByteArray("[USB Tool]\r\nchkAuto=1\r\n");
    QTest::newRow("empty file") << QByteArray() << "A"
                                << "k"
                                << "v" << QByteArray("[A]\r\nk=v\r\n");
    QTest::newRow("replace in place keeps order, comments and other lines")
        << QByteArray("; top\r\n[USB Tool]\r\nchkAuto=0\r\n; note\r\ncmbSize=0\r\nx = y\r\n")
        << "USB Tool"
        << "cmbSize"
        << "1"
        << QByteArray("; top\r\n[USB Tool]\r\nchkAuto=0\r\n; note\r\ncmbSize=1\r\nx = y\r\n");
    // The key keeps the spelling of the file, but the line is written anew without the blanks
    // around the equals sign: "CHKAUTO = 0" becomes "CHKAUTO=1".
    QTest::newRow("names match without case and keep the file's spelling")
        << QByteArray("[usb tool]\r\nCHKAUTO = 0\r\n") << "USB Tool"
        << "chkAuto"
        << "1" << QByteArray("[usb tool]\r\nCHKAUTO=1\r\n");
    // The key goes behind "x=1" and not behind the blank line, so the gap before "[B]" stays where
    // it was.
    QTest::newRow("new key behind the section's last line, before blank lines")
        << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n") << "A"
        << "z"
        << "3" << QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
    QTest::newRow("new key in an empty last section") << QByteArray("[A]\r\n") << "A"
                                                      << "k"
                                                      << "1" << QByteArray("[A]\r\nk=1\r\n");
    // The open last line gets its line end first; otherwise the result would be "x=1y=2" on one
    // line.
    QTest::newRow("new key behind a last line without line end")
        << QByteArray("[A]\r\nx=1") << "A"
        << "y"
        << "2" << QByteArray("[A]\r\nx=1\r\ny=2\r\n");
    QTest::newRow("new section at the end") << QByteArray("[A]\r\nx=1\r\n") << "B"
                                            << "y"
                                            << "2" << QByteArray("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
    QTest::newRow("new section behind a last line without line end")
        << QByteArray("[A]\r\nx=1") << "B"
        << "y"
        << "2" << QByteArray("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
    QTest::newRow("same key in another section untouched")
        << QByteArray("[A]\r\nk=1\r\n[B]\r\nk=2\r\n") << "B"
        << "k"
        << "3" << QByteArray("[A]\r\nk=1\r\n[B]\r\nk=3\r\n");
    // The line above the first header belongs to no section, so the key is added under "[A]" and
    // the old line stays.
    QTest::newRow("key before any header is no match")
        << QByteArray("k=1\r\n[A]\r\n") << "A"
        << "k"
        << "2" << QByteArray("k=1\r\n[A]\r\nk=2\r\n");
    QTest::newRow("commented key is no match") << QByteArray("[A]\r\n;k=1\r\n") << "A"
                                               << "k"
                                               << "2" << QByteArray("[A]\r\n;k=1\r\nk=2\r\n");
    QTest::newRow("line without equals gets its value") << QByteArray("[A]\r\nflag\r\n") << "A"
                                                        << "flag"
                                                        << "1" << QByteArray("[A]\r\nflag=1\r\n");
    // The replaced line keeps the bare LF it had; CR LF is not forced onto a file that does
    // without it.
    QTest::newRow("LF lines keep their line ends") << QByteArray("[A]\nx=1\ny=2\n") << "A"
                                                   << "x"
                                                   << "5" << QByteArray("[A]\nx=5\ny=2\n");
    // The umlaut has to go out as the single byte the reader expects. As UTF-8 it would take two.
    QTest::newRow("umlaut written as one byte")
        << QByteArray("[A]\r\n") << "A"
        << "Land"
        << "Österreich" << QByteArray("[A]\r\nLand=\xd6sterreich\r\n");
    // The section is asked for as "a", and the key is compared after decoding, so "Ört" finds the
    // line that starts with the byte d6.
    QTest::newRow("umlaut key matched") << QByteArray("[A]\r\n\xd6rt=1\r\n") << "a"
                                        << "Ört"
                                        << "2" << QByteArray("[A]\r\n\xd6rt=2\r\n");
    // Some of these bytes have no character in Windows-1252, so turning the whole file into text
    // and back could change them. The NUL and what follows it must survive as well, although
    // reading stops there.
    QTest::newRow("odd bytes elsewhere survive")
        << literal("\x81\x8d\xff\x01junk\0\x90\r\n[A]\r\nk=1\r\n") << "A"
        << "k"
        << "2" << literal("\x81\x8d\xff\x01junk\0\x90\r\n[A]\r\nk=2\r\n");
}

void TestIni::write() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString file = path("write.ini");
    // Each row starts from its own content, and the first one from no file at all.
    QFile::remove(file);
    if (before != kMissing) {
        writeAll(file, before);
    }
    QVERIFY(IniWriteValue(file, section, key, value));
    QCOMPARE(readAll(file), after);
}

// An empty value is stored as one blank, "Dir= ", and the trimming on reading turns it back into
// an empty text. The key is still found, with its value empty.
void TestIni::emptyValueIsStoredAsBlankAndReadsEmpty() {
    const QString file = path("USB.ini");
    QFile::remove(file);
    QVERIFY(IniWriteValue(file, QStringLiteral("Open"), QStringLiteral("Dir"), QString()));
    QCOMPARE(readAll(file), QByteArray("[Open]\r\nDir= \r\n"));
    IniReadSection(file, QStringLiteral("Open"));
    QCOMPARE(cachedKeys(), QStringList{"Dir"});
    QCOMPARE(cachedValues(), QStringList{""});
}

void TestIni::refusedOrFailedWriteKeepsFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Written as it is, this value would end its own line and open a second section with an entry
    // of its choosing.
    QTest::newRow("line break in value") << "keep.ini"
                                         << "Open"
                                         << "Dir"
                                         << "x\r\n[USB Tool]\r\nchkAuto=1";
    QTest::newRow("line feed in key") << "keep.ini"
                                      << "Open"
                                      << "a\nb"
                                      << "1";
    QTest::newRow("line feed in section") << "keep.ini"
                                          << "Op\nen"
                                          << "Dir"
                                          << "1";
    // The NUL is appended as a QChar because a string literal with one inside would be taken only
    // up to it.
    QTest::newRow("NUL in value") << "keep.ini"
                                  << "Open"
                                  << "Dir" << QString("a") + QChar(0);
    // The write fails here instead of creating the folders on the way.
    QTest::newRow("folder missing") << "no/such/folder.ini"
                                    << "Open"
                                    << "Dir"
                                    << "x";
    QTest::newRow("target is a folder") << "folder"
                                        << "Open"
                                        << "Dir"
                                        << "x";
}

void TestIni::refusedOrFailedWriteKeepsFile() {
    QFETCH(QString, target);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray original = "[Open]\r\nDir=old\r\n";
    // The file is set up anew in each row. In the last two rows the target is another name, so
    // there keep.ini only shows that nothing else was touched.
    writeAll(path("keep.ini"), original);
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    QVERIFY(!IniWriteValue(path(target), section, key, value));
    QCOMPARE(readAll(path("keep.ini")), original);
    // A folder that bears the target's name must not be replaced by a file.
    QVERIFY(QFileInfo(path("folder")).isDir());
}

void TestIni::settingsRoundTrip() {
    const QString file = path("Settings.ini");
    QFile::remove(file);
    QVERIFY(IniWriteValue(file, QStringLiteral("USB Tool"), QStringLiteral("chkAuto"), "1"));
    QVERIFY(IniWriteValue(file, QStringLiteral("USB Tool"), QStringLiteral("cmbSize"), "1"));
    // The second write to chkAuto changes its line in place, so it stays ahead of cmbSize and
    // doesn't appear twice.
    QVERIFY(IniWriteValue(file, QStringLiteral("USB Tool"), QStringLiteral("chkAuto"), "0"));
    QCOMPARE(readAll(file), QByteArray("[USB Tool]\r\nchkAuto=0\r\ncmbSize=1\r\n"));
    IniReadSection(file, QStringLiteral("USB Tool"));
    QCOMPARE(cachedKeys(), (QStringList{"chkAuto", "cmbSize"}));
    QCOMPARE(cachedValues(), (QStringList{"0", "1"}));
}

void TestIni::junkNeverCrashesAndWriteReadsBack() {
    // Pieces that make up the structure, mixed with arbitrary bytes.
    const QList<QByteArray> pieces = {"[",  "]",   "=", ";", "\r",   "\n",   QByteArray(1, '\0'),
                                      " ",  "\t",  "a", "A", "\xd6", "\x81", "[a]",
                                      "k=", "\r\n"};
    // The fixed seed gives the same 300 files on each run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    const QString file = path("junk.ini");
    for (int round = 0; round < 300; ++round) {
        QByteArray junk;
        // Counts pieces and not bytes, from 0 to 199, so an empty file can come up too.
        const int length = random.bounded(200);
        for (int i = 0; i < length; ++i) {
            // About half the pieces come from the list above. Bytes drawn at random alone would
            // seldom form a header or a key.
            if (random.bounded(2) == 0) {
                junk += pieces[random.bounded(int(pieces.size()))];
            } else {
                junk += char(random.bounded(256));
            }
        }
        writeAll(file, junk);
        IniInit();
        const QStringList sections = IniGetSections(file);
        QVERIFY(!sections.isEmpty());
        // The closing empty name is there whatever the file holds, which is what the loop below
        // relies on.
        QCOMPARE(sections.last(), QString());
        for (qsizetype s = 0; s + 1 < sections.size(); ++s) {
            IniReadSection(file, sections[s]);
        }
        // Keys and values must stay paired even for broken lines.
        QCOMPARE(cachedKeys().size(), cachedValues().size());

        // "[a]" is among the pieces, so this write meets files that already have the section,
        // perhaps several times, as well as files without it.
        QVERIFY(IniWriteValue(file, QStringLiteral("a"), QStringLiteral("fuzzkey"), "v"));
        IniInit();
        IniReadSection(file, QStringLiteral("a"));
        // The junk may have put other keys into the section, so the position is looked up and not
        // assumed to be 0.
        const qsizetype at = cachedKeys().indexOf(QStringLiteral("fuzzkey"));
        // Prints the file as hex, since its raw bytes would be unreadable or cut off at a NUL.
        QVERIFY2(at >= 0, junk.toHex().constData());
        QCOMPARE(IniGetValue(QString::number(at)), QStringLiteral("v"));
    }
    // No line end at all, and one huge line.
    writeAll(file, QByteArray(300000, 'x'));
    // Drops the "fuzzkey" entry of the last round, which would otherwise still be in the caches
    // when they are checked at the end.
    IniInit();
    QCOMPARE(IniGetSections(file), QStringList{""});
    // The first line is about three times as long as the 32767 characters of the buffer. The short
    // "next=1" behind it is not read either.
    writeAll(file, "[A]\r\nk=" + QByteArray(100000, 'v') + "\r\nnext=1\r\n");
    IniReadSection(file, QStringLiteral("A"));
    // Reading stops at the first line that does not fit into the buffer.
    QCOMPARE(cachedKeys(), QStringList{});
}

namespace {

// Each section has one key that bears its number: "[S0]" holds k0 and "[S7999]" holds k7999. The
// first and the last key therefore show whether the whole file was read in order.
QByteArray sections(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "[S" + QByteArray::number(i) + "]\r\nk" + QByteArray::number(i) + "=v\r\n";
    }
    return bytes;
}

// Every section of the file read the way the stick's USB.ini is read.
QStringList readWholeFile(const QString& file) {
    // Starts from empty caches, so the returned keys are those of this file alone.
    IniInit();
    const QStringList names = IniGetSections(file);
    for (qsizetype s = 0; s + 1 < names.size(); ++s) {
        IniReadSection(file, names[s]);
    }
    return cachedKeys();
}

} // namespace

void TestIni::sizeLimits_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("keys"); // the entries read from the whole file

    const QByteArray head = "[A]\r\nk=v\r\n";
    const qsizetype mib = 1024 * 1024;
    // The first 10 bytes are the section with its key, and line feeds fill the rest up to 1048576
    // bytes. That size is still read.
    QTest::newRow("1 MiB exactly") << head + QByteArray(mib - head.size(), '\n') << 1;
    // One line feed more and the file counts as empty, although its key stands right at the start.
    QTest::newRow("one byte over 1 MiB reads as empty")
        << head + QByteArray(mib - head.size() + 1, '\n') << 0;
    QTest::newRow("10 MB of blank lines read as empty")
        << head + QByteArray(10 * 1000 * 1000, '\n') << 0;
    QTest::newRow("8000 sections") << sections(8000) << 8000;
    // All 8001 headers name the same section, so it is listed once and read once, and only "first"
    // is cached.
    QTest::newRow("8000 sections of one name: the first counts")
        << QByteArray("[A]\r\nfirst=1\r\n") + QByteArray("[a]\r\nk=v\r\n").repeated(8000) << 1;
}

void TestIni::sizeLimits() {
    QFETCH(QByteArray, content);
    QFETCH(int, keys);
    const QString file = path("size.ini");
    writeAll(file, content);
    const QStringList read = readWholeFile(file);
    QCOMPARE(read.size(), keys);
    if (keys > 0) {
        // The row is recognised by how its content starts. The longer start is tested first
        // because it would also match the plain "[A]".
        QCOMPARE(read.first(), content.startsWith("[A]\r\nfirst") ? QStringLiteral("first")
                               : content.startsWith("[A]")        ? QStringLiteral("k")
                                                                  : QStringLiteral("k0"));
        // The rows that expect a single entry have the same key first and last.
        QCOMPARE(read.last(), keys == 8000 ? QStringLiteral("k7999") : read.first());
    }
}

void TestIni::oversizedFileIsNotRewritten() {
    const QString file = path("USB.ini");
    // The one line of semicolons takes the file past 1 MiB. Such a file reads as empty, so a write
    // that went ahead on that basis would throw away the old content; it has to fail instead.
    const QByteArray content = "[Open]\r\nDir=old\r\n" + QByteArray(2 * 1024 * 1024, ';');
    writeAll(file, content);
    QVERIFY(!IniWriteValue(file, QStringLiteral("Open"), QStringLiteral("Dir"), "new"));
    QCOMPARE(readAll(file), content);
}

// The kinds are compared by these texts in the test, whose final else takes whatever is left, here
// the link to a device.
void TestIni::writeReplacesWhatIsNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file elsewhere") << "link";
    QTest::newRow("link to a missing file elsewhere") << "dangling link";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link to a device") << "link to device";
}

// The stick's USB.ini or the program folder's Settings.ini as a link or FIFO:
// the name gets a regular file, and nothing the link pointed to changes.
void TestIni::writeReplacesWhatIsNoFile() {
    QFETCH(QString, kind);
    // Link targets lie in a folder of their own, so the check for leftovers further down sees only
    // what happened beside USB.ini.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("precious"));
    const QByteArray precious = "[Open]\r\nDir=precious\r\nsecret=1\r\n";
    const QString fifo = elsewhere.filePath(QStringLiteral("fifo"));
    // Created in each row, even where nothing links to it, so the check that it is still a FIFO
    // holds for all rows.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTemporaryDir stick;
    const QString name = stick.filePath(QStringLiteral("USB.ini"));
    if (kind == u"link") {
        writeAll(outside, precious);
        QVERIFY(QFile::link(outside, name));
    } else if (kind == u"dangling link") {
        // The target is never created in this row, which leaves the link dangling.
        QVERIFY(QFile::link(outside, name));
    } else if (kind == u"fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (kind == u"link to fifo") {
        QVERIFY(QFile::link(fifo, name));
    } else {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), name));
    }

    // Has to succeed and to return: opening a FIFO with nobody at the other end could block.
    QVERIFY(IniWriteValue(name, QStringLiteral("Open"), QStringLiteral("Dir"), "x"));

    const QFileInfo written(name);
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    // Holds the new entry alone. The "secret=1" of the linked file must not be carried over into
    // the new one.
    QCOMPARE(readAll(name), QByteArray("[Open]\r\nDir=x\r\n"));
    if (kind == u"link") {
        QCOMPARE(readAll(outside), precious);
    } else {
        // In the other rows nothing created this file. A write through the dangling link would
        // have done so.
        QVERIFY(!QFileInfo::exists(outside));
    }
    struct stat st {};
    // lstat looks at the name itself without opening it, so the check can't block on the FIFO.
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QVERIFY(QFileInfo(QStringLiteral("/dev/null")).exists());
    // Lists hidden entries too, so a temporary file left behind by the write would show up here.
    const QStringList leftovers =
        QDir(stick.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(leftovers, QStringList{"USB.ini"});
}

void TestIni::readTakesOnlyRegularFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file elsewhere") << "link";
    QTest::newRow("FIFO without a writer") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("folder") << "folder";
}

void TestIni::readTakesOnlyRegularFiles() {
    QFETCH(QString, kind);
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("Settings.ini"));
    // The linked file holds a real entry. If the link were followed, the section name and the
    // count below would give it away.
    writeAll(outside, "[USB Tool]\r\nchkAuto=1\r\n");
    const QString fifo = elsewhere.filePath(QStringLiteral("fifo"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTemporaryDir programFolder;
    const QString name = programFolder.filePath(QStringLiteral("Settings.ini"));
    if (kind == u"link") {
        QVERIFY(QFile::link(outside, name));
    } else if (kind == u"fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (kind == u"link to fifo") {
        QVERIFY(QFile::link(fifo, name));
    } else {
        // A folder can bear the name of the settings file as well, and it must read as empty like
        // the others.
        QVERIFY(QDir(programFolder.path()).mkdir(QStringLiteral("Settings.ini")));
    }
    // A FIFO opened for reading without a writer would block here.
    QCOMPARE(IniGetSections(name), QStringList{""});
    IniReadSection(name, QStringLiteral("USB Tool"));
    // init() emptied the caches before this row, so 0 means that nothing was read from the name.
    QCOMPARE(IniGetCount(), 0);
}

QTEST_GUILESS_MAIN(TestIni)
#include "test_ini.moc"
