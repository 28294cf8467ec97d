#pragma once

#include "update/checkupdates.h"

#include <array>

// The start-up check without a window: it keeps what the window would show.
class CatalogueReport : public CheckUpdatesView {
public:
    void setChooseEnabled(bool) override {}
    void setChooseCaption(const QString&) override {}
    void setUpdateStatus(const QString& text, const QString&) override { status = text; }
    void setNews(int index, const QString& text) override { news[std::size_t(index)] = text; }
    void setCatalogue(const Catalogue& loaded) override { catalogue = loaded; }
    void enableModel(int) override {}
    void chooseModel(int model) override { selFirm = model; }
    void setVariantEnabled(int, bool) override {}
    void chooseVariant(int variant) override { selSett = variant; }
    int chosenModel() const override { return selFirm; }
    int chosenVariant() const override { return selSett; }
    bool stickShown() const override { return false; }
    void endProgram() override {}

    QString status;
    std::array<QString, 4> news;
    Catalogue catalogue;
    int selFirm = -1;
    int selSett = -1;
};

// Runs the check to its end on the current thread's event loop.
CheckUpdatesOutcome runCheckUpdates(CatalogueReport& report, const ServerAddresses& servers,
                                    bool* partialFailure);
