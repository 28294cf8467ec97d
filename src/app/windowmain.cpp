#include "app/windowmain.h"

#include "app/frmMain.h"
#include "app/germanui.h"
#include "app/windowmsgbox.h"
#include "support/msgbox.h"
#include "support/shell.h"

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
    window->show();
    return QApplication::exec();
}
