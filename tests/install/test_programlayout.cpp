// Where the program looks for its files: beside a portable binary, or in the
// FHS places of an installed tree under any prefix.

#include "support/programlayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
};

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
    QCOMPARE(bare.dataFolder, empty.path() + '/');
}

void TestProgramLayout::settingsPlace() {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString user = config.path() + "/orvanta-usb-tool/Settings.ini";
    QCOMPARE(userSettingsFilePath(), user);

    QTemporaryDir folder;
    QCOMPARE(settingsFilePath(folder.path() + '/', true), folder.path() + "/Settings.ini");
    QCOMPARE(settingsFilePath(folder.path() + '/', false), user);
    QCOMPARE(settingsFilePath(folder.filePath("gone/"), true), user);
}

QTEST_GUILESS_MAIN(TestProgramLayout)
#include "test_programlayout.moc"
