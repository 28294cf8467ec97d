/*
 * Builds the program's configuration from the command line, the environment and built-in defaults,
 * in that order of precedence. Parser errors, help and version return at once; later problems
 * share one error text, so the last one found is the one reported. Server addresses are settled in
 * two steps: parseConfig keeps the given texts and works out addresses without any settings file,
 * then applyServerSettings works them out again with the files ranked between the given and the
 * built-in texts.
 */
#include "config.h"

#include "app/serversettings.h"
#include "support/processidentity.h"

#include <algorithm>

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

// Follows the parser's own convention: "h" becomes "-h" and "help" becomes "--help".
QString optionSpelling(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// QCommandLineParser words its errors in English before any translation can
// be loaded; these are the ones it knows.
QString germanParserError(const QCommandLineParser& parser) {
    // Unknown options can be asked for by name. The other errors exist only as an English
    // sentence, so they are recognised by its pattern.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList named;
        for (const QString& name : unknown) {
            named << optionSpelling(name);
        }
        return (named.size() == 1 ? QStringLiteral("Unbekannte Option: %1")
                                  : QStringLiteral("Unbekannte Optionen: %1"))
            .arg(named.join(QStringLiteral(", ")));
    }
    const QString english = parser.errorText();
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(
        QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    if (const auto match = missing.match(english); match.hasMatch()) {
        return QStringLiteral("Zu %1 fehlt der Wert.").arg(match.captured(1));
    }
    if (const auto match = unexpected.match(english); match.hasMatch()) {
        return QStringLiteral("%1 nimmt keinen Wert.").arg(match.captured(1));
    }
    // A sentence that fits neither pattern, for instance after a change of wording in Qt, is still
    // shown, in English behind a German lead.
    return QStringLiteral("Ungültige Argumente: %1").arg(english);
}

QString helpText(const QString& programName, const QList<QCommandLineOption>& options) {
    QString text = QStringLiteral("Aufruf: %1 [Optionen]\n"
                                  "Orvanta USB-Stick Internetupdate Tool: bereitet einen USB-Stick "
                                  "mit Receiver-Firmware und Senderliste vor.\n\nOptionen:\n")
                       .arg(programName);
    // Two passes are needed: the descriptions can be aligned only once the widest entry is known.
    // Here that is "--program-folder ORDNER" with 23 characters, so the left column is 25 wide
    // after the indent.
    QStringList left;
    qsizetype width = 0;
    for (const QCommandLineOption& option : options) {
        QStringList names;
        for (const QString& name : option.names()) {
            names << optionSpelling(name);
        }
        QString entry = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty()) {
            entry += u' ' + option.valueName();
        }
        width = std::max(width, entry.size());
        left << entry;
    }
    // left and options have the same order and length, so one index serves both.
    for (qsizetype i = 0; i < options.size(); ++i) {
        text += QStringLiteral("  ") + left[i].leftJustified(width + 2) + options[i].description() +
                u'\n';
    }
    text += QStringLiteral(
        "\nUmgebung: ORVANTA_SERVER, ORVANTA_UPDATE_PAGE, ORVANTA_DISTRIBUTOR_PAGE, "
        "ORVANTA_PROGRAM_DIR, ORVANTA_STARTUP_DELAY, ORVANTA_SYSROOT (Programmordner und "
        "Systemwurzel nur ohne Administratorrechte).\n"
        "Server-Adressen ohne Option: Abschnitt [Server] der eigenen Settings.ini, dann "
        "$XDG_CONFIG_DIRS/orvanta-usb-tool/Settings.ini (/etc/xdg), dann die eingebaute "
        "Vorgabe.\n");
    return text;
}

} // namespace

QString withTrailingSeparator(const QString& folder) {
    // The root folder already ends in a slash and stays "/" instead of becoming "//".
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
    const QCommandLineOption help({"h", "help"}, "Diese Hilfe zeigen.");
    const QCommandLineOption version("version", "Die Programmversion zeigen.");
    const QCommandLineOption server("server", "Ordner auf dem Update-Server (UpdateServerBase).",
                                    "URL");
    const QCommandLineOption updatePage(
        "update-page", "Seite, die bei einer anderen Programmversion geöffnet wird.", "URL");
    const QCommandLineOption distributorPage(
        "distributor-page", "Seite, die nach einem erfolgreichen Update geöffnet wird.", "URL");
    const QCommandLineOption programFolder(
        "program-folder", "Ordner mit Settings.ini, Bildern und Hilfsprogrammen.", "ORDNER");
    const QCommandLineOption startupDelay("startup-delay",
                                          "Wartezeit vor der Update-Prüfung (Vorgabe 4000).", "MS");
    const QCommandLineOption sysroot("sysroot", "Systemwurzel für die Laufwerkssuche (Vorgabe /).",
                                     "ORDNER");
    const QCommandLineOption catalogue("catalogue",
                                       "Terminal: die Start-Prüfung ausführen und ausgeben.");
    const QCommandLineOption listDrives("list-drives", "Terminal: die Laufwerke auflisten.");
    const QCommandLineOption unit("unit", "Einheit für --list-drives: MB oder GB.", "MB|GB");
    const QCommandLineOption update("update", "Terminal: das Update auf den USB-Stick schreiben.");
    const QCommandLineOption model("model", "Receiver-Modell für --update (Nummer oder Name).",
                                   "M");
    const QCommandLineOption settings("settings", "Senderliste für --update (Nummer oder Name).",
                                      "S");
    const QCommandLineOption stick(
        "stick", "Ordner, der als Wurzel des USB-Sticks gilt; mehrmals für mehrere USB-Sticks.",
        "ORDNER");
    const QCommandLineOption allSticks("all-sticks", "--update auf jeden gefundenen USB-Stick.");
    const QCommandLineOption yes("yes", "Nicht nachfragen.");
    const QCommandLineOption openPages("open-pages",
                                       "Terminal: Seiten öffnen statt sie auszugeben.");
    // The order of this list is also the order in the help text. An option missing here would be
    // rejected as unknown.
    const QList<QCommandLineOption> options{
        help,    version,   server,     updatePage, distributorPage, programFolder, startupDelay,
        sysroot, catalogue, listDrives, unit,       update,          model,         settings,
        stick,   allSticks, yes,        openPages};
    parser.addOptions(options);

    // parse() only reports a failure, whereas process() would print and end the program itself;
    // the caller decides what to do with the result.
    if (!parser.parse(arguments)) {
        result.status = ConfigParse::Status::ExitError;
        result.message = germanParserError(parser);
        return result;
    }
    // Help and version are answered before the values are checked, so they work beside a wrong
    // value. With both given, help wins.
    if (parser.isSet(help)) {
        result.status = ConfigParse::Status::ExitOk;
        const QString programName = arguments.isEmpty() ? QStringLiteral("orvanta-usb-tool")
                                                        : QFileInfo(arguments.first()).fileName();
        result.message = helpText(programName, options);
        return result;
    }
    if (parser.isSet(version)) {
        result.status = ConfigParse::Status::ExitOk;
        result.message = QStringLiteral("orvanta-usb-tool %1\n").arg(kProgramVersion);
        return result;
    }

    // An option that is set wins even with an empty value, while an empty environment variable
    // counts as not set.
    const auto pick = [&](const QCommandLineOption& option, const char* envName,
                          const QString& fallback) {
        if (parser.isSet(option)) {
            return parser.value(option);
        }
        const QString fromEnv = env.value(QString::fromLatin1(envName));
        return fromEnv.isEmpty() ? fallback : fromEnv;
    };

    QString error;
    // An empty result means that nobody gave this address, which leaves room for the settings
    // files and the built-in text. Only a non-empty text is checked, and a bad value from the
    // environment is reported under the option's name as well.
    const auto given = [&](const QCommandLineOption& option, const char* envName, bool isFolder) {
        const QString text = pick(option, envName, QString());
        if (!text.isEmpty()) {
            if (const QString problem = serverAddressProblem(text, isFolder); !problem.isEmpty()) {
                error = QStringLiteral("--%1: %2").arg(option.names().first(), problem);
            }
        }
        return text;
    };
    config.givenServers.updateServerBase = given(server, "ORVANTA_SERVER", true);
    config.givenServers.updatePageAddress = given(updatePage, "ORVANTA_UPDATE_PAGE", false);
    config.givenServers.distributorPageAddress =
        given(distributorPage, "ORVANTA_DISTRIBUTOR_PAGE", false);
    // No settings file has been read yet, so the middle source is empty; applyServerSettings fills
    // it in later.
    config.servers = serverAddresses(firstGiven(config.givenServers, {}, builtInServerAddresses()));

    // Which formatter runs and which system files are read must not follow a
    // user's environment into a privileged run.
    const bool privileged = runsPrivileged();
    // In a privileged run only the environment is passed over; an explicit option still counts.
    // With ORVANTA_PROGRAM_DIR set and no --program-folder, such a run uses executableDir.
    const auto pickUnprivileged = [&](const QCommandLineOption& option, const char* envName,
                                      const QString& fallback) {
        if (privileged && !parser.isSet(option)) {
            return fallback;
        }
        return pick(option, envName, fallback);
    };
    // A relative folder is resolved against the current directory. applyProgramLayout compares
    // this text with the layout's folder, so its exact form, closing slash included, matters.
    config.programFolder = withTrailingSeparator(
        QDir(pickUnprivileged(programFolder, "ORVANTA_PROGRAM_DIR", executableDir)).absolutePath());
    // Relative, the mount table's paths below it would name other places.
    config.sysroot =
        QDir(pickUnprivileged(sysroot, "ORVANTA_SYSROOT", QStringLiteral("/"))).absolutePath();

    // toInt() returns 0 for text that is no number, so only the flag tells "abc" from a valid
    // delay of 0. A number too large for an int fails the same way.
    bool delayOk = false;
    config.startupDelayMs = pick(startupDelay, "ORVANTA_STARTUP_DELAY", "4000").toInt(&delayOk);
    if (!delayOk || config.startupDelayMs < 0) {
        error = QStringLiteral("--startup-delay: keine Zahl von Millisekunden");
    }

    // Each option counts as 0 or 1; a sum of 2 or more means that modes compete. The chain below
    // still picks one, but the error keeps it from being used.
    const int modes =
        int(parser.isSet(catalogue)) + int(parser.isSet(listDrives)) + int(parser.isSet(update));
    if (modes > 1) {
        error = QStringLiteral("--catalogue, --list-drives und --update schließen einander aus");
    }
    // Without one of these options the mode keeps the default of AppConfig.
    if (parser.isSet(catalogue)) {
        config.mode = AppConfig::Mode::Catalogue;
    } else if (parser.isSet(listDrives)) {
        config.mode = AppConfig::Mode::ListDrives;
    } else if (parser.isSet(update)) {
        config.mode = AppConfig::Mode::Update;
    }
    // "gb" is accepted as "GB". The check applies in every mode, and runListDrivesMode relies on
    // it, since it treats whatever is not GB as MB.
    config.unit = parser.isSet(unit) ? parser.value(unit).toUpper() : QStringLiteral("MB");
    if (config.unit != u"MB" && config.unit != u"GB") {
        error = QStringLiteral("--unit: MB oder GB");
    }
    // Model and channel list stay as typed; runUpdateMode resolves them to an index. Repeated
    // --stick values keep their order and duplicates, which findManySticks sorts out.
    config.model = parser.value(model);
    config.settings = parser.value(settings);
    config.sticks = parser.values(stick);
    config.allSticks = parser.isSet(allSticks);
    if (config.allSticks && !config.sticks.isEmpty()) {
        error = QStringLiteral("--all-sticks und --stick schließen einander aus");
    }
    config.yes = parser.isSet(yes);
    config.openPages = parser.isSet(openPages);
    // Only the model is required; without --settings the update runs without a channel list.
    if (config.mode == AppConfig::Mode::Update && config.model.isEmpty()) {
        error = QStringLiteral("--update braucht --model");
    }
    // Checked last, so a stray argument is reported in place of any earlier problem.
    if (!parser.positionalArguments().isEmpty()) {
        error =
            QStringLiteral("unerwartetes Argument: %1").arg(parser.positionalArguments().first());
    }

    // The configuration is returned filled in even on an error, so the caller has to look at the
    // status before using it.
    if (!error.isEmpty()) {
        result.status = ConfigParse::Status::ExitError;
        result.message = error;
    }
    return result;
}

ServerAddressTexts builtInServerAddresses() {
    // QStringLiteral accepts only string literals, so the build has to define these macros as
    // quoted text.
    return {QStringLiteral(ORVANTA_SERVER_BASE), QStringLiteral(ORVANTA_UPDATE_PAGE),
            QStringLiteral(ORVANTA_DISTRIBUTOR_PAGE)};
}

ServerAddresses serverAddresses(const ServerAddressTexts& texts) {
    // Strict mode turns malformed text into an invalid address instead of quietly repairing it.
    // The values are assigned by position, so their order must match the fields of
    // ServerAddresses.
    return {QUrl(texts.updateServerBase, QUrl::StrictMode),
            QUrl(texts.updatePageAddress, QUrl::StrictMode),
            QUrl(texts.distributorPageAddress, QUrl::StrictMode)};
}

void applyServerSettings(AppConfig& config, const QString& userSettingsFile,
                         QStringList* warnings) {
    // The user's file stands ahead of the system-wide ones, the order of precedence that the help
    // text promises.
    QStringList files{userSettingsFile};
    files << systemSettingsFiles();
    // Replaces the addresses from parseConfig entirely. It has to run after parseConfig, because
    // givenServers is what keeps options and environment ahead of the files.
    config.servers = serverAddresses(firstGiven(
        config.givenServers, serverAddressesFromFiles(files, warnings), builtInServerAddresses()));
}
