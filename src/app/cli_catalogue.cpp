/*
 * Runs the update check without a window and prints its outcome as text. runCheckUpdates drives
 * the check, which fills the report through its view interface; runCatalogueMode then turns the
 * outcome into a status line and an exit code, and print lists the report only after a loaded
 * catalogue.
 */
#include "cli_catalogue.h"

#include "app/cataloguereport.h"
#include "app/terminal.h"
#include "update/checkupdates.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>

#include <array>

namespace {

void print(QTextStream& out, const CatalogueReport& report) {
    out << "News:\n";
    for (const QString& line : report.news) {
        out << "  " << line << '\n';
    }
    out << "Receiver:\n";
    for (int i = 0; i < kModelCount; ++i) {
        const CatalogueModel& model = report.catalogue.models[std::size_t(i)];
        // selFirm is -1 when nothing was chosen, so no line gets a star.
        const bool chosen = i == report.selFirm;
        out << (chosen ? "* " : "  ") << i << ' ' << modelCaptions()[std::size_t(i)] << ": ";
        if (!model.offered()) {
            out << "nicht angeboten";
            // A model can have a file name and still not be offered; the rejected name is shown to
            // tell this from a missing one.
            if (!model.FirmFile.isEmpty()) {
                out << " (ungültiger Dateiname \"" << model.FirmFile << "\")";
            }
            out << '\n';
            continue;
        }
        out << model.FirmFile << ", Stand: " << model.FirmStand << '\n';
        for (int k = 0; k < kVariantCount; ++k) {
            if (!model.variantOffered(k)) {
                continue;
            }
            // selSett belongs to the chosen model alone: with selFirm 2 and selSett 1, only
            // variant 1 of model 2 is starred.
            const bool variantChosen = chosen && k == report.selSett;
            out << (variantChosen ? "    * " : "      ") << variantCaptions()[std::size_t(k)]
                << ": " << model.SettFile[std::size_t(k)]
                << ", Stand: " << model.SettStand[std::size_t(k)] << '\n';
        }
    }
    out << "Status: " << report.status << '\n';
}

} // namespace

CheckUpdatesOutcome runCheckUpdates(CatalogueReport& report, const ServerAddresses& servers,
                                    bool* partialFailure) {
    CheckUpdatesRun run(report, servers);
    QEventLoop loop;
    QObject::connect(&run, &CheckUpdatesRun::finished, &loop, &QEventLoop::quit);
    run.start();
    // The check may end inside start(). The quit would then reach a loop that is not yet running,
    // and exec() would wait for ever.
    if (run.outcome() == CheckUpdatesOutcome::Running) {
        loop.exec();
    }
    *partialFailure = run.partialFailure();
    return run.outcome();
}

// Returns 0 for a complete load, 3 for a missing or partial connection and 4 for another program
// version.
int runCatalogueMode(const AppConfig& config) {
    CatalogueReport report;
    bool partialFailure = false;
    const CheckUpdatesOutcome outcome = runCheckUpdates(report, config.servers, &partialFailure);

    // News and catalogue are the server's text.
    TerminalStream terminal(stdout);
    QTextStream& out = terminal.stream();
    switch (outcome) {
    case CheckUpdatesOutcome::NoConnection:
        // Here the version was confirmed but the catalogue did not arrive, so the two are reported
        // separately.
        if (partialFailure) {
            out << "Version: " << kProgramVersion << " (aktuell)\nKatalog: keine Verbindung\n";
        } else {
            out << "Version: keine Verbindung\n";
        }
        return 3;
    case CheckUpdatesOutcome::OtherVersion:
        out << "Version: andere Programmversion auf dem Server\n";
        return 4;
    case CheckUpdatesOutcome::Loaded:
    case CheckUpdatesOutcome::Running:
        break;
    }
    out << "Version: " << kProgramVersion << " (aktuell)\n";
    print(out, report);
    // After a partial failure whatever was loaded is still printed, but the exit code says 3.
    return partialFailure ? 3 : 0;
}
