#include "support/endingsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only what a signal handler may touch.
int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};
std::atomic<bool> g_immediate{false};

void onSignal(int signal) {
    if (g_immediate.load() || g_received.fetch_add(1) > 0) {
        ::_exit(128 + signal);
    }
    const char number = char(signal);
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

struct EndingSignals::Os {
    QSocketNotifier* notifier = nullptr; // child of the object
};

EndingSignals::EndingSignals(QObject* parent) : QObject(parent), m_os(new Os) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_received = 0;
    m_os->notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_os->notifier, &QSocketNotifier::activated, this, &EndingSignals::deliver);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

EndingSignals::~EndingSignals() {
    for (const int signal : kSignals) {
        ::signal(signal, SIG_DFL);
    }
    delete m_os->notifier;
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
    delete m_os;
}

int EndingSignals::takePending() {
    char number = 0;
    if (g_pipe[0] < 0 || ::read(g_pipe[0], &number, 1) != 1) {
        return 0;
    }
    if (m_os->notifier != nullptr) {
        m_os->notifier->setEnabled(false);
    }
    return 128 + number;
}

void EndingSignals::deliver() {
    if (const int status = takePending(); status != 0) {
        emit received(status);
    }
}

EndingSignals::Immediate::Immediate() {
    g_immediate = true;
    // One that came just before ends the program as well.
    if (g_received.load() > 0 && g_pipe[0] >= 0) {
        char number = 0;
        if (::read(g_pipe[0], &number, 1) == 1) {
            ::_exit(128 + number);
        }
    }
}

EndingSignals::Immediate::~Immediate() {
    g_immediate = false;
}
