// Downloads one URL into a file through StreamingDownload and reports the time
// from the request to the verified file, and the peak resident memory.

#include "update/download/streamingdownload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

// Returns 2 for wrong arguments, 1 for a failed download and 0 when the result is Written or
// Unchanged.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    // Without the read-back from the medium, to show what it costs.
    const bool verify = !args.removeOne(QStringLiteral("--no-verify"));
    // removeOne has already taken the switch out, so it may stand anywhere; program name, URL and
    // target must remain.
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: bench_download [--no-verify] URL TARGET\n";
        return 2;
    }
    net::StreamingDownload job(QUrl(args[1]), net::DownType::Firmware, args[2]);
    job.setVerifyMedium(verify);
    // Stays 0 when no progress signal reports received equal to total, for example when the job
    // fails early.
    double receivedAt = 0;
    QObject::connect(&job, &net::StreamingDownload::progress, &app,
                     [&](qint64 received, qint64 total) {
                         if (received == total) {
                             receivedAt = double(clock.nsecsElapsed()) / 1e9;
                         }
                     });
    double seconds = 0;
    // The gap to receivedAt is the work after the last byte: 2.0 s received and 2.5 s finished
    // leave half a second for it.
    QObject::connect(&job, &net::StreamingDownload::finished, &app, [&] {
        seconds = double(clock.nsecsElapsed()) / 1e9;
        app.quit();
    });
    // Started from inside the event loop: a quit() before exec() has no effect, so a job finishing
    // at once would leave exec() waiting for ever.
    QTimer::singleShot(0, &app, [&] {
        clock.start();
        job.start();
    });
    app.exec();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto result = job.result();
    const bool ok = result == net::StreamingDownload::Result::Written ||
                    result == net::StreamingDownload::Result::Unchanged;
    out << "result=" << (ok ? "ok" : "failed") << " bytes=" << QFileInfo(args[2]).size()
        << " seconds=" << QString::number(seconds, 'f', 4)
        << " received_at=" << QString::number(receivedAt, 'f', 4)
        << " maxrss_kib=" << usage.ru_maxrss << '\n';
    if (!ok) {
        QTextStream(stderr) << "bench_download: " << job.errorText() << '\n';
    }
    return ok ? 0 : 1;
}
