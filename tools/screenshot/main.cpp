#include "app/config.h"
#include "app/frmMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>

// orvanta-screenshot OUTPUT.png [options of orvanta-usb-tool]
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        QTextStream(stderr) << "usage: orvanta-screenshot OUTPUT.png [options]\n";
        return 2;
    }
    const QString output = arguments.takeAt(1);
    const ConfigParse parsed = parseConfig(arguments, QApplication::applicationDirPath());
    if (parsed.status != ConfigParse::Status::Run) {
        QTextStream(stderr) << parsed.message << '\n';
        return 2;
    }
    frmMain window(parsed.config);
    window.show();
    QObject::connect(&window, &frmMain::checkUpdatesFinished, &window, [&] {
        // Let the window settle before it is photographed.
        QTimer::singleShot(500, &window, [&] {
            const bool saved = window.grab().save(output);
            QApplication::exit(saved ? 0 : 1);
        });
    });
    return QApplication::exec();
}
