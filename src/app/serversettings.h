#pragma once

#include "update/checkupdatesview.h"

#include <QString>
#include <QStringList>

// The three server addresses as texts: empty where nobody gave one.
struct ServerAddressTexts {
    QString updateServerBase;
    QString updatePageAddress;
    QString distributorPageAddress;
};

// The Settings.ini section that holds them, in the user's file and in the
// system-wide defaults.
inline const QString kServerSection = QStringLiteral("Server");

// The addresses as the files hold them: the first file that names a key
// gives it; a value that is no http(s) address (or a server folder without
// its closing "/") is passed over with a line in `warnings`.
ServerAddressTexts serverAddressesFromFiles(const QStringList& settingsFiles,
                                            QStringList* warnings);

// Each address from the first of `given` (command line, environment),
// `fromFiles`, `builtIn` that has one.
ServerAddressTexts firstGiven(const ServerAddressTexts& given, const ServerAddressTexts& fromFiles,
                              const ServerAddressTexts& builtIn);

// Empty when the text is a usable address for that setting, else the reason.
QString serverAddressProblem(const QString& text, bool isFolder);

// The system-wide defaults: orvanta-usb-tool/Settings.ini below each of
// $XDG_CONFIG_DIRS (the user's own folder left out), most important first.
QStringList systemSettingsFiles();
