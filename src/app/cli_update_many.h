#pragma once

#include "app/config.h"
#include "update/catalogue.h"
#include "update/manystickupdate.h"

#include <QList>

class cDrive;

// The sticks of --all-sticks or of several --stick, measured now; none, with the
// exit status in exitCode and the reason on the terminal, when there is nothing to
// write to.
QList<StickSlot> findManySticks(const AppConfig& config, cDrive& drive, int* exitCode);

// Exit status 9: some sticks took the update and some did not.
inline constexpr int kSomeSticksFailed = 9;

// --update onto several sticks: one line per stick while it runs, then a table of
// every stick's result; the exit status as cli_update.h describes it.
int runManyStickUpdate(const AppConfig& config, const Catalogue& catalogue, int model, int variant,
                       const QList<StickSlot>& sticks);
