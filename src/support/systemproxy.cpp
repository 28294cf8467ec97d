#include "support/systemproxy.h"

QByteArray curlProxyAddress(const QString& scheme, const QString& host, int port,
                            const QString& user, const QString& password) {
    QUrl address;
    address.setScheme(scheme);
    address.setHost(host);
    // No proxy listens on port 0: a name without a port gets curl's default.
    address.setPort(port > 0 ? port : -1);
    // Plain text in, so a '%' or '@' in a password stays part of it.
    address.setUserName(user, QUrl::DecodedMode);
    address.setPassword(password, QUrl::DecodedMode);
    return address.toEncoded();
}
