#include "support/systemproxy.h"

#include <proxy.h>

#include <mutex>

namespace {

// libproxy reads the environment and, through its plug-ins, the desktop's own
// settings, as Qt's proxy lookup does on Linux; asked directly, the process
// needs neither Qt's network module nor the thread Qt keeps for it.
class ProxyFactory {
public:
    ProxyFactory() : m_factory(px_proxy_factory_new()) {}
    ~ProxyFactory() {
        if (m_factory) {
            px_proxy_factory_free(m_factory);
        }
    }
    ProxyFactory(const ProxyFactory&) = delete;
    ProxyFactory& operator=(const ProxyFactory&) = delete;

    // libproxy is not safe to ask from two threads at once.
    QList<QByteArray> proxiesFor(const QByteArray& address) {
        const std::lock_guard lock(m_mutex);
        QList<QByteArray> found;
        if (!m_factory) {
            return found;
        }
        char** proxies = px_proxy_factory_get_proxies(m_factory, address.constData());
        for (char** proxy = proxies; proxy && *proxy; ++proxy) {
            found.append(QByteArray(*proxy));
        }
        px_proxy_factory_free_proxies(proxies);
        return found;
    }

private:
    std::mutex m_mutex;
    pxProxyFactory* m_factory;
};

} // namespace

QByteArray systemProxyFor(const QUrl& url) {
    static ProxyFactory factory;
    for (const QByteArray& entry : factory.proxiesFor(url.toEncoded())) {
        const QUrl proxy = QUrl::fromEncoded(entry, QUrl::StrictMode);
        const QString scheme = proxy.scheme();
        QString curlScheme;
        if (scheme == QLatin1String("direct")) {
            return "";
        }
        if (scheme == QLatin1String("http")) {
            curlScheme = QStringLiteral("http");
        } else if (scheme == QLatin1String("socks") || scheme == QLatin1String("socks5")) {
            // The proxy resolves the name, as a SOCKS5 client of Qt's lets it.
            curlScheme = QStringLiteral("socks5h");
        } else {
            continue; // a kind curl is not told to use here (socks4, pac+..., ftp)
        }
        if (proxy.host().isEmpty()) {
            continue;
        }
        return curlProxyAddress(curlScheme, proxy.host(), proxy.port(),
                                proxy.userName(QUrl::FullyDecoded),
                                proxy.password(QUrl::FullyDecoded));
    }
    return "";
}
