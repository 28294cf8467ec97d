/*
 * Makes certificates for a test run with an external script and turns them into a server's TLS
 * configuration. On request it also makes the test authority trusted, by bind-mounting an extended
 * copy over the bundle libcurl reads. Failures come back as text, and an empty string means
 * success, so error() must be checked before the files are used.
 */
#include "support/tlsfixture.h"

#include "support/mountsandbox.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

TestCertificates::TestCertificates(Trust trust) {
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_folder.errorString();
        return;
    }
    QProcess make;
    // Puts the script's error output into the same stream, so that the message below can show it.
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(QStringLiteral("bash"),
               {QStringLiteral(ORVANTA_MAKE_TEST_CERTIFICATES), m_folder.path()});
    // waitForFinished is also false when bash cannot start or 30 seconds pass. The exit code means
    // something only after a normal exit, so that is checked first.
    if (!make.waitForFinished(30000) || make.exitStatus() != QProcess::NormalExit ||
        make.exitCode() != 0) {
        m_error = QStringLiteral("make-test-certificates.sh failed: ") +
                  QString::fromLocal8Bit(make.readAll()) + make.errorString();
        return;
    }
    if (trust == Trust::InPrivateMounts) {
        m_error = trustInPrivateMounts(file(QStringLiteral("ca.pem")), m_folder.path());
    }
}

QSslConfiguration TestCertificates::server(const QString& name) const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(QSslCertificate::fromPath(file(name + QStringLiteral(".pem"))));
    QFile key(file(name + QStringLiteral(".key")));
    if (key.open(QIODevice::ReadOnly)) {
        // Read as an elliptic-curve key in PEM, QSslKey's default encoding; a key of another
        // algorithm would load as null.
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    }
    // As a server, this asks the client for no certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

QString systemCertificateBundle() {
    CURL* curl = curl_easy_init();
    const char* path = nullptr;
    if (curl) {
        curl_easy_getinfo(curl, CURLINFO_CAINFO, &path);
    }
    // The path stays null if there is no handle or libcurl was built without a default bundle, and
    // the result is then empty.
    QString bundle = path ? QString::fromLocal8Bit(path) : QString();
    curl_easy_cleanup(curl);
    return bundle;
}

QString trustInPrivateMounts(const QString& caFile, const QString& scratch) {
    // Checked before anything is touched, since outside a private namespace the mount would cover
    // the bundle for other processes too.
    if (!mountsandbox::insidePrivateMounts()) {
        return QStringLiteral("not inside a private mount namespace");
    }
    const QString bundle = systemCertificateBundle();
    if (bundle.isEmpty() || !QFile::exists(bundle)) {
        return QStringLiteral("libcurl names no system certificate bundle that exists (\"%1\"; "
                              "package ca-certificates)")
            .arg(bundle);
    }
    QFile system(bundle);
    QFile ca(caFile);
    const QString extended = scratch + QStringLiteral("/ca-certificates.crt");
    QFile out(extended);
    if (!system.open(QIODevice::ReadOnly) || !ca.open(QIODevice::ReadOnly) ||
        !out.open(QIODevice::WriteOnly)) {
        return QStringLiteral("cannot copy the system bundle to %1").arg(extended);
    }
    // The line break keeps the last line of the bundle apart from the first line of the added
    // certificate, even if the bundle ends without one.
    out.write(system.readAll() + '\n' + ca.readAll());
    // Closing flushes QFile's buffer, so the whole file is there before it is mounted.
    out.close();
    if (::mount(QFile::encodeName(extended).constData(), QFile::encodeName(bundle).constData(),
                nullptr, MS_BIND, nullptr) != 0) {
        return QStringLiteral("cannot bind-mount over %1: %2")
            .arg(bundle, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return {};
}
