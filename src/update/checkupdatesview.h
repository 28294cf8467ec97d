#pragma once

#include "update/catalogue.h"

#include <QObject>
#include <QUrl>

// What the start-up check acts on; the main window and the terminal mode
// each carry it out in their own way.
class CheckUpdatesView {
public:
    virtual ~CheckUpdatesView() = default;

    virtual void setChooseEnabled(bool enabled) = 0;
    virtual void setChooseCaption(const QString& caption) = 0;
    virtual void setUpdateStatus(const QString& text, const QString& toolTip) = 0;
    virtual void setNews(int index, const QString& text) = 0;
    virtual void setCatalogue(const Catalogue& catalogue) = 0;
    virtual void enableModel(int model) = 0;
    // Marks the model as chosen, which runs the receiver choice.
    virtual void chooseModel(int model) = 0;
    virtual void setVariantEnabled(int variant, bool enabled) = 0;
    // Marks the variant as chosen and shows its date and preview.
    virtual void chooseVariant(int variant) = 0;
    virtual int chosenModel() const = 0;
    virtual int chosenVariant() const = 0;
    virtual bool stickShown() const = 0;
    // After "Version abgelaufen.": the program ends through its normal close.
    virtual void endProgram() = 0;
};

enum class CheckUpdatesOutcome { Running, NoConnection, OtherVersion, Loaded };

struct ServerAddresses {
    QUrl updateServerBase;
    QUrl updatePageAddress;
    QUrl distributorPageAddress;
};

// The check as the window holds it, without the code that talks to the server:
// that part of the program is loaded only once the window is painted. Without
// Q_OBJECT, so the window and that part share QObject's meta object, not two copies.
class CheckUpdatesControl : public QObject {
public:
    using QObject::QObject;

    // False while a run is under way or after it ended: the check runs once.
    virtual bool start() = 0;
    // The window goes away: a fetch under way stops, and nothing more reaches
    // the view; no finished signal follows.
    virtual void abort() = 0;
    virtual CheckUpdatesOutcome outcome() const = 0;
};
