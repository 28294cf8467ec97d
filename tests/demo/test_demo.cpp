// The bundled demo server tree must be a catalogue the tool can use.

#include "support/ansi.h"
#include "support/testfiles.h"
#include "update/catalogue.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// An unset variable gives an empty string, so the paths built from it start at the file system
// root and the files are not found there.
QString sourceDir() {
    return qEnvironmentVariable("ORVANTA_SOURCE_DIR");
}

QString download(const QString& name) {
    return sourceDir() + QStringLiteral("/demo/orvanta/download/") + name;
}

} // namespace

class TestDemo : public QObject {
    Q_OBJECT
private slots:
    void versionIsCurrent() { QCOMPARE(readAll(download("usb-version.txt")), QByteArray("1.5")); }

    void catalogueNamesExistingFiles() {
        const QByteArray bytes = readAll(download("usb-list.csv"));
        // SkipEmptyParts drops the empty piece behind a closing "\r\n", which would otherwise
        // count as one more model line.
        const QStringList lines = ansi::decode(bytes).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), kModelCount);
        for (const QString& line : lines) {
            // Empty fields count here: 15 fields mean exactly 14 semicolons, even on a line for an
            // unused model.
            QCOMPARE(line.split(';').size(), 15);
        }
        const Catalogue catalogue = parseCatalogue(ansi::decode(bytes));
        for (const CatalogueModel& model : catalogue.models) {
            if (!model.FirmFile.isEmpty()) {
                QVERIFY2(model.offered(), qPrintable(model.FirmFile));
                // Downloads lie on the server under the listed name plus ".txt", while the picture
                // comes from the share folder under its plain name.
                QVERIFY2(QFile::exists(download(model.FirmFile + ".txt")),
                         qPrintable(model.FirmFile));
                QVERIFY2(QFile::exists(sourceDir() + "/share/" + model.FirmPicture),
                         qPrintable(model.FirmPicture));
            }
            for (int k = 0; k < kVariantCount; ++k) {
                const QString& file = model.SettFile[std::size_t(k)];
                if (!file.isEmpty()) {
                    QVERIFY2(QFile::exists(download(file + ".txt")), qPrintable(file));
                }
            }
        }
        QCOMPARE(catalogue.firstModel(), 0);
        // Model 4 has both variants and model 5 just the second, so the demo tree shows both
        // cases.
        QVERIFY(catalogue.models[4].variantOffered(0) && catalogue.models[4].variantOffered(1));
        QVERIFY(!catalogue.models[5].variantOffered(0) && catalogue.models[5].variantOffered(1));
    }

    void payloadsCarryHighBytesAndNul() {
        const QByteArray firmware = readAll(download("aurora_hd_v4.51.bin.txt"));
        QVERIFY(firmware.contains('\0'));
        // The counter is an int because an 8-bit one would wrap at 0xFF and the loop would not
        // end.
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            QVERIFY(firmware.contains(char(byte)));
        }
    }

    void filesBesideTheProgramExist() {
        for (const char* name : {"file.bmp", "nofile.bmp", "autorun.inf", "orvantastick.ico"}) {
            QVERIFY2(QFile::exists(sourceDir() + "/share/" + name), name);
        }
    }
};

QTEST_GUILESS_MAIN(TestDemo)
#include "test_demo.moc"
