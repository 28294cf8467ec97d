/*
 * Builds the run-time configuration from the command line, the environment and built-in values. A
 * syntax error, help and version return early, before any value is checked. After that, the checks
 * share one error string and do not stop at the first fault, so a later message generally replaces
 * an earlier one. Only at the end does a non-empty string turn the status into ExitError. The
 * configuration is filled in even then, so callers must look at the status before using it.
 */
#include "config.h"

#include "support/processidentity.h"

#include <QCommandLineParser>
#include <QDir>
#include <QProcessEnvironment>

namespace {

// Returns the address even when it is rejected; the caller learns of that only through error. A
// good address leaves error untouched, so one variable can collect the result of several calls.
QUrl checkedUrl(const QString& text, QString* error, const QString& what) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty()) {
        *error = QStringLiteral("%1: not an http address: %2").arg(what, text);
    }
    return url;
}

} // namespace

// "/opt/tool" becomes "/opt/tool/", and "/" stays as it is. An empty string would become the root
// folder, which is why parseConfig passes an absolute path.
QString withTrailingSeparator(const QString& folder) {
    if (folder.endsWith(u'/')) {
        return folder;
    }
    return folder + u'/';
}

ConfigParse parseConfig(const QStringList& arguments, const QString& executableDir) {
    ConfigParse result;
    AppConfig& config = result.config;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Orvanta USB-Stick Internetupdate Tool: prepares a USB stick with "
                       "receiver firmware and channel lists."));
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption version("version", "Show the program version.");
    const QCommandLineOption server("server", "Update server folder (UpdateServerBase).", "URL");
    const QCommandLineOption updatePage("update-page", "Page opened for a newer version.", "URL");
    const QCommandLineOption distributorPage("distributor-page",
                                             "Page opened after a successful update.", "URL");
    const QCommandLineOption programFolder(
        "program-folder", "Folder with Settings.ini, pictures and helpers.", "DIR");
    const QCommandLineOption startupDelay("startup-delay",
                                          "Delay before the update check (default 4000).", "MS");
    const QCommandLineOption sysroot("sysroot", "System root for drive detection (default /).",
                                     "DIR");
    const QCommandLineOption catalogue("catalogue",
                                       "Terminal mode: run the start-up check and print it.");
    const QCommandLineOption listDrives("list-drives", "Terminal mode: list the drives.");
    const QCommandLineOption unit("unit", "Unit for --list-drives: MB or GB.", "MB|GB");
    const QCommandLineOption update("update", "Terminal mode: write the update onto the stick.");
    const QCommandLineOption model("model", "Receiver model for --update (index or caption).", "M");
    const QCommandLineOption settings("settings", "Channel list for --update (index or caption).",
                                      "S");
    const QCommandLineOption stick("stick", "Folder to treat as the stick root.", "ROOT");
    const QCommandLineOption yes("yes", "Do not ask for confirmation.");
    const QCommandLineOption openPages("open-pages",
                                       "Terminal modes: open pages instead of printing them.");
    parser.addOptions({help, version, server, updatePage, distributorPage, programFolder,
                       startupDelay, sysroot, catalogue, listDrives, unit, update, model, settings,
                       stick, yes, openPages});

    // parse() only reports a fault, where process() would print it and end the program. That
    // leaves output and exit status to the caller.
    if (!parser.parse(arguments)) {
        result.status = ConfigParse::Status::ExitError;
        result.message = parser.errorText();
        return result;
    }
    // Help and version come before the value checks, so they work even when an address in the
    // environment is malformed.
    if (parser.isSet(help)) {
        result.status = ConfigParse::Status::ExitOk;
        result.message =
            parser.helpText() +
            QStringLiteral("\nEnvironment: ORVANTA_SERVER, ORVANTA_UPDATE_PAGE, "
                           "ORVANTA_DISTRIBUTOR_PAGE, ORVANTA_PROGRAM_DIR, "
                           "ORVANTA_STARTUP_DELAY, ORVANTA_SYSROOT (the program folder and the "
                           "system root only for an unprivileged run).\n");
        return result;
    }
    if (parser.isSet(version)) {
        result.status = ConfigParse::Status::ExitOk;
        result.message = QStringLiteral("orvanta-usb-tool %1\n").arg(kProgramVersion);
        return result;
    }

    // An option on the command line wins even with an empty value, whereas an empty environment
    // variable counts as not set. The parser options carry no defaults of their own, so isSet()
    // tells what the user really typed.
    const auto pick = [&](const QCommandLineOption& option, const char* envName,
                          const QString& fallback) {
        if (parser.isSet(option)) {
            return parser.value(option);
        }
        const QString fromEnv = env.value(QString::fromLatin1(envName));
        return fromEnv.isEmpty() ? fallback : fromEnv;
    };

    QString error;
    config.servers.updateServerBase = checkedUrl(
        pick(server, "ORVANTA_SERVER", QStringLiteral(ORVANTA_SERVER_BASE)), &error, "--server");
    config.servers.updatePageAddress =
        checkedUrl(pick(updatePage, "ORVANTA_UPDATE_PAGE", QStringLiteral(ORVANTA_UPDATE_PAGE)),
                   &error, "--update-page");
    config.servers.distributorPageAddress = checkedUrl(
        pick(distributorPage, "ORVANTA_DISTRIBUTOR_PAGE", QStringLiteral(ORVANTA_DISTRIBUTOR_PAGE)),
        &error, "--distributor-page");
    // Checked only when all three addresses passed, so that this message does not hide a more
    // basic one. A path of "/updates" fails and "/updates/" passes; an address without a path
    // fails too, since its path is empty.
    if (error.isEmpty() && !config.servers.updateServerBase.path().endsWith(u'/')) {
        error = QStringLiteral("--server: the folder address must end with /");
    }

    // Which formatter runs and which system files are read must not follow a
    // user's environment into a privileged run.
    const bool privileged = runsPrivileged();
    // In a privileged run the environment is skipped and the fallback used, but an option given on
    // the command line still counts.
    const auto pickUnprivileged = [&](const QCommandLineOption& option, const char* envName,
                                      const QString& fallback) {
        if (privileged && !parser.isSet(option)) {
            return fallback;
        }
        return pick(option, envName, fallback);
    };
    // A relative folder is resolved against the current directory here, once, so a later change of
    // directory does not move it. absolutePath() drops a trailing separator, hence the call around
    // it.
    config.programFolder = withTrailingSeparator(
        QDir(pickUnprivileged(programFolder, "ORVANTA_PROGRAM_DIR", executableDir)).absolutePath());
    config.sysroot = pickUnprivileged(sysroot, "ORVANTA_SYSROOT", QStringLiteral("/"));

    bool delayOk = false;
    // Text and numbers too large for an int clear delayOk; "-5" parses but is refused as negative.
    // 0 is allowed and means no delay.
    config.startupDelayMs = pick(startupDelay, "ORVANTA_STARTUP_DELAY", "4000").toInt(&delayOk);
    if (!delayOk || config.startupDelayMs < 0) {
        error = QStringLiteral("--startup-delay: not a number of milliseconds");
    }

    // Each flag counts as 0 or 1, so a sum above 1 means that two or more modes were asked for.
    // The chain below still picks one of them, but the error set here keeps that choice from being
    // run.
    const int modes =
        int(parser.isSet(catalogue)) + int(parser.isSet(listDrives)) + int(parser.isSet(update));
    if (modes > 1) {
        error = QStringLiteral("--catalogue, --list-drives and --update exclude each other");
    }
    if (parser.isSet(catalogue)) {
        config.mode = AppConfig::Mode::Catalogue;
    } else if (parser.isSet(listDrives)) {
        config.mode = AppConfig::Mode::ListDrives;
    } else if (parser.isSet(update)) {
        config.mode = AppConfig::Mode::Update;
    }
    // Upper case, so "gb" is accepted; later code compares with "GB" exactly.
    config.unit = parser.isSet(unit) ? parser.value(unit).toUpper() : QStringLiteral("MB");
    if (config.unit != u"MB" && config.unit != u"GB") {
        error = QStringLiteral("--unit: MB or GB");
    }
    // An option that was not given yields an empty string. runUpdateMode relies on this: empty
    // settings mean no channel list, and an empty stick means a search for one.
    config.model = parser.value(model);
    config.settings = parser.value(settings);
    config.stick = parser.value(stick);
    config.yes = parser.isSet(yes);
    config.openPages = parser.isSet(openPages);
    // An empty --model counts as missing as well. With a bad --unit in the same command, this
    // message replaces the one about the unit.
    if (config.mode == AppConfig::Mode::Update && config.model.isEmpty()) {
        error = QStringLiteral("--update needs --model");
    }
    // The program takes no free arguments, so a stray word, such as a value whose option name was
    // forgotten, is refused and not ignored.
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first());
    }

    if (!error.isEmpty()) {
        result.status = ConfigParse::Status::ExitError;
        result.message = error;
    }
    return result;
}
