#pragma once

#include "update/sticktarget.h"

#include <QObject>
#include <QString>

#include <optional>

// What the update run needs from its surroundings: the stick, measured
// afresh, and the status panel.
class StickUpdateView {
public:
    virtual ~StickUpdateView() = default;

    // Measures the stick again and refreshes its panel; the free bytes.
    virtual double measureStickFree() = 0;
    // The files written have changed the free space: the panel shows it anew,
    // in its own time where it can look off the caller's thread.
    virtual void stickFreeChanged() { measureStickFree(); }
    // The stick shown now, with the volume mounted at its root; nothing when
    // no stick is shown or its root is no longer mounted.
    virtual std::optional<StickTarget> captureStick() const = 0;
    virtual void setUpdateStatus(const QString& text, const QString& toolTip) = 0;
    // total < 0: length unknown.
    virtual void setDownloadProgress(const QString& fileName, qint64 received, qint64 total) = 0;
    virtual void downloadEnded() = 0;
};

// The choice, frozen when the user confirms: later clicks change nothing.
struct StickUpdateChoice {
    int model = -1;
    int variant = -1;
    QString firmName;
    QString firmFile;
    QString settFile; // empty without a variant
    QString stickRoot;
};

enum class StickUpdateOutcome {
    Running,
    NoChoice,
    NotEnoughSpace,
    Cancelled,
    NoConnection,
    FetchFailed,
    WriteFailed,
    Aborted,
    Succeeded,
};

inline constexpr double kMinimumFreeBytes = 5.0 * 1024 * 1024;

// The update run as the window holds it (see CheckUpdatesControl).
class StickUpdateControl : public QObject {
public:
    using QObject::QObject;

    // False when the run was already started.
    virtual bool start() = 0;
    // Stops a download and removes its temporary file; no message.
    virtual void abort() = 0;
    // The panel saw a drive leave: when it was the run's stick, the run stops
    // now (its download removes its temporary file) with the removal message.
    // While a question of the run is open, its answer is checked instead.
    virtual void stickMayHaveLeft() = 0;
    virtual bool running() const = 0;
    virtual StickUpdateOutcome outcome() const = 0;
    virtual const StickUpdateChoice& choice() const = 0;
};
