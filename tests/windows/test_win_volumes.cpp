/*
 * Checks the platform's volume service, the stick inventory built on it and the path checks
 * against drives that exist under Wine. initTestCase creates the service that the tests share, or
 * skips them all when the drives are not defined. Most of the tests only read;
 * pathCheckFollowsAttributes creates a folder on K: and removes it again at its end.
 */
#include "stick/cDrive.h"
#include "stick/recordingpanel.h"
#include "support/pathcheck.h"
#include "support/volumes.h"

#include <QFile>
#include <QTest>

#include <algorithm>

#include <windows.h>

// scripts/test-windows.sh defines the drives through Wine's mount manager:
//   A: B: K: removable folders with a file   N: removable without a medium
//   L: fixed folder   M: CD-ROM folder   J: a FAT32 image on a loop device
//   labelled ORVSTICK (root only; ORVANTA_WINE_FAT_DRIVE names it then)
class TestWinVolumes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (qEnvironmentVariable("ORVANTA_WINE_DRIVES") != QLatin1String("defined")) {
            QSKIP("needs the drives that scripts/test-windows.sh defines");
        }
        m_volumes = volumes::makePlatformVolumes();
    }

    void rootsAreUpperCaseLettersInOrder() {
        const std::vector<std::string> roots = m_volumes->driveRoots();
        for (const std::string& root : roots) {
            QCOMPARE(root.size(), std::size_t{3});
            // The range starts at B because A: must not be listed, which is checked again by name
            // below.
            QVERIFY2(root[0] >= 'B' && root[0] <= 'Z', root.c_str());
            QCOMPARE(root.substr(1), std::string(":\\"));
        }
        // All roots have the same form, so string order is letter order.
        QVERIFY(std::is_sorted(roots.begin(), roots.end()));
        for (const char* expected : {"B:\\", "K:\\", "L:\\", "M:\\", "N:\\"}) {
            QVERIFY2(std::find(roots.begin(), roots.end(), expected) != roots.end(), expected);
        }
        QVERIFY(std::find(roots.begin(), roots.end(), "A:\\") == roots.end());
    }

    void typesAndSpace_data() {
        // Column names and types must match the QFETCH lines of typesAndSpace.
        QTest::addColumn<QString>("root");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("measured");
        // The types are the numbers of GetDriveType: 2 removable, 3 fixed, 5 CD-ROM and 1 for a
        // root that does not exist.
        QTest::newRow("removable stick") << "K:\\" << 2 << true;
        QTest::newRow("lower case, no separator") << "k:" << 2 << true;
        // An empty reader keeps its type but has no size, so the two columns are independent.
        QTest::newRow("reader without a medium") << "N:\\" << 2 << false;
        QTest::newRow("fixed") << "L:\\" << 3 << true;
        QTest::newRow("CD-ROM") << "M:\\" << 5 << true;
        QTest::newRow("no such drive") << "Q:\\" << 1 << false;
    }
    void typesAndSpace() {
        QFETCH(QString, root);
        QFETCH(int, type);
        QFETCH(bool, measured);
        QCOMPARE(int(m_volumes->driveType(root.toStdString())), type);
        // Only zero or not is compared, as the real size depends on the disk behind the Wine
        // folder.
        QCOMPARE(m_volumes->diskSpace(root.toStdString()).total > 0, measured);
    }

    void inventoryKeepsRemovableDrivesWithAMedium() {
        RecordingPanel panel(QStringLiteral("C:/"), 0);
        cDrive drive(*m_volumes, panel);
        drive.mp_GetDriveTyps();
        // B: and K: hold a medium; A: is never a stick, N: has no medium.
        QCOMPARE(drive.p_GetDT_Count(), 2);
        // The index is passed as text and counts from "0", in letter order.
        QCOMPARE(drive.p_GetDriveLetters(QStringLiteral("0")), QStringLiteral("B:\\"));
        QCOMPARE(drive.p_GetDriveLetters(QStringLiteral("1")), QStringLiteral("K:\\"));
    }

    void rootsTakeTheBackslash_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("letter") << "E:"
                                << "E:\\";
        QTest::newRow("root") << "E:\\"
                              << "E:\\";
        // An empty entry still takes the separator, so a lone backslash is stored.
        QTest::newRow("empty") << ""
                               << "\\";
    }
    void rootsTakeTheBackslash() {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        RecordingPanel panel(QStringLiteral("C:/"), 0);
        cDrive drive(*m_volumes, panel);
        // With a second argument the call stores the root under that index; with the index alone
        // it reads it back. No inventory has to run before.
        drive.p_GetDriveLetters(QStringLiteral("0"), given);
        QCOMPARE(drive.p_GetDriveLetters(QStringLiteral("0")), stored);
    }

    void pathCheckFollowsAttributes() {
        const std::string folder = "K:\\checks";
        CreateDirectoryW(L"K:\\checks", nullptr);
        const auto make = [](const wchar_t* path, DWORD attributes) {
            HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            CloseHandle(file);
            SetFileAttributesW(path, attributes);
        };
        make(L"K:\\checks\\plain.txt", FILE_ATTRIBUTE_ARCHIVE);
        // Both files carry the archive bit, so the read-only bit is the only difference between
        // the accepted and the refused one.
        make(L"K:\\checks\\readonly.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
        QVERIFY(isOrdinaryEntry(folder));
        QVERIFY(isOrdinaryEntry(folder + "\\plain.txt"));
        QVERIFY(!isOrdinaryEntry(folder + "\\readonly.txt"));
        QVERIFY(!isOrdinaryEntry(folder + "\\missing.txt"));
        // The drive exists but holds no medium, so the path cannot be looked up at all.
        QVERIFY(!isOrdinaryEntry("N:\\anything.txt"));
        QVERIFY(!isEmptyFolder(folder));
        // DeleteFileW refuses a read-only file, so the attribute has to go first; otherwise the
        // folder would not become empty.
        SetFileAttributesW(L"K:\\checks\\readonly.txt", FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(L"K:\\checks\\readonly.txt");
        DeleteFileW(L"K:\\checks\\plain.txt");
        QVERIFY(isEmptyFolder(folder));
        RemoveDirectoryW(L"K:\\checks");
    }

    void fixedDrivesAreLetters() {
        const std::vector<std::string> fixed = m_volumes->fixedDrives();
        // Fixed drives are named without the backslash: "L:" has two characters, where driveRoots
        // gives "L:\" with three.
        QVERIFY(std::find(fixed.begin(), fixed.end(), "L:") != fixed.end());
        for (const std::string& drive : fixed) {
            QCOMPARE(drive.size(), std::size_t{2});
        }
        QVERIFY(m_volumes->fixedDriveDetails("L:").sizeBytes > 0);
    }

    void labelAndFileSystemOfAFatVolume() {
        const QString fat = qEnvironmentVariable("ORVANTA_WINE_FAT_DRIVE");
        // Only this test depends on the loop device, so the others still run without root.
        if (fat.isEmpty()) {
            QSKIP("no loop device: the FAT image needs root on the Linux side");
        }
        const volumes::VolumeInformation info = m_volumes->volumeInformation(fat.toStdString());
        QCOMPARE(QString::fromStdString(info.label), QStringLiteral("ORVSTICK"));
        QCOMPARE(QString::fromStdString(info.fileSystem), QStringLiteral("FAT32"));
        QVERIFY(m_volumes->mountedVolume(fat.toStdString()).has_value());
    }

    void missingDriveHasNoInformation() {
        // N: is a drive without a medium and Q: is no drive: the first must give an empty label,
        // the second an empty optional.
        const volumes::VolumeInformation info = m_volumes->volumeInformation("N:\\");
        QVERIFY(info.label.empty());
        QVERIFY(!m_volumes->mountedVolume("Q:\\").has_value());
    }

private:
    // Stays null when initTestCase skips; no test runs then.
    std::unique_ptr<volumes::VolumeService> m_volumes;
};

QTEST_GUILESS_MAIN(TestWinVolumes)
#include "test_win_volumes.moc"
