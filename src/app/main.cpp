#include "app/applylayout.h"
#include "app/cli_drives.h"
#include "app/config.h"
#include "app/programparts.h"
#include "app/terminal.h"
#include "app/terminalmode.h"
#include "support/consoleoutput.h"
#include "support/ospath.h"
#include "support/outputpipe.h"
#include "support/programfolder.h"

#include <QTextStream>

#include <optional>

int main(int argc, char* argv[]) {
    const ospath::Arguments given = ospath::programArguments(argc, argv);
    // Read lossily, the name could be another, existing folder.
    if (!given.refused.isEmpty()) {
        QTextStream(stderr) << "Das Argument \"" << given.refused
                            << "\" ist im Zeichensatz des Systems nicht lesbar; "
                               "der Name würde eine andere Datei bezeichnen.\n";
        return 2;
    }
    const QStringList& arguments = given.list;
    const ProgramLayout layout = programLayout(runningProgramFolder(argv[0]));
    ConfigParse parsed = parseConfig(arguments, layout.dataFolder);
    // Everything but the window writes German text for a console.
    std::optional<ConsoleOutput> console;
    if (parsed.status != ConfigParse::Status::Run ||
        parsed.config.mode != AppConfig::Mode::Window) {
        console.emplace();
    }
    if (parsed.status != ConfigParse::Status::Run) {
        reportBrokenPipesAsErrors();
        const bool ok = parsed.status == ConfigParse::Status::ExitOk;
        if (ok) {
            QTextStream(stdout) << parsed.message;
        } else {
            QTextStream(stderr) << "orvanta-usb-tool: " << parsed.message
                                << "\n(--help zeigt die Optionen.)\n";
        }
        return withOutputChecked(ok ? 0 : 2);
    }
    applyProgramLayout(parsed.config, layout);
    QStringList warnings;
    applyServerSettings(parsed.config,
                        settingsFilePath(parsed.config.programFolder, parsed.config.portable),
                        &warnings);
    for (const QString& warning : warnings) {
        QTextStream(stderr) << "orvanta-usb-tool: " << warning << '\n';
    }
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
