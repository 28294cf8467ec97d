#include "support/endingsignals.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>

#include <windows.h>

namespace {

std::atomic<int> g_received{0};
std::atomic<bool> g_immediate{false};
std::atomic<int> g_pending{0};
QPointer<EndingSignals> g_instance;
HANDLE g_cleanedUp = nullptr;

// The exit statuses of the signals they stand for on other systems.
int exitStatusFor(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return 130;
    case CTRL_CLOSE_EVENT:
        return 129;
    default:
        return 143;
    }
}

// Runs on a thread of its own; the process ends when it returns from a close,
// logoff or shutdown, so it waits a little for the clean-up.
BOOL WINAPI onConsoleEvent(DWORD event) {
    const int status = exitStatusFor(event);
    if (g_immediate.load() || g_received.fetch_add(1) > 0) {
        ExitProcess(UINT(status));
    }
    g_pending = status;
    QMetaObject::invokeMethod(
        g_instance.data(),
        [] {
            if (g_instance) {
                if (const int pending = g_instance->takePending(); pending != 0) {
                    emit g_instance->received(pending);
                }
            }
        },
        Qt::QueuedConnection);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && g_cleanedUp != nullptr) {
        WaitForSingleObject(g_cleanedUp, 4000);
    }
    return TRUE;
}

} // namespace

struct EndingSignals::Os {};

EndingSignals::EndingSignals(QObject* parent) : QObject(parent) {
    g_received = 0;
    g_pending = 0;
    g_instance = this;
    g_cleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

EndingSignals::~EndingSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    if (g_cleanedUp != nullptr) {
        SetEvent(g_cleanedUp);
    }
}

int EndingSignals::takePending() {
    return g_pending.exchange(0);
}

void EndingSignals::deliver() {
    if (const int status = takePending(); status != 0) {
        emit received(status);
    }
}

EndingSignals::Immediate::Immediate() {
    g_immediate = true;
    if (const int status = g_pending.load(); status != 0) {
        ExitProcess(UINT(status));
    }
}

EndingSignals::Immediate::~Immediate() {
    g_immediate = false;
}
