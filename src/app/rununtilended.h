#pragma once

#include "support/endingsignals.h"
#include "update/download/detachedworker.h"

#include <QEventLoop>
#include <QObject>

// Runs a terminal mode's run to its end. Ctrl-C, a termination or a hang-up
// ends it as "Abbrechen" does: part files go, files being replaced stay the
// old ones. Returns the ending signal's exit status, or 0 when the run ended
// by itself.
template <typename Run, typename Outcome> int runUntilEnded(Run& run, Outcome running) {
    // How long an ending from outside waits for a slow stick to let go of a part file.
    constexpr int kEndingWaitMs = 5000;
    QEventLoop loop;
    QObject::connect(&run, &Run::finished, &loop, &QEventLoop::quit);
    EndingSignals endings;
    int endedBy = 0;
    QObject::connect(&endings, &EndingSignals::received, &run, [&](int exitStatus) {
        endedBy = exitStatus;
        run.abort();
        loop.quit();
    });
    run.start();
    if (run.outcome() == running && endedBy == 0) {
        loop.exec();
    }
    if (endedBy == 0) {
        endedBy = endings.takePending();
    }
    if (endedBy != 0) {
        run.abort();
        // A part file still being written is removed by its worker.
        net::waitForDetachedWorkers(kEndingWaitMs);
    }
    return endedBy;
}
