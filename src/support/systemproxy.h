#pragma once

#include <QByteArray>
#include <QUrl>

// The proxy the system's settings name for this address, as curl takes it
// ("http://host:port", "socks5h://..."); "" means none, which also keeps curl
// from looking on its own.
QByteArray systemProxyFor(const QUrl& url);
