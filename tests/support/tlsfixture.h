#pragma once

// HTTPS in tests: certificates made for each run by
// tests/support/tls/make-test-certificates.sh, and the system's trusted
// certificates extended by the test authority inside a private mount
// namespace only, where libcurl finds it as it finds any other.

#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

class TestCertificates {
public:
    // InPrivateMounts: the test authority is also trusted by the system store,
    // which only a private mount namespace may change (trustInPrivateMounts).
    enum class Trust { Nowhere, InPrivateMounts };
    explicit TestCertificates(Trust trust = Trust::Nowhere);

    // Empty once made, else why they could not be.
    const QString& error() const { return m_error; }
    // "ca.pem", "server.pem", "self-signed.key", ...
    QString file(const QString& name) const { return m_folder.filePath(name); }
    // The certificate and key named "server", "other-name" or "self-signed".
    QSslConfiguration server(const QString& name) const;

private:
    QTemporaryDir m_folder;
    QString m_error;
};

// The file libcurl reads the system's trusted certificates from.
QString systemCertificateBundle();

// Only inside a private mount namespace: the system bundle with caFile's
// certificates added, bind-mounted over it (the copy is made in scratch, which
// must outlive the namespace's use of it). Empty on success, else why not.
QString trustInPrivateMounts(const QString& caFile, const QString& scratch);
