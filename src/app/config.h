#pragma once

#include "app/serversettings.h"
#include "update/checkupdatesview.h"

#include <QString>
#include <QStringList>

// Run-time choices: compiled-in defaults, then the environment, then the
// command line; the server addresses also from Settings.ini files between
// the environment and the compiled-in defaults.
struct AppConfig {
    enum class Mode { Window, Catalogue, ListDrives, Update };

    Mode mode = Mode::Window;
    ServerAddressTexts givenServers; // command line or environment
    ServerAddresses servers;
    QString programFolder; // ends with a separator
    // An installed program keeps the formatter apart and Settings.ini with the
    // user; a portable folder (the default) holds everything.
    QString helperFolder; // empty: the program folder
    QString policyFile;   // the formatter's polkit action; empty when portable
    bool portable = true;
    int startupDelayMs = 4000;
    // How long the window waits for its first look at the drives before it is
    // shown: a healthy stick fills the panel before the first paint, a hung one
    // keeps the window away no longer than this.
    int startupLookWaitMs = 500;
    QString sysroot = QStringLiteral("/");
    bool openPages = false; // terminal modes print pages unless asked

    // --list-drives
    QString unit = QStringLiteral("MB");
    // --update
    QString model;
    QString settings;
    QStringList sticks; // --stick, each as given
    bool allSticks = false;
    bool yes = false;
};

struct ConfigParse {
    enum class Status { Run, ExitOk, ExitError };
    Status status = Status::Run;
    QString message; // help, version or the error, for the terminal
    AppConfig config;
};

ConfigParse parseConfig(const QStringList& arguments, const QString& executableDir);

// Ends with exactly one separator.
QString withTrailingSeparator(const QString& folder);

// The addresses compiled in (the last default) and as URLs.
ServerAddressTexts builtInServerAddresses();
ServerAddresses serverAddresses(const ServerAddressTexts& texts);

// The addresses each from the command line or the environment, the user's
// Settings.ini, the system-wide defaults or the compiled-in value.
void applyServerSettings(AppConfig& config, const QString& userSettingsFile, QStringList* warnings);
