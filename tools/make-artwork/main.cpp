// Writes the artwork into the source tree: the icon resources and fixed
// pictures of the main window (src/app/icons) and the files delivered beside
// the program (share/). The receiver pictures follow the demo catalogue, so
// every picture it names exists.

#include "painting.h"
#include "support/ansi.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QStringList>

#include <cstdio>

namespace {

// Writes one image in the named format and prints its path, or the reason of the failure. The
// result lets main go on and still remember that something failed.
bool save(const QImage& image, const QString& path, const char* format) {
    QImageWriter writer(path, format);
    if (!writer.write(image)) {
        std::fprintf(stderr, "make-artwork: %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    std::printf("%s\n", qPrintable(QDir::current().relativeFilePath(path)));
    return true;
}

// Model name and picture file name of every catalogue line that names one.
QList<QPair<QString, QString>> cataloguePictures(const QString& catalogueFile) {
    QList<QPair<QString, QString>> pictures;
    QFile file(catalogueFile);
    // An unreadable catalogue gives the same empty list as one without pictures; main counts both
    // as a failure.
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make-artwork: cannot read %s\n", qPrintable(catalogueFile));
        return pictures;
    }
    // The lines must end in CR LF. With bare LF the whole file would be one line and give one
    // picture at most.
    const QStringList lines = ansi::decode(file.readAll()).split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(';'));
        // The empty text after the last line end has a single field and drops out here as well.
        if (fields.size() < 2 || fields.at(1).isEmpty()) {
            continue;
        }
        const QString& picture = fields.at(1);
        // The name is appended to the share folder as it is, so a separator or a leading dot could
        // lead elsewhere. Such a line is reported and left out, without making the run fail.
        if (picture.contains(QLatin1Char('/')) || picture.contains(QLatin1Char('\\')) ||
            picture.startsWith(QLatin1Char('.'))) {
            std::fprintf(stderr, "make-artwork: skipping picture name %s\n", qPrintable(picture));
            continue;
        }
        pictures.append({fields.at(0), picture});
    }
    return pictures;
}

} // namespace

int main(int argc, char** argv) {
    // Must happen before QGuiApplication is constructed, which picks the platform then. Offscreen
    // needs no display; a platform set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    // The program name counts as the first argument, so one folder makes two. Anything that starts
    // with a dash gets the usage text.
    if (args.size() > 2 || (args.size() == 2 && args.at(1).startsWith(QLatin1Char('-')))) {
        std::fprintf(stderr, "usage: make-artwork [SOURCE_DIR]\n");
        return 2;
    }
    // Without an argument the source folder fixed at build time is used.
    const QDir source(args.size() == 2 ? args.at(1) : QStringLiteral(ORVANTA_SOURCE_DIR));
    const QString icons = source.filePath(QStringLiteral("src/app/icons"));
    const QString share = source.filePath(QStringLiteral("share"));
    const QString hicolor = source.filePath(QStringLiteral("packaging/icons/hicolor"));
    // mkpath also succeeds for folders that exist, so the tool can run again over its own output.
    if (!QDir().mkpath(icons) || !QDir().mkpath(share) || !QDir().mkpath(hicolor)) {
        std::fprintf(stderr, "make-artwork: cannot create the output folders\n");
        return 1;
    }

    bool ok = true;
    // With &= the call on the right runs even after a failure, so one bad file does not stop the
    // others; "ok && save(...)" would skip them.
    ok &= save(artwork::windowIcon(64, false), icons + QStringLiteral("/103.png"), "png");
    ok &= save(artwork::windowIcon(64, true), icons + QStringLiteral("/104.png"), "png");
    // The desktop's application icon; the scalable one beside them is drawn by hand.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // arg replaces both places of %1: 48 gives "/48x48/apps".
        const QString folder = hicolor + QStringLiteral("/%1x%1/apps").arg(size);
        ok &=
            QDir().mkpath(folder) && save(artwork::windowIcon(size, true),
                                          folder + QStringLiteral("/orvanta-usb-tool.png"), "png");
    }
    ok &= save(artwork::wordmark(), icons + QStringLiteral("/image2.png"), "png");
    ok &= save(artwork::dishEmblem(), icons + QStringLiteral("/image3.png"), "png");
    ok &= save(artwork::usbBadge(), icons + QStringLiteral("/image4.png"), "png");
    ok &= save(artwork::hardDisk(), icons + QStringLiteral("/image5.png"), "png");
    // The same pictures for a scale factor of 2, found by Qt's "@2x" names.
    artwork::setScale(2);
    // Same calls as before, now with twice the pixels: the wordmark of 220 x 56 is written as 440
    // x 112.
    ok &= save(artwork::wordmark(), icons + QStringLiteral("/image2@2x.png"), "png");
    ok &= save(artwork::dishEmblem(), icons + QStringLiteral("/image3@2x.png"), "png");
    ok &= save(artwork::usbBadge(), icons + QStringLiteral("/image4@2x.png"), "png");
    ok &= save(artwork::hardDisk(), icons + QStringLiteral("/image5@2x.png"), "png");
    ok &= save(artwork::windowIcon(64, false), icons + QStringLiteral("/103@2x.png"), "png");
    ok &= save(artwork::windowIcon(64, true), icons + QStringLiteral("/104@2x.png"), "png");
    // The scale holds until it is set again. Without this line the icon made by stickIcon(32)
    // below would have 64 pixels.
    artwork::setScale(1);

    ok &= save(artwork::statusStick(true), share + QStringLiteral("/file.bmp"), "bmp");
    ok &= save(artwork::statusStick(false), share + QStringLiteral("/nofile.bmp"), "bmp");
    ok &= save(artwork::stickIcon(32), share + QStringLiteral("/orvantastick.ico"), "ico");

    const auto pictures =
        cataloguePictures(source.filePath(QStringLiteral("demo/orvanta/download/usb-list.csv")));
    if (pictures.isEmpty()) {
        ok = false;
    }
    // If two models name the same picture file, the later catalogue line overwrites the earlier
    // one.
    for (const auto& [model, picture] : pictures) {
        ok &= save(artwork::receiver(model), share + QLatin1Char('/') + picture, "bmp");
    }
    return ok ? 0 : 1;
}
