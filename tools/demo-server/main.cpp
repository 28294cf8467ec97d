#include "demoserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

#include <cstdio>

namespace {

// The certificate file may hold the chain after the server's own certificate.
std::optional<QSslConfiguration> tlsFrom(const QString& certificateFile, const QString& keyFile,
                                         QString& error) {
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(
        certificateFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (chain.isEmpty()) {
        error = QStringLiteral("no PEM certificate in ") + certificateFile;
        return std::nullopt;
    }
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error =
            QStringLiteral("cannot read ") + keyFile + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    const QByteArray pem = file.readAll();
    QSslKey key;
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        key = QSslKey(pem, algorithm);
        if (!key.isNull()) {
            break;
        }
    }
    if (key.isNull()) {
        error = QStringLiteral("no EC or RSA private key in PEM form in ") + keyFile;
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-demo-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves a folder over HTTP on 127.0.0.1, as the update server of the demo."));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"),
                                        QStringLiteral("Folder to serve (default: current)."),
                                        QStringLiteral("DIR"), QDir::currentPath());
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1; 0 picks a free one."),
                                        QStringLiteral("N"), QStringLiteral("8650"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Do not log requests."));
    const QCommandLineOption certificateOption(
        QStringLiteral("tls-certificate"),
        QStringLiteral("Serve HTTPS with this PEM certificate (chain after it)."),
        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("tls-key"),
                                       QStringLiteral("The PEM private key of --tls-certificate."),
                                       QStringLiteral("FILE"));
    parser.addOptions({rootOption, portOption, quietOption, certificateOption, keyOption});
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "orvanta-demo-server: invalid port " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    DocRoot root(parser.value(rootOption));
    if (!root.isValid()) {
        err << "orvanta-demo-server: not a folder: " << parser.value(rootOption) << Qt::endl;
        return 2;
    }

    std::optional<QSslConfiguration> tls;
    if (parser.isSet(certificateOption) != parser.isSet(keyOption)) {
        err << "orvanta-demo-server: --tls-certificate and --tls-key go together" << Qt::endl;
        return 2;
    }
    if (parser.isSet(certificateOption)) {
        QString error;
        tls = tlsFrom(parser.value(certificateOption), parser.value(keyOption), error);
        if (!tls) {
            err << "orvanta-demo-server: " << error << Qt::endl;
            return 2;
        }
    }

    QTextStream out(stdout);
    DemoServer server(root, parser.isSet(quietOption) ? nullptr : &out, nullptr, tls);
    if (!server.listen(quint16(port))) {
        err << "orvanta-demo-server: cannot listen on 127.0.0.1:" << port << ": "
            << server.errorString() << Qt::endl;
        return 1;
    }
    // Scripts that ask for port 0 read the port from this line.
    out << "Serving " << root.path() << " on " << (server.isSecure() ? "https" : "http")
        << "://127.0.0.1:" << server.port() << "/" << Qt::endl;
    return app.exec();
}
