#include "app/terminalmode.h"

#include "app/germanui.h"
#include "app/terminal.h"
#include "support/outputpipe.h"
#include "support/shell.h"

#include <QCoreApplication>

int runInTerminal(int& argc, char** argv, const AppConfig& config, TerminalModeRun run) {
    reportBrokenPipesAsErrors();
    QCoreApplication app(argc, argv);
    installGermanInterface(app);
    installTerminalMsgBox(config.yes);
    setShellOpensPages(config.openPages);
    const int code = run(config);
    // Replies and jobs that were told to go are gone before the application.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return withOutputChecked(code);
}
