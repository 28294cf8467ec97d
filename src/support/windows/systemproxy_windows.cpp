/*
 * Turns the first proxy in Qt's list that curl can be given into an address; an empty result means
 * a direct connection.
 */
#include "support/systemproxy.h"

#include <QList>
#include <QNetworkProxyFactory>

// Qt reads the system's settings (WinHTTP's, the browser's automatic
// configuration included).
QByteArray systemProxyFor(const QUrl& url) {
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        QByteArray scheme;
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
            // A direct entry ends the search, even if proxies follow it.
            return "";
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            scheme = "http";
            break;
        case QNetworkProxy::Socks5Proxy:
            // With socks5h the proxy resolves the host name, not this machine.
            scheme = "socks5h";
            break;
        default:
            // Goes on to the next proxy.
            continue;
        }
        return curlProxyAddress(QString::fromLatin1(scheme), proxy.hostName(), proxy.port(),
                                proxy.user(), proxy.password());
    }
    return "";
}
