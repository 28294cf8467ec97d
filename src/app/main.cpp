#include "app/cli_catalogue.h"
#include "app/cli_drives.h"
#include "app/cli_update.h"
#include "app/config.h"
#include "app/frmMain.h"
#include "app/germanui.h"
#include "app/programfolder.h"
#include "app/terminal.h"
#include "app/windowmsgbox.h"
#include "support/msgbox.h"
#include "support/shell.h"

#include <QApplication>
#include <QTextStream>

#include <memory>

namespace {

int runTerminalMode(const AppConfig& config) {
    installTerminalMsgBox(config.yes);
    setShellOpensPages(config.openPages);
    switch (config.mode) {
    case AppConfig::Mode::Catalogue:
        return runCatalogueMode(config);
    case AppConfig::Mode::ListDrives:
        return runListDrivesMode(config);
    case AppConfig::Mode::Update:
        return runUpdateMode(config);
    case AppConfig::Mode::Window:
        break;
    }
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const ProgramLayout layout = programLayout(runningProgramFolder(argv[0]));
    ConfigParse parsed = parseConfig(arguments, layout.dataFolder);
    if (parsed.status != ConfigParse::Status::Run) {
        const bool ok = parsed.status == ConfigParse::Status::ExitOk;
        QTextStream(ok ? stdout : stderr) << parsed.message << (ok ? "" : "\n");
        return ok ? 0 : 2;
    }
    applyProgramLayout(parsed.config, layout);
    const AppConfig& config = parsed.config;

    if (config.mode != AppConfig::Mode::Window) {
        QCoreApplication app(argc, argv);
        installGermanInterface(app);
        const int code = runTerminalMode(config);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return code;
    }

    QApplication app(argc, argv);
    installGermanInterface(app);
    setMsgBoxHandler(showWindowMessage);
    auto window = std::make_unique<frmMain>(config);
    window->show();
    return QApplication::exec();
}
