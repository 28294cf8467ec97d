// Where the program looks for its files: beside a portable binary, or in the
// FHS places of an installed tree under any prefix.

#include "app/applylayout.h"
#include "support/programlayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the missing parent folders first, since opening a file does not create them. The file
// stays empty. A failed QVERIFY normally leaves only this helper, and the calling test goes on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestProgramLayout : public QObject {
    Q_OBJECT
private slots:
    void portableFolderHoldsEverything();
    void installedTreeUnderAnyPrefix();
    void settingsPlace();
    void programFolderOptionIsPortable_data();
    void programFolderOptionIsPortable();
};

// Reads ORVANTA_PROGRAM_DIR, which programFolderOptionIsPortable() removes from the environment.
// Qt Test runs the slots in declaration order, so this test has to stay ahead of that one.
void TestProgramLayout::portableFolderHoldsEverything() {
    // The build's bin/ is the portable program folder.
    const ProgramLayout layout = programLayout(qEnvironmentVariable("ORVANTA_PROGRAM_DIR"));
    QVERIFY(!layout.installed);
    QVERIFY(QFile::exists(layout.dataFolder + "autorun.inf"));
    QVERIFY(QFile::exists(layout.helperFolder + "fat32format"));
    QVERIFY(layout.policyFile.isEmpty());

    // A portable folder wins over share/ files next to it.
    QTemporaryDir tree;
    touch(tree.filePath("bin/autorun.inf"));
    touch(tree.filePath("share/orvanta-usb-tool/autorun.inf"));
    QVERIFY(!programLayout(tree.filePath("bin")).installed);
}

void TestProgramLayout::installedTreeUnderAnyPrefix() {
    QTemporaryDir tree;
    const QString prefix = tree.filePath("opt/some where");
    // This one file is all that exists under the prefix. The helper folder and the policy file
    // expected below are worked out from the prefix without being on disk, and the blank in "some
    // where" has to come through unchanged.
    touch(prefix + "/share/orvanta-usb-tool/autorun.inf");
    const ProgramLayout layout = programLayout(prefix + "/bin");
    QVERIFY(layout.installed);
    QCOMPARE(layout.dataFolder, prefix + "/share/orvanta-usb-tool/");
    QCOMPARE(layout.helperFolder, prefix + "/libexec/orvanta-usb-tool/");
    QCOMPARE(layout.policyFile, prefix + "/share/polkit-1/actions/org.orvanta.usbtool.policy");

    // Nothing delivered anywhere: the binary's own folder, as before.
    QTemporaryDir empty;
    const ProgramLayout bare = programLayout(empty.path());
    QVERIFY(!bare.installed);
    // Folder paths end in a slash, so callers append a file name directly.
    QCOMPARE(bare.dataFolder, empty.path() + '/');
}

void TestProgramLayout::settingsPlace() {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString user = config.path() + "/orvanta-usb-tool/Settings.ini";
    QCOMPARE(userSettingsFilePath(), user);

    QTemporaryDir folder;
    // With true, an existing folder is enough: no Settings.ini has to be in it yet. "gone/" below
    // is never created, so there even true leads to the user's file.
    QCOMPARE(settingsFilePath(folder.path() + '/', true), folder.path() + "/Settings.ini");
    QCOMPARE(settingsFilePath(folder.path() + '/', false), user);
    QCOMPARE(settingsFilePath(folder.filePath("gone/"), true), user);
}

void TestProgramLayout::programFolderOptionIsPortable_data() {
    QTest::addColumn<bool>("givenFolder");
    QTest::newRow("the installed files") << false;
    QTest::newRow("--program-folder") << true;
}

void TestProgramLayout::programFolderOptionIsPortable() {
    QFETCH(bool, givenFolder);
    qunsetenv("ORVANTA_PROGRAM_DIR");
    QTemporaryDir tree;
    touch(tree.filePath("usr/share/orvanta-usb-tool/autorun.inf"));
    QDir().mkpath(tree.filePath("usr/bin"));
    // The layout describes the installed tree in both rows. The "--program-folder" row therefore
    // shows that the option wins over an installation that was found.
    const ProgramLayout layout = programLayout(tree.filePath("usr/bin"));
    QStringList arguments{QStringLiteral("orvanta-usb-tool")};
    if (givenFolder) {
        arguments << QStringLiteral("--program-folder") << tree.filePath("portable");
    }
    // Parsing comes first, with the layout's data folder passed in, and applyProgramLayout() then
    // completes the result. "portable" is never created; its path is taken as given and gets a
    // closing slash.
    ConfigParse parsed = parseConfig(arguments, layout.dataFolder);
    QCOMPARE(parsed.status, ConfigParse::Status::Run);
    applyProgramLayout(parsed.config, layout);
    const AppConfig& config = parsed.config;
    if (givenFolder) {
        QCOMPARE(config.programFolder, tree.filePath("portable") + '/');
        QVERIFY(config.portable);
        QVERIFY(config.helperFolder.isEmpty());
        QVERIFY(config.policyFile.isEmpty());
    } else {
        QCOMPARE(config.programFolder, tree.filePath("usr/share/orvanta-usb-tool/"));
        QVERIFY(!config.portable);
        QCOMPARE(config.helperFolder, tree.filePath("usr/libexec/orvanta-usb-tool/"));
        QCOMPARE(config.policyFile,
                 tree.filePath("usr/share/polkit-1/actions/org.orvanta.usbtool.policy"));
    }
}

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(TestProgramLayout)
#include "test_programlayout.moc"
