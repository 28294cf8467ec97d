#include "curlmulti.h"

#include "update/download/curlrequest.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QThreadStorage>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace net {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

struct CurlMultiHooks {
    static int socket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        static_cast<CurlMulti*>(self)->watch(qintptr(socket), what);
        return 0;
    }
    static int timer(CURLM*, long timeoutMs, void* self) {
        QTimer& timer = static_cast<CurlMulti*>(self)->m_timer;
        if (timeoutMs < 0) {
            timer.stop();
        } else {
            timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        }
        return 0;
    }
};

std::shared_ptr<CurlMulti> CurlMulti::forThisThread() {
    // Qt ends each thread's entry with the thread, the main thread's with the
    // application object, while the thread's event loop can still take the notifiers.
    static QThreadStorage<std::shared_ptr<CurlMulti>> perThread;
    std::shared_ptr<CurlMulti>& multi = perThread.localData();
    if (!multi) {
        multi = std::make_shared<CurlMulti>();
    }
    return multi;
}

CurlMulti::CurlMulti() {
    initialiseCurlOnce();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(qintptr(CURL_SOCKET_TIMEOUT), 0); });
    m_multi = curl_multi_init();
    m_share = curl_share_init();
    if (!m_multi || !m_share) {
        return;
    }
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMultiHooks::socket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMultiHooks::timer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // One thread uses it, so it needs no locks.
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

// Every request has let go by now (each holds this object), so no easy handle still
// uses the share, and no notifier's signal is being delivered.
CurlMulti::~CurlMulti() {
    m_timer.stop();
    for (const Watch& watch : std::as_const(m_watches)) {
        delete watch.read;
        delete watch.write;
    }
    m_watches.clear();
    if (m_multi) {
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
        curl_multi_cleanup(m_multi);
    }
    if (m_share) {
        curl_share_cleanup(m_share);
    }
}

bool CurlMulti::add(CurlRequest* request) {
    if (!isValid() || curl_multi_add_handle(m_multi, request->m_easy) != CURLM_OK) {
        return false;
    }
    m_requests.append(request);
    return true;
}

void CurlMulti::remove(CurlRequest* request) {
    if (m_requests.removeOne(request)) {
        curl_multi_remove_handle(m_multi, request->m_easy);
    }
}

// curl asks for other events each time a request pauses and reads on; the notifiers
// stay and are switched, not made anew. Those of a socket curl is done with go from
// the event loop: one of them may be the one whose signal is being delivered.
void CurlMulti::watch(qintptr socket, int what) {
    if (what == CURL_POLL_REMOVE) {
        const auto found = m_watches.constFind(socket);
        if (found == m_watches.constEnd()) {
            return;
        }
        for (QSocketNotifier* notifier : {found->read, found->write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        m_watches.erase(found);
        return;
    }
    Watch& watch = m_watches[socket];
    const auto want = [&](QSocketNotifier*& notifier, QSocketNotifier::Type type, bool wanted) {
        if (wanted && !notifier) {
            notifier = new QSocketNotifier(socket, type, this);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, socket, events] { act(socket, events); });
        }
        if (notifier && notifier->isEnabled() != wanted) {
            notifier->setEnabled(wanted);
        }
    };
    want(watch.read, QSocketNotifier::Read, (what & CURL_POLL_IN) != 0);
    want(watch.write, QSocketNotifier::Write, (what & CURL_POLL_OUT) != 0);
}

// Each request that was running hears of the turn's end, as it would with a multi
// handle of its own; any of them may stop or destroy any request from there.
void CurlMulti::act(qintptr socket, int events) {
    const std::shared_ptr<CurlMulti> keep = shared_from_this();
    QList<QPointer<CurlRequest>> running;
    for (CurlRequest* request : std::as_const(m_requests)) {
        if (!request->m_done) {
            running.append(request);
        }
    }
    int stillRunning = 0;
    curl_multi_socket_action(m_multi, curl_socket_t(socket), events, &stillRunning);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        for (CurlRequest* request : std::as_const(m_requests)) {
            if (request->m_easy == message->easy_handle) {
                request->m_result = int(message->data.result);
                request->m_done = true;
            }
        }
    }
    for (const QPointer<CurlRequest>& request : std::as_const(running)) {
        if (request) {
            request->endTurn();
        }
    }
}

} // namespace net
