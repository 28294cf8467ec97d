/*
 * Takes one stick through a whole update, from the questions to the success message. start()
 * checks and confirms, readProgramFiles() loads the local files, connectionTest() leads to
 * download() for the firmware, afterFirmware() adds the settings if some were chosen, and
 * afterDownloads() copies the local files and reports. A step follows only when the one before it
 * succeeded; the other ways out show a message or go straight to finish(). m_outcome is the shared
 * state: once it is no longer Running, late signals and closing message boxes do not carry the run
 * on.
 */
#include "stickupdate.h"

#include "support/msgbox.h"
#include "support/replacement.h"
#include "support/shell.h"
#include "update/download/contentdigest.h"
#include "update/download/partfile.h"
#include "update/download/streamingdownload.h"
#include "update/download/urlfetch.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

const QString kRetryLine =
    QStringLiteral("Prüfen Sie Ihre Internetverbindung oder versuchen es später nochmal.");
const QString kWriteTitle = QStringLiteral("Schreibfehler");
// autorun.inf and the icon are a few kilobytes; a FIFO, a device or a huge
// file put there must neither block the run nor fill the memory.
constexpr qint64 kMaxProgramFileBytes = 4 * 1024 * 1024;

// Counts 1024 * 1024 bytes to the megabyte and writes a German comma: 5767168 bytes become "5,50
// MB".
QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 2).replace(u'.', u',') +
           QStringLiteral(" MB");
}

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

QString stickRemovedText() {
    return QStringList{"Der USB-Stick wurde entfernt!",
                       "Das Update wurde abgebrochen. Stecken Sie den USB-Stick wieder ein und "
                       "versuchen Sie es nochmal."}
        .join(vbCrLf);
}

StickUpdateRun::StickUpdateRun(StickUpdateView& view, const Catalogue& catalogue, int selFirm,
                               int selSett, ServerAddresses servers, QString programFolder,
                               QObject* parent)
    : StickUpdateControl(parent), m_view(view), m_catalogue(catalogue), m_selFirm(selFirm),
      m_selSett(selSett), m_servers(std::move(servers)), m_programFolder(std::move(programFolder)) {
}

// A run deleted midway ends like an aborted one, so finished is still emitted, from inside the
// destructor; a receiver must not delete the run again.
StickUpdateRun::~StickUpdateRun() {
    abort();
}

// Shows a box and tells whether the run still goes on afterwards; the button pressed comes through
// answer, which stays unset when the result is false. False means that the run has ended or is
// gone, so the functions that call this return without touching a member.
bool StickUpdateRun::ask(const QString& prompt, int style, const QString& title, int* answer,
                         const QString& detail) {
    // The box lets every event through: the window may close, the stick may
    // go, and this run may be aborted or even deleted before it returns.
    const QPointer<StickUpdateRun> self(this);
    const int given = MsgBox(prompt, style, title, detail);
    // The order of the two tests matters: m_outcome may be read only if the object still exists.
    if (self.isNull() || m_outcome != StickUpdateOutcome::Running) {
        return false;
    }
    if (answer != nullptr) {
        *answer = given;
    }
    return true;
}

// False only for a second call. True says that the start was taken, not that an update is under
// way: a refusal is told through finished, which may come before this returns.
bool StickUpdateRun::start() {
    if (m_started) {
        return false;
    }
    m_started = true;
    // The range is tested before the index is used, since the cast would turn -1 into a huge one.
    if (m_selFirm < 0 || m_selFirm >= kModelCount ||
        !m_catalogue.models[std::size_t(m_selFirm)].offered()) {
        if (ask(QStringLiteral("Bitte wählen Sie zuerst einen Orvanta Receivertype."),
                vbInformation, QStringLiteral("Keine Auswahl"))) {
            finish(StickUpdateOutcome::NoChoice);
        }
        return true;
    }
    // The stick the user sees while confirming is the one written to, or none;
    // a root whose volume is gone measures nothing and is not "full".
    m_target = m_view.captureStick();
    if (!m_target) {
        reportStickRemoved();
        return true;
    }
    // The free-space test is in bytes, whatever unit the panel shows.
    if (m_view.measureStickFree() < kMinimumFreeBytes) {
        if (ask(QStringList{"Sie benötigen mindestens 5 MB freien Speicherplatz am USB-Stick!",
                            "Löschen Sie unbenötigte Daten und versuchen Sie es nochmal."}
                    .join(vbCrLf),
                vbCritical, QStringLiteral("Zuwenig Speicher verfügbar !"))) {
            finish(StickUpdateOutcome::NotEnoughSpace);
        }
        return true;
    }
    const CatalogueModel& model = m_catalogue.models[std::size_t(m_selFirm)];
    // A setting this model does not offer falls back to -1, which means no settings file, rather
    // than failing the run. The names are shifted by one to make room for that: -1 reads entry 0,
    // and 2 reads entry 3.
    const int variant = model.variantOffered(m_selSett) ? m_selSett : -1;
    const QString settName = settNames()[std::size_t(variant + 1)];
    int answer = vbCancel;
    if (!ask(QStringList{"Sie haben folgende Update Optionen gewählt:",
                         "Receiver: Orvanta " + model.FirmName, "Settings: " + settName, "",
                         "Updaten mit OK ?"}
                 .join(vbCrLf),
             vbOKCancel, QStringLiteral("Wollen Sie updaten ?"), &answer)) {
        return true;
    }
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
                                 m_target->root()};
    // The local files are read before anything is fetched, so a missing one ends the run while the
    // stick is still unchanged. The stick is looked at again because the confirmation may have
    // stood open for a long time.
    if (!readProgramFiles() || !stickStillThere()) {
        return true;
    }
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
    // m_started keeps a run that never began from emitting finished. The test of m_outcome keeps
    // an ended one from emitting it twice, also when cancel() above has already led to finish()
    // through the Cancelled result.
    if (m_outcome == StickUpdateOutcome::Running && m_started) {
        // Closed while the success message is open: the stick holds the update.
        finish(m_reporting ? StickUpdateOutcome::Succeeded : StickUpdateOutcome::Aborted);
    }
}

// Does something only while a transfer is going and the stick is really gone, so it can be called
// on mere suspicion. Between transfers the steps look for themselves through stickStillThere().
void StickUpdateRun::stickMayHaveLeft() {
    if (!running() || !m_transferring || !m_target || m_target->stillMounted()) {
        return;
    }
    // The flags are set before the jobs are stopped. Should a job report back at once, its handler
    // finds m_removalReported and stays silent, so the user gets one message about the removal and
    // no connection or write error on top.
    m_transferring = false;
    m_removalReported = true;
    m_stickGone = true;
    if (m_test) {
        m_test->abort();
    }
    if (m_download) {
        m_download->cancel();
        m_view.downloadEnded();
    }
    reportStickRemoved();
}

// More than a query: when the stick is gone this shows the message and ends the run, so a caller
// has nothing left to report.
bool StickUpdateRun::stickStillThere() {
    if (m_target && m_target->stillMounted()) {
        return true;
    }
    reportStickRemoved();
    return false;
}

// Fetches usb-list.csv only to see that the server answers; the body is not parsed, it just must
// not be empty. Nothing has been written to the stick yet, so a failure here leaves it as it was.
void StickUpdateRun::connectionTest() {
    const QUrl url = serverFileUrl(m_servers.updateServerBase, QStringLiteral("usb-list.csv"));
    auto* test = new net::UrlFetch(url, net::DownType::Catalogue, this);
    m_test = test;
    connect(
        test, &net::UrlFetch::finished, this, [this, test, url](bool ok, const QByteArray& body) {
            test->deleteLater();
            if (m_outcome != StickUpdateOutcome::Running || m_removalReported) {
                return;
            }
            m_transferring = false;
            if (!ok || body.isEmpty()) {
                // The address tried, so a wrong setting shows.
                const QString why =
                    url.toDisplayString() + QStringLiteral(": ") +
                    (ok ? tr("Der Server hat eine leere Antwort gesendet.") : test->errorText());
                if (ask(QStringList{"Es konnte keine Verbindung hergestellt werden!", kRetryLine}
                            .join(vbCrLf),
                        vbCritical, QStringLiteral("Verbindungs-Fehler"), nullptr, why)) {
                    finish(StickUpdateOutcome::NoConnection);
                }
                return;
            }
            download(m_choice.firmFile, int(net::DownType::Firmware),
                     &StickUpdateRun::afterFirmware);
        });
    // Set before start(): set afterwards, it would overwrite the false of a fetch that finished at
    // once and leave the run looking busy.
    m_transferring = true;
    test->start();
}

// Loads name + ".txt" from the server and puts it on the stick as plain name, then goes on with
// next: afterFirmware() for the firmware, afterDownloads() for the settings. next is called only
// for Written or Unchanged with the stick still there.
void StickUpdateRun::download(const QString& name, int downType, void (StickUpdateRun::*next)()) {
    if (!stickStillThere()) {
        return;
    }
    auto* job = new net::StreamingDownload(
        serverFileUrl(m_servers.updateServerBase, name + QStringLiteral(".txt")),
        net::DownType(downType), m_target->place(name), this);
    m_download = job;
    // Forgets the size of the file before. A failure ahead of the first progress signal then
    // carries -1, and writeFailureText() leaves the figures out instead of giving those of another
    // file.
    m_expectedSize = -1;
    // Only notes the loss and refuses the write. A message box here would let events through in
    // the middle of the job's work, so the message waits for the finished handler, which reads
    // m_stickGone.
    job->setWriteGuard([this]() -> QString {
        if (m_target && m_target->stillMounted()) {
            return {};
        }
        m_stickGone = true;
        return tr("Der USB-Stick ist nicht mehr eingehängt.");
    });
    connect(job, &net::StreamingDownload::status, this,
            [this](const QString& text, const QString& tip) { m_view.setUpdateStatus(text, tip); });
    connect(job, &net::StreamingDownload::progress, this,
            [this, name](qint64 received, qint64 total) {
                m_expectedSize = total;
                m_view.setDownloadProgress(name, received, total);
            });
    connect(job, &net::StreamingDownload::finished, this,
            [this, job, name, next](net::StreamingDownload::Result result) {
                job->deleteLater();
                if (m_outcome != StickUpdateOutcome::Running || m_removalReported) {
                    return;
                }
                // Cleared before a box can open below, so that stickMayHaveLeft() does not add a
                // second message while one is showing.
                m_transferring = false;
                m_view.downloadEnded();
                switch (result) {
                case net::StreamingDownload::Result::Written:
                case net::StreamingDownload::Result::Unchanged:
                    // An unchanged file may have been compared on a stick
                    // that went away meanwhile.
                    if (stickStillThere()) {
                        // Holds only files that are complete on the stick; the failure messages
                        // list them as already new. An unchanged file counts too, as it has the
                        // new content already.
                        m_done << name;
                        (this->*next)();
                    }
                    return;
                case net::StreamingDownload::Result::FetchFailed:
                    reportFetchFailure(name, job->errorText());
                    return;
                case net::StreamingDownload::Result::WriteFailed:
                    // Both tests are needed: the guard may have missed the stick although it is
                    // back by now, or the stick may have left after the guard's last look. Either
                    // way the removal is the cause to name, not the failed write.
                    if (m_stickGone || !m_target->stillMounted()) {
                        reportStickRemoved();
                    } else {
                        reportWriteFailure(name, job->writeFailure(), job->osError(),
                                           job->errorText());
                    }
                    return;
                case net::StreamingDownload::Result::Cancelled:
                    finish(StickUpdateOutcome::Aborted);
                    return;
                }
            });
    m_transferring = true;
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
    m_view.stickFreeChanged();
    if (!copyFromProgramFolder(QStringLiteral("autorun.inf"), m_autorun) ||
        !copyFromProgramFolder(QStringLiteral("orvantastick.ico"), m_icon)) {
        return;
    }
    // If abort() comes while the box is open, the run ends as Succeeded and ask() returns false,
    // so the distributor's page opens only after the user has closed the box in a run that still
    // goes on.
    m_reporting = true;
    if (!ask(updateSucceededText(m_servers.distributorPageAddress), vbOKOnly,
             QStringLiteral("Update erfolgreich"))) {
        return;
    }
    ShellOpen(m_servers.distributorPageAddress);
    finish(StickUpdateOutcome::Succeeded);
}

// Loads both local files into memory and stops at the first one that cannot be used. The copies at
// the end are made from these bytes, so changes in the program folder during the downloads have no
// effect on the stick.
bool StickUpdateRun::readProgramFiles() {
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("autorun.inf"), &m_autorun},
                                      std::pair{QStringLiteral("orvantastick.ico"), &m_icon}}) {
        // Joined without a separator, so m_programFolder has to end with one.
        const QString path = m_programFolder + name;
        QString problem;
        switch (osfile::readRegular(path, kMaxProgramFileBytes, *bytes)) {
        case osfile::ReadResult::Ok:
            // Goes on with the next file of the loop; each break instead leaves the switch for the
            // message below it.
            continue;
        case osfile::ReadResult::Missing:
            problem =
                QStringLiteral("Die Datei ") + name + QStringLiteral(" fehlt im Programmordner.");
            break;
        case osfile::ReadResult::NotRegular:
            problem = QStringLiteral("Die Datei ") + name +
                      QStringLiteral(" im Programmordner ist keine gewöhnliche Datei.");
            break;
        case osfile::ReadResult::TooLarge:
            problem = QStringLiteral("Die Datei ") + name +
                      QStringLiteral(" im Programmordner ist zu groß.");
            break;
        case osfile::ReadResult::Failed:
            problem = QStringLiteral("Die Datei ") + name +
                      QStringLiteral(" im Programmordner konnte nicht gelesen werden.");
            break;
        }
        if (ask(problem, vbCritical, kWriteTitle, nullptr, QDir::toNativeSeparators(path))) {
            finish(StickUpdateOutcome::WriteFailed);
        }
        return false;
    }
    return true;
}

bool StickUpdateRun::copyFromProgramFolder(const QString& name, const QByteArray& bytes) {
    if (!stickStillThere()) {
        return false;
    }
    // Written beside the target, read back and moved over it like a download,
    // so a link or a special file at the name is replaced, never followed.
    net::PartFile target(m_target->place(name));
    net::ContentDigest digest;
    digest.add(bytes);
    // The chain stops at the first step that fails. The stick is looked at once more between
    // write() and commit() because commit() is what replaces the old file, and the digest of the
    // bytes in memory is what the copy on the stick is held against.
    const bool ok = target.create() && target.write(bytes) && stickStillThere() &&
                    target.commit(bytes.size(), digest.result());
    if (m_outcome != StickUpdateOutcome::Running) {
        return false;
    }
    if (!ok) {
        // Until here this held the size of the last download; a full stick must be reported with
        // what this file needs.
        m_expectedSize = bytes.size();
        reportWriteFailure(name, target.failure(), target.osError(), target.errorText());
        return false;
    }
    m_done << name;
    return true;
}

void StickUpdateRun::reportFetchFailure(const QString& name, const QString& why) {
    if (ask(withReplacedNote(
                QStringList{"Die Datei " + name + " konnte nicht vollständig geladen werden!",
                            kRetryLine}
                    .join(vbCrLf),
                name),
            vbCritical, QStringLiteral("Verbindungs-Fehler"), nullptr, why)) {
        finish(StickUpdateOutcome::FetchFailed);
    }
}

// The read-back test comes first, so its text wins whatever osError holds. The known system errors
// follow, and any other value, 0 included, gets the general advice at the end.
QString writeFailureText(const QString& name, net::PartFile::Failure failure, int osError,
                         const SpaceFigures& space) {
    if (failure == net::PartFile::Failure::ReadBackDiffers) {
        return QStringList{"Der USB-Stick hat für die Datei " + name +
                               " andere Daten zurückgeliefert, als geschrieben wurden!",
                           "Der USB-Stick ist vermutlich defekt oder hat weniger Speicher, als er "
                           "angibt. Verwenden Sie einen anderen USB-Stick."}
            .join(vbCrLf);
    }
    if (osError == ENAMETOOLONG) {
        return QStringList{"Der Dateiname " + name +
                               " ist für das Dateisystem des USB-Sticks zu lang!",
                           "Die Datei kann auf diesem USB-Stick nicht gespeichert werden."}
            .join(vbCrLf);
    }
    if (osError == ENOSPC) {
        QStringList lines{"Auf dem USB-Stick ist nicht genug Platz für die Datei " + name + "!"};
        // A negative figure means unknown, such as the -1 that download() sets before the length
        // has arrived; the line with numbers is then left out.
        if (space.needed >= 0 && space.free >= 0) {
            lines << "Benötigt: " + megabytes(space.needed) + ", frei: " + megabytes(space.free) +
                         ".";
            // The new file is written beside the old one, which goes only
            // once the new one is complete.
            if (space.old > 0 && space.needed > space.free &&
                space.needed <= space.free + space.old) {
                // With 10 MB needed, 4 MB free and 8 MB in the old file, 10 is more than 4 but not
                // more than 4 + 8, so only the need for both at once stands in the way. With 3 MB
                // in the old file, replacing it would not be enough either, and this line is not
                // shown.
                lines << "Während des Updates braucht der USB-Stick Platz für die alte (" +
                             megabytes(space.old) + ") und die neue Datei zugleich.";
            }
        }
        lines << QStringLiteral("Löschen Sie unbenötigte Daten und versuchen Sie es nochmal.");
        return lines.join(vbCrLf);
    }
    if (osError == EROFS) {
        return QStringList{"Die Datei " + name +
                               " konnte nicht geschrieben werden: der USB-Stick ist "
                               "schreibgeschützt!",
                           "Heben Sie den Schreibschutz auf und versuchen Sie es nochmal."}
            .join(vbCrLf);
    }
    return QStringList{"Die Datei " + name + " konnte nicht auf den USB-Stick geschrieben werden!",
                       "Prüfen Sie, ob der USB-Stick eingesteckt und nicht schreibgeschützt ist."}
        .join(vbCrLf);
}

// Empty as long as nothing is done, so a failure on the very first file adds no note to its
// message.
QString replacedFilesNote(const QStringList& done, const QStringList& notDone) {
    if (done.isEmpty()) {
        return {};
    }
    QStringList lines{QStringLiteral("Schon neu auf dem USB-Stick: ") +
                      done.join(QStringLiteral(", "))};
    if (!notDone.isEmpty()) {
        lines << QStringLiteral("Noch die alten Dateien (oder keine): ") +
                     notDone.join(QStringLiteral(", "));
    }
    return lines.join(vbCrLf);
}

// The failed file comes first, then the planned ones not yet done, in the order they are written.
// If the settings file fails after the firmware, the list is the settings file, autorun.inf and
// orvantastick.ico.
QStringList StickUpdateRun::notDone(const QString& failed) const {
    QStringList planned{m_choice.firmFile};
    if (!m_choice.settFile.isEmpty()) {
        planned << m_choice.settFile;
    }
    planned << QStringLiteral("autorun.inf") << QStringLiteral("orvantastick.ico");
    QStringList left{failed};
    for (const QString& name : planned) {
        if (name != failed && !m_done.contains(name)) {
            left << name;
        }
    }
    return left;
}

QString StickUpdateRun::withReplacedNote(const QString& text, const QString& failed) const {
    const QString note = replacedFilesNote(m_done, notDone(failed));
    return note.isEmpty() ? text : text + vbCrLf + vbCrLf + note;
}

void StickUpdateRun::reportWriteFailure(const QString& name, net::PartFile::Failure failure,
                                        int osError, const QString& why) {
    // Filled only for a full stick, the one case whose text uses the figures. Free space is
    // measured anew, after the failed write, and old stays 0 when there is no file of that name,
    // which drops the hint about old and new needing room together.
    SpaceFigures space;
    if (osError == ENOSPC) {
        space.needed = m_expectedSize;
        space.free = qint64(m_view.measureStickFree());
        const QFileInfo old(m_choice.stickRoot + name);
        space.old = old.isFile() ? old.size() : 0;
    }
    if (ask(withReplacedNote(writeFailureText(name, failure, osError, space), name), vbCritical,
            kWriteTitle, nullptr, why)) {
        finish(StickUpdateOutcome::WriteFailed);
    }
}

// Serves both a stick that was never found and one that was lost; the detail tells the two apart
// by whether m_target is set. The outcome is WriteFailed even if nothing had been written yet, as
// when start() finds no stick.
void StickUpdateRun::reportStickRemoved() {
    if (ask(stickRemovedText(), vbCritical, kWriteTitle, nullptr,
            m_target ? tr("%1 ist nicht mehr der eingehängte USB-Stick.").arg(m_target->root())
                     : tr("Kein eingehängter USB-Stick."))) {
        finish(StickUpdateOutcome::WriteFailed);
    }
}

void StickUpdateRun::finish(StickUpdateOutcome outcome) {
    // Set before the view or a receiver is called, so that anything coming back into the run from
    // there finds it ended. The signal goes last, as a receiver may react to it by letting the run
    // go.
    m_outcome = outcome;
    // The panel may already read "Update abgeschlossen": it must not stay so.
    if (outcome == StickUpdateOutcome::FetchFailed || outcome == StickUpdateOutcome::WriteFailed) {
        m_view.setUpdateStatus(QStringLiteral("Update fehlgeschlagen"),
                               QStringLiteral("Das Update wurde nicht vollständig auf den "
                                              "USB-Stick geschrieben."));
    }
    emit finished(outcome);
}
