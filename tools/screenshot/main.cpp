/*
 * Shows the main window, waits for its update check to finish and saves a picture of it; given a
 * second file name, it then clicks a button and pictures the dialog. The steps are chained
 * callbacks in the event loop, and the last one ends the program. Exit code 2 means no window was
 * started, 1 a failed picture or no dialog, 0 success.
 */
#include "app/config.h"
#include "app/frmMain.h"
#include "app/germanui.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace {

// Waits until the window has settled, then photographs it.
void grabLater(QWidget& window, const QString& output, std::function<void(bool)> done) {
    // With the window as context, the timer is dropped if the window dies first, so the reference
    // stays valid.
    QTimer::singleShot(500, &window, [&window, output, done = std::move(done)] {
        done(window.grab().save(output));
    });
}

} // namespace

// orvanta-screenshot MAIN.png [WIZARD.png] [options of orvanta-usb-tool]
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    installGermanInterface(app);
    QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        QTextStream(stderr) << "usage: orvanta-screenshot MAIN.png [WIZARD.png] [options]\n";
        return 2;
    }
    const QString mainOutput = arguments.takeAt(1);
    // Taken only if it ends in .png; otherwise "MAIN.png --x" leaves --x for parseConfig.
    const QString wizardOutput =
        arguments.size() > 1 && arguments.at(1).endsWith(QStringLiteral(".png"))
            ? arguments.takeAt(1)
            : QString();
    const ConfigParse parsed = parseConfig(arguments, QApplication::applicationDirPath());
    if (parsed.status != ConfigParse::Status::Run) {
        QTextStream(stderr) << parsed.message << '\n';
        return 2;
    }
    frmMain window(parsed.config);
    window.show();
    QObject::connect(&window, &frmMain::checkUpdatesFinished, &window, [&] {
        grabLater(window, mainOutput, [&](bool saved) {
            if (!saved || wizardOutput.isEmpty()) {
                QApplication::exit(saved ? 0 : 1);
                return;
            }
            window.ui().cmdtest->click();
            // Looked up right after the click, so the dialog must already exist as a child named
            // Form1.
            auto* wizard = window.findChild<QDialog*>(QStringLiteral("Form1"));
            if (wizard == nullptr) {
                QApplication::exit(1);
                return;
            }
            grabLater(*wizard, wizardOutput,
                      [](bool wizardSaved) { QApplication::exit(wizardSaved ? 0 : 1); });
        });
    });
    return QApplication::exec();
}
