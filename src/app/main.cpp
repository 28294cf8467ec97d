#include "app/applylayout.h"
#include "app/cli_drives.h"
#include "app/config.h"
#include "app/programparts.h"
#include "app/terminalmode.h"
#include "support/programfolder.h"

#include <QTextStream>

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

    switch (config.mode) {
    case AppConfig::Mode::ListDrives:
        return runInTerminal(argc, argv, config, runListDrivesMode);
    case AppConfig::Mode::Catalogue:
    case AppConfig::Mode::Update:
        return startProgramPart(ProgramPart::Online, argc, argv, config, layout);
    case AppConfig::Mode::Window:
        break;
    }
    return startProgramPart(ProgramPart::Window, argc, argv, config, layout);
}
