#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

class QSocketNotifier;

namespace net {

class CurlRequest;

// The curl handles the requests of one thread share: one multi handle, driven by that
// thread's event loop, so that a later request finds the connection an earlier one
// left open and the certificate store curl read for it; TLS sessions are kept for new
// connections to the same server. Each request holds it; the thread holds it until it
// ends (the main thread: until the application object goes).
class CurlMulti : public QObject, public std::enable_shared_from_this<CurlMulti> {
public:
    // The calling thread's, made on first use.
    static std::shared_ptr<CurlMulti> forThisThread();

    CurlMulti();
    ~CurlMulti() override;
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    bool isValid() const { return m_multi && m_share; }
    void* share() const { return m_share; }

    // Adds the request's easy handle; false when curl refuses it.
    bool add(CurlRequest* request);
    // Takes it out again; its connection stays for the next request when the answer
    // was complete. Never from one of curl's callbacks.
    void remove(CurlRequest* request);

private:
    friend struct CurlMultiHooks;

    void watch(qintptr socket, int what);
    void act(qintptr socket, int events);

    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    void* m_multi = nullptr; // CURLM
    void* m_share = nullptr; // CURLSH
    QList<CurlRequest*> m_requests;
    QHash<qintptr, Watch> m_watches;
    QTimer m_timer;
};

} // namespace net
