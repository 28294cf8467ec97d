#pragma once

#include <QNetworkRequest>
#include <QUrl>

class QNetworkAccessManager;

namespace net {

// The manager every download of the program shares, on the UI thread: system proxy
// settings, redirects only where they are no less safe than the original address.
QNetworkAccessManager& networkManager();

// A GET request that always goes to the server, never to a cache.
QNetworkRequest makeRequest(const QUrl& url);

// How long a download may go without receiving anything before it counts as failed.
int defaultStallTimeoutMs();
void setDefaultStallTimeoutMs(int ms);

} // namespace net
