#include "windowupdates.h"

#include "update/checkupdates.h"
#include "update/download/detachedworker.h"
#include "update/stickupdate.h"

namespace {

class BuiltInWindowUpdates final : public WindowUpdates {
public:
    std::unique_ptr<CheckUpdatesControl>
    checkUpdates(CheckUpdatesView& view, const ServerAddresses& addresses,
                 std::function<void(CheckUpdatesOutcome)> finished) override {
        auto run = std::make_unique<CheckUpdatesRun>(view, addresses);
        QObject::connect(run.get(), &CheckUpdatesRun::finished, run.get(), std::move(finished));
        return run;
    }

    std::unique_ptr<StickUpdateControl>
    stickUpdate(StickUpdateView& view, const Catalogue& catalogue, int selFirm, int selSett,
                const ServerAddresses& servers, const QString& programFolder,
                std::function<void(StickUpdateOutcome)> finished) override {
        auto run = std::make_unique<StickUpdateRun>(view, catalogue, selFirm, selSett, servers,
                                                    programFolder);
        QObject::connect(run.get(), &StickUpdateRun::finished, run.get(), std::move(finished));
        return run;
    }

    bool waitForDetachedWorkers(int timeoutMs) override {
        return net::waitForDetachedWorkers(timeoutMs);
    }
};

} // namespace

WindowUpdates& builtInWindowUpdates() {
    static BuiltInWindowUpdates updates;
    return updates;
}
