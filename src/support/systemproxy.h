#pragma once

#include <QByteArray>
#include <QUrl>

// The proxy the system's settings name for this address, as curl takes it
// ("http://host:port", "socks5h://..."); "" means none, which also keeps curl
// from looking on its own.
QByteArray systemProxyFor(const QUrl& url);

// The address curl takes for a proxy the system named; a port of 0 or -1 means
// none, so curl uses its default. For the per-system lookups.
QByteArray curlProxyAddress(const QString& scheme, const QString& host, int port,
                            const QString& user, const QString& password);
