#include "app/windowmain.h"

#include "app/frmMain.h"
#include "app/germanui.h"
#include "app/windowmsgbox.h"
#include "support/endingsignals.h"
#include "support/msgbox.h"
#include "support/shell.h"
#include "update/download/detachedworker.h"

#include <QApplication>
#include <QDesktopServices>

#include <memory>

void installDesktopShell() {
    setShellOpener([](const QUrl& target) { return QDesktopServices::openUrl(target); });
}

int runMainWindow(int& argc, char** argv, const AppConfig& config) {
    QApplication app(argc, argv);
    // Docks and Wayland compositors match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvanta.usbtool"));
    installGermanInterface(app);
    setMsgBoxHandler(showWindowMessage);
    installDesktopShell();
    auto window = std::make_unique<frmMain>(config);
    // Logging out, Ctrl-C or a hang-up close the window as the user would: the
    // options are saved, a run stops and removes its part file.
    EndingSignals endings;
    int endedBy = 0;
    QObject::connect(&endings, &EndingSignals::received, window.get(), [&](int exitStatus) {
        endedBy = exitStatus;
        window->endFromOutside();
        QApplication::closeAllWindows();
        QApplication::exit(exitStatus);
    });
    window->show();
    const int code = QApplication::exec();
    if (endedBy != 0) {
        net::waitForDetachedWorkers(5000);
        return endedBy;
    }
    return code;
}
