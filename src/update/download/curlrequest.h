#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace net {

class CurlMulti;

// One GET through libcurl, driven by the event loop of the thread that made it, on
// the curl handles all requests of that thread share (see CurlMulti). The owner
// hears of headers and body bytes while curl works (and must not touch this object
// from there), and of each turn's end outside curl, where it may do anything,
// destroying this object included.
class CurlRequest : public QObject {
    Q_OBJECT
public:
    enum class BodyAnswer { Take, TakeAndPause, Fail };
    struct Callbacks {
        // One header line as received, line end included; false fails the request.
        std::function<bool(QByteArrayView line)> headerLine;
        // TakeAndPause takes the bytes and stops reading from the socket, as pause()
        // does; the rest of what curl has read already may still follow.
        std::function<BodyAnswer(QByteArrayView bytes)> body;
        // After curl has done what the socket or the clock asked; isDone() tells
        // whether the request has ended.
        std::function<void()> turnEnded;
    };

    CurlRequest(const QUrl& url, Callbacks callbacks, QObject* parent = nullptr);
    // Ends the request without a word, unless it is inside curl (see stop()).
    ~CurlRequest() override;
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    // False (with errorDetail()) when curl could not be set up.
    bool start();
    // curl reads nothing from the socket until resume(); what it has read stays with
    // it, and the socket's buffer and TCP hold back the rest. Not from a callback.
    void pause();
    // Reads on: bytes curl read before the pause may come from this call, the rest
    // from a later turn; isDone() afterwards when a callback failed on them.
    void resume();
    // Releases curl at once; no callback follows. Never call it from a callback.
    void stop();

    bool isDone() const { return m_done; }
    // curl's result code once done (CURLE_OK for a complete answer).
    int resultCode() const { return m_result; }
    // curl's own words for the failure, for the details of a message.
    QString errorDetail() const;

private:
    // curl's callbacks, with curl's own types.
    friend struct CurlHooks;
    friend class CurlMulti;

    // After curl has done what a socket or the clock asked, while this request ran.
    void endTurn();

    QUrl m_url;
    Callbacks m_callbacks;
    std::shared_ptr<CurlMulti> m_multi;
    void* m_easy = nullptr;
    void* m_headers = nullptr; // curl_slist
    QByteArray m_errorBuffer;
    QByteArray m_proxy;
    int m_result = 0;
    bool m_done = false;
};

} // namespace net
