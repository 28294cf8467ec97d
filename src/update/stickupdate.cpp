#include "stickupdate.h"

#include "support/msgbox.h"
#include "support/shell.h"
#include "update/download/streamingdownload.h"
#include "update/download/urlfetch.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QString kRetryLine =
    QStringLiteral("Prüfen Sie Ihre Internetverbindung oder versuchen es später nochmal.");

} // namespace

QString updateSucceededText(const QUrl& distributorPage) {
    return QStringList{"Update abgeschlossen",
                       "",
                       "Dieser Service wird KOSTENLOS zur Verfügung gestellt von",
                       "KELVORA AUSTRIA - " + distributorPage.host(),
                       "",
                       ""}
        .join(vbCrLf);
}

StickUpdateRun::StickUpdateRun(StickUpdateView& view, const Catalogue& catalogue, int selFirm,
                               int selSett, ServerAddresses servers, QString programFolder,
                               QObject* parent)
    : QObject(parent), m_view(view), m_catalogue(catalogue), m_selFirm(selFirm), m_selSett(selSett),
      m_servers(std::move(servers)), m_programFolder(std::move(programFolder)) {}

StickUpdateRun::~StickUpdateRun() {
    abort();
}

bool StickUpdateRun::start() {
    if (m_started) {
        return false;
    }
    m_started = true;
    if (m_selFirm < 0 || m_selFirm >= kModelCount ||
        !m_catalogue.models[std::size_t(m_selFirm)].offered()) {
        MsgBox(QStringLiteral("Bitte wählen Sie zuerst einen Orvanta Receivertype."), vbInformation,
               QStringLiteral("Keine Auswahl"));
        finish(StickUpdateOutcome::NoChoice);
        return true;
    }
    // The free-space test is in bytes, whatever unit the panel shows.
    if (m_view.measureStickFree() < kMinimumFreeBytes) {
        MsgBox(QStringList{"Sie benötigen mindestens 5 MB freien Speicherplatz am USB-Stick!",
                           "Löschen Sie unbenötigte Daten und versuchen Sie es nochmal."}
                   .join(vbCrLf),
               vbCritical, QStringLiteral("Zuwenig Speicher verfügbar !"));
        finish(StickUpdateOutcome::NotEnoughSpace);
        return true;
    }
    const CatalogueModel& model = m_catalogue.models[std::size_t(m_selFirm)];
    const int variant = model.variantOffered(m_selSett) ? m_selSett : -1;
    const QString settName = settNames()[std::size_t(variant + 1)];
    const int answer = MsgBox(QStringList{"Sie haben folgende Update Optionen gewählt:",
                                          "Receiver: Orvanta " + model.FirmName,
                                          "Settings: " + settName, "", "Updaten mit OK ?"}
                                  .join(vbCrLf),
                              vbOKCancel, QStringLiteral("Wollen Sie updaten ?"));
    if (answer != vbOK) {
        finish(StickUpdateOutcome::Cancelled);
        return true;
    }
    // From here on the run works on what was confirmed.
    m_choice = StickUpdateChoice{m_selFirm,
                                 variant,
                                 model.FirmName,
                                 model.FirmFile,
                                 variant >= 0 ? model.SettFile[std::size_t(variant)] : QString(),
                                 m_view.stickRoot()};
    connectionTest();
    return true;
}

void StickUpdateRun::abort() {
    if (m_test) {
        m_test->abort();
    }
    if (m_download) {
        m_download->cancel();
    }
    if (m_outcome == StickUpdateOutcome::Running && m_started) {
        finish(StickUpdateOutcome::Aborted);
    }
}

void StickUpdateRun::connectionTest() {
    auto* test =
        new net::UrlFetch(serverFileUrl(m_servers.updateServerBase, QStringLiteral("usb-list.csv")),
                          net::DownType::Catalogue, this);
    m_test = test;
    connect(test, &net::UrlFetch::finished, this, [this, test](bool ok, const QByteArray& body) {
        test->deleteLater();
        if (m_outcome != StickUpdateOutcome::Running) {
            return;
        }
        if (!ok || body.isEmpty()) {
            MsgBox(QStringList{"Es konnte keine Verbindung hergestellt werden!", kRetryLine}.join(
                       vbCrLf),
                   vbCritical, QStringLiteral("Verbindungs-Fehler"));
            finish(StickUpdateOutcome::NoConnection);
            return;
        }
        download(m_choice.firmFile, int(net::DownType::Firmware), &StickUpdateRun::afterFirmware);
    });
    test->start();
}

void StickUpdateRun::download(const QString& name, int downType, void (StickUpdateRun::*next)()) {
    auto* job = new net::StreamingDownload(
        serverFileUrl(m_servers.updateServerBase, name + QStringLiteral(".txt")),
        net::DownType(downType), m_choice.stickRoot + name, this);
    m_download = job;
    connect(job, &net::StreamingDownload::status, this,
            [this](const QString& text, const QString& tip) { m_view.setUpdateStatus(text, tip); });
    connect(job, &net::StreamingDownload::progress, this,
            [this, name](qint64 received, qint64 total) {
                m_view.setDownloadProgress(name, received, total);
            });
    connect(job, &net::StreamingDownload::finished, this,
            [this, job, name, next](net::StreamingDownload::Result result) {
                job->deleteLater();
                m_view.downloadEnded();
                if (m_outcome != StickUpdateOutcome::Running) {
                    return;
                }
                switch (result) {
                case net::StreamingDownload::Result::Written:
                case net::StreamingDownload::Result::Unchanged:
                    (this->*next)();
                    return;
                case net::StreamingDownload::Result::FetchFailed:
                    reportFetchFailure(name);
                    finish(StickUpdateOutcome::FetchFailed);
                    return;
                case net::StreamingDownload::Result::WriteFailed:
                    reportWriteFailure(name);
                    finish(StickUpdateOutcome::WriteFailed);
                    return;
                case net::StreamingDownload::Result::Cancelled:
                    finish(StickUpdateOutcome::Aborted);
                    return;
                }
            });
    job->start();
}

void StickUpdateRun::afterFirmware() {
    if (m_choice.variant >= 0) {
        download(m_choice.settFile, int(net::DownType::Settings), &StickUpdateRun::afterDownloads);
    } else {
        afterDownloads();
    }
}

void StickUpdateRun::afterDownloads() {
    m_view.setUpdateStatus(QStringLiteral("Update abgeschlossen"),
                           QStringLiteral("Update abgeschlossen."));
    m_view.measureStickFree();
    for (const QString& name :
         {QStringLiteral("autorun.inf"), QStringLiteral("orvantastick.ico")}) {
        if (!copyFromProgramFolder(name)) {
            finish(StickUpdateOutcome::WriteFailed);
            return;
        }
    }
    MsgBox(updateSucceededText(m_servers.distributorPageAddress), vbOKOnly,
           QStringLiteral("Update erfolgreich"));
    ShellOpen(m_servers.distributorPageAddress);
    finish(StickUpdateOutcome::Succeeded);
}

bool StickUpdateRun::copyFromProgramFolder(const QString& name) {
    QFile source(m_programFolder + name);
    if (!source.open(QIODevice::ReadOnly)) {
        MsgBox(QStringLiteral("Die Datei ") + name + QStringLiteral(" fehlt im Programmordner."),
               vbCritical, QStringLiteral("Schreibfehler"));
        return false;
    }
    const QByteArray bytes = source.readAll();
    const QString targetPath = m_choice.stickRoot + name;
    // Written beside and moved over the old file, then read back.
    QSaveFile target(targetPath);
    bool ok =
        target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size() && target.commit();
    if (ok) {
        QFile check(targetPath);
        ok = check.open(QIODevice::ReadOnly) && check.readAll() == bytes;
    }
    if (!ok) {
        reportWriteFailure(name);
    }
    return ok;
}

void StickUpdateRun::reportFetchFailure(const QString& name) {
    MsgBox(
        QStringList{"Die Datei " + name + " konnte nicht vollständig geladen werden!", kRetryLine}
            .join(vbCrLf),
        vbCritical, QStringLiteral("Verbindungs-Fehler"));
}

void StickUpdateRun::reportWriteFailure(const QString& name) {
    MsgBox(QStringList{"Die Datei " + name + " konnte nicht auf den USB-Stick geschrieben werden!",
                       "Prüfen Sie, ob der USB-Stick eingesteckt und nicht schreibgeschützt ist."}
               .join(vbCrLf),
           vbCritical, QStringLiteral("Schreibfehler"));
}

void StickUpdateRun::finish(StickUpdateOutcome outcome) {
    m_outcome = outcome;
    // The panel may already read "Update abgeschlossen": it must not stay so.
    if (outcome == StickUpdateOutcome::FetchFailed || outcome == StickUpdateOutcome::WriteFailed) {
        m_view.setUpdateStatus(QStringLiteral("Update fehlgeschlagen"),
                               QStringLiteral("Das Update wurde nicht vollständig auf den "
                                              "USB-Stick geschrieben."));
    }
    emit finished(outcome);
}
