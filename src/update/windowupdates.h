#pragma once

#include "update/catalogue.h"
#include "update/checkupdatesview.h"
#include "update/stickupdateview.h"

#include <QString>

#include <functional>
#include <memory>

// What the window takes from the code that talks to the server: the start-up
// check and the update run. The window itself carries no network library; this
// comes from the part that does, once the window is painted.
class WindowUpdates {
public:
    virtual ~WindowUpdates() = default;

    virtual std::unique_ptr<CheckUpdatesControl>
    checkUpdates(CheckUpdatesView& view, const ServerAddresses& addresses,
                 std::function<void(CheckUpdatesOutcome)> finished) = 0;
    virtual std::unique_ptr<StickUpdateControl>
    stickUpdate(StickUpdateView& view, const Catalogue& catalogue, int selFirm, int selSett,
                const ServerAddresses& servers, const QString& programFolder,
                std::function<void(StickUpdateOutcome)> finished) = 0;
    // Writes still running on threads of their own; see net::waitForDetachedWorkers.
    virtual bool waitForDetachedWorkers(int timeoutMs) = 0;
};

// The runs of this build's update code.
WindowUpdates& builtInWindowUpdates();
