#include "curlrequest.h"

#include "support/systemproxy.h"
#include "update/download/curlmulti.h"

#include <QPointer>

#include <curl/curl.h>

namespace net {

namespace {

// Large reads keep the turns of the event loop few at full speed; curl takes no more.
constexpr long kReceiveBufferBytes = 256 * 1024;
constexpr long kMaxRedirects = 20;
// curl keeps the certificate store it read for a thread's requests this long: a run's
// requests, minutes apart in the window, read it once; a bundle the system renews
// counts within minutes in a window left open for days.
constexpr long kCaStoreKeptSeconds = 10 * 60;

} // namespace

struct CurlHooks {
    static size_t header(char* data, size_t size, size_t count, void* self) {
        const size_t length = size * count;
        const auto& callback = static_cast<CurlRequest*>(self)->m_callbacks.headerLine;
        return callback(QByteArrayView(data, qsizetype(length))) ? length : 0;
    }
    static size_t body(char* data, size_t size, size_t count, void* self) {
        const size_t length = size * count;
        auto* request = static_cast<CurlRequest*>(self);
        switch (request->m_callbacks.body(QByteArrayView(data, qsizetype(length)))) {
        case CurlRequest::BodyAnswer::Take:
            return length;
        case CurlRequest::BodyAnswer::TakeAndPause:
            // Unlike answering CURL_WRITEFUNC_PAUSE, which has curl copy the rest of
            // its buffer, this ends its reading loop with the bytes taken.
            curl_easy_pause(request->m_easy, CURLPAUSE_RECV);
            return length;
        case CurlRequest::BodyAnswer::Fail:
            break;
        }
        return 0;
    }
};

CurlRequest::CurlRequest(const QUrl& url, Callbacks callbacks, QObject* parent)
    : QObject(parent), m_url(url), m_callbacks(std::move(callbacks)),
      m_errorBuffer(CURL_ERROR_SIZE + 1, '\0') {}

CurlRequest::~CurlRequest() {
    stop();
}

bool CurlRequest::start() {
    std::shared_ptr<CurlMulti> multi = CurlMulti::forThisThread();
    m_easy = multi->isValid() ? curl_easy_init() : nullptr;
    if (!m_easy) {
        qstrncpy(m_errorBuffer.data(), "curl could not be set up", CURL_ERROR_SIZE);
        stop();
        return false;
    }
    CURL* easy = m_easy;

    const QByteArray address = m_url.toEncoded();
    const bool secure = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    m_proxy = systemProxyFor(m_url);
    auto* headers = static_cast<curl_slist*>(nullptr);
    // Without compression the bytes received are the file's bytes, and Content-Length
    // counts them; nothing comes from a cache on the way.
    for (const char* line :
         {"Cache-Control: no-cache", "Pragma: no-cache", "Accept-Encoding: identity"}) {
        headers = curl_slist_append(headers, line);
    }
    m_headers = headers;
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects only where they are no less safe than the address asked for.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tarmik:INET");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_PROXY, m_proxy.constData());
    // A tunnel's own answer is not the server's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    // Where the revocation lists cannot be reached, the certificate alone decides.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT));
    // TLS 1.0 and 1.1 are broken; Schannel would still offer them where Windows has
    // them on, as OpenSSL's system settings do not.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, kCaStoreKeptSeconds);
    // curl keeps no store read from a folder of certificates: with a bundle, which
    // holds the same certificates where the system makes both, the bundle alone.
    char* bundle = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle && *bundle) {
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_SHARE, multi->share());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlHooks::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHooks::body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (!multi->add(this)) {
        qstrncpy(m_errorBuffer.data(), "curl could not take the request", CURL_ERROR_SIZE);
        stop();
        return false;
    }
    m_multi = std::move(multi);
    return true;
}

void CurlRequest::pause() {
    if (!m_easy || m_done) {
        return;
    }
    curl_easy_pause(m_easy, CURLPAUSE_RECV);
}

// A callback that fails on the bytes handed over here fails only this call, not the
// transfer, so its failure ends the request here.
void CurlRequest::resume() {
    if (!m_easy || m_done) {
        return;
    }
    const CURLcode result = curl_easy_pause(m_easy, CURLPAUSE_CONT);
    if (result != CURLE_OK) {
        m_result = int(result);
        m_done = true;
    }
}

void CurlRequest::stop() {
    if (m_multi) {
        m_multi->remove(this);
    }
    if (m_easy) {
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    // Last: the easy handle used the multi's share.
    m_multi.reset();
    curl_slist_free_all(static_cast<curl_slist*>(m_headers));
    m_headers = nullptr;
}

QString CurlRequest::errorDetail() const {
    const QString detail = QString::fromLocal8Bit(m_errorBuffer.constData()).trimmed();
    if (!detail.isEmpty()) {
        return detail;
    }
    return QString::fromLatin1(curl_easy_strerror(CURLcode(m_result)));
}

void CurlRequest::endTurn() {
    if (!m_multi) {
        return;
    }
    const QPointer<CurlRequest> alive(this);
    if (m_callbacks.turnEnded) {
        m_callbacks.turnEnded();
    }
    if (alive && m_done) {
        stop();
    }
}

} // namespace net
