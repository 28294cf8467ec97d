/*
 * Command line front end of the demo server: it checks the port and the folder, starts listening,
 * prints the address and runs the event loop. Wrong arguments end it with 2, a port it cannot
 * listen on with 1.
 */
#include "demoserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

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
    parser.addOptions({rootOption, portOption, quietOption});
    // Ends the program itself for --help and for unknown options.
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // "-1" and "abc" fail to parse. 70000 parses, but the cast to quint16 below would turn it into
    // 4464.
    if (!portOk || port > 65535) {
        err << "orvanta-demo-server: invalid port " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    DocRoot root(parser.value(rootOption));
    if (!root.isValid()) {
        err << "orvanta-demo-server: not a folder: " << parser.value(rootOption) << Qt::endl;
        return 2;
    }

    // Declared before the server, which keeps a pointer to it, and so destroyed after it.
    QTextStream out(stdout);
    DemoServer server(root, parser.isSet(quietOption) ? nullptr : &out);
    // Listening comes before the address is printed: only then is the port known if 0 was given,
    // and a script can connect at once.
    if (!server.listen(quint16(port))) {
        err << "orvanta-demo-server: cannot listen on 127.0.0.1:" << port << ": "
            << server.errorString() << Qt::endl;
        return 1;
    }
    // Scripts that ask for port 0 read the port from this line.
    out << "Serving " << root.path() << " on http://127.0.0.1:" << server.port() << "/" << Qt::endl;
    return app.exec();
}
