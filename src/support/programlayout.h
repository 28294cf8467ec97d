#pragma once

#include <QString>

// Where the program's files are. A portable program folder holds everything
// beside the binary (the build's bin/); an installed program keeps them in the
// FHS places relative to its own binary, so any prefix works, or beside the
// binary where the platform's setup put them there.
struct ProgramLayout {
    QString dataFolder;   // pictures, autorun.inf, the stick icon; ends with '/'
    QString helperFolder; // the formatter; ends with '/'
    QString policyFile;   // the formatter's polkit action; empty when portable
    bool installed = false;
};

// The layout of a program whose binary lies in executableFolder.
ProgramLayout programLayout(const QString& executableFolder);

// Settings.ini: in the program folder while that is portable and this user
// can create a file in it, otherwise in the user's configuration folder.
QString settingsFilePath(const QString& programFolder, bool portable);

// Per platform: the user's own Settings.ini ($XDG_CONFIG_HOME/orvanta-usb-tool/
// on Linux, %APPDATA%\Orvanta USB-Stick Tool\ on Windows).
QString userSettingsFilePath();

// Per platform: whether the platform's setup installed the program into
// executableFolder, its files beside the binary.
bool setupInstalledInto(const QString& executableFolder);
