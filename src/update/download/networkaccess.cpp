#include "networkaccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QPointer>

namespace net {

namespace {

int g_stallTimeoutMs = 30000;

} // namespace

QNetworkAccessManager& networkManager() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        // Owned by the application so that it goes before the network stack does.
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *manager;
}

QNetworkRequest makeRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tarmik:INET"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // Without compression the bytes received are the file's bytes, and
    // Content-Length counts them.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

int defaultStallTimeoutMs() {
    return g_stallTimeoutMs;
}

void setDefaultStallTimeoutMs(int ms) {
    g_stallTimeoutMs = ms;
}

} // namespace net
