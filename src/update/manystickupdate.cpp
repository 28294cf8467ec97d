/*
 * Updates several sticks in one run: it captures them, asks for consent, tests the server,
 * downloads each chosen file once into a private folder and then copies the files onto the sticks
 * side by side. Each step starts the next from its own ending, mostly through a finished signal.
 * One index means the same stick in m_sticks, m_targets and m_results. m_outcome leaves Running
 * exactly once, in finish(), and late signals and answered message boxes check it before they go
 * on. The functions at the top turn one stick's result into German text.
 */
#include "manystickupdate.h"

#include "support/msgbox.h"
#include "support/shell.h"
#include "update/download/streamingdownload.h"
#include "update/download/urlfetch.h"
#include "update/stickupdate.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>

namespace {

const QString kRetryLine =
    QStringLiteral("Prüfen Sie Ihre Internetverbindung oder versuchen es später nochmal.");

} // namespace

// Any kind but Succeeded reads as failed, Pending included, so this fits only sticks whose result
// is final.
QString stickResultWord(const StickResult& result) {
    return result.kind == StickResult::Kind::Succeeded ? QStringLiteral("erfolgreich")
                                                       : QStringLiteral("fehlgeschlagen");
}

// Gives an empty text for a stick that is pending or succeeded. Only WriteFailed gets past the
// first switch; there a failed read-back counts before the error number, and the number before the
// free detail text. With file "a.bin" and ENOSPC the result is "a.bin: Der USB-Stick ist voll.";
// without a file name the prefix is dropped.
QString stickResultReason(const StickResult& result) {
    const QString file = result.file.isEmpty() ? QString() : result.file + QStringLiteral(": ");
    switch (result.kind) {
    case StickResult::Kind::Pending:
    case StickResult::Kind::Succeeded:
        return {};
    case StickResult::Kind::NotEnoughSpace:
        // The figure is written out here, while start() tests against kMinimumFreeBytes; a change
        // to one needs the other.
        return QStringLiteral("Zuwenig Speicher verfügbar, mindestens 5 MB müssen frei sein.");
    case StickResult::Kind::Removed:
        return QStringLiteral("Der USB-Stick wurde entfernt.");
    case StickResult::Kind::Cancelled:
        return QStringLiteral("Das Update wurde abgebrochen.");
    case StickResult::Kind::WriteFailed:
        break;
    }
    if (result.failure == net::PartFile::Failure::ReadBackDiffers) {
        return file + QStringLiteral("Der USB-Stick hat andere Daten zurückgeliefert, als "
                                     "geschrieben wurden (defekt oder weniger Speicher, als er "
                                     "angibt).");
    }
    switch (result.osError) {
    case ENOSPC:
        return file + QStringLiteral("Der USB-Stick ist voll.");
    case EROFS:
        return file + QStringLiteral("Der USB-Stick ist schreibgeschützt.");
    case ENAMETOOLONG:
        return file + QStringLiteral("Der Dateiname ist für das Dateisystem des USB-Sticks zu "
                                     "lang.");
    default:
        break;
    }
    // Line breaks in the detail become blanks so that the reason stays on one line; the
    // replacement works on a copy because the result is const.
    return file + (result.detail.isEmpty()
                       ? QStringLiteral("Die Datei konnte nicht geschrieben werden.")
                       : QString(result.detail).replace(u'\n', u' '));
}

// m_results gets one entry per stick. Its size is read from the member m_sticks, since the
// parameter has been moved from by then, so m_sticks has to be declared before it.
ManyStickUpdateRun::ManyStickUpdateRun(ManyStickView& view, const Catalogue& catalogue, int selFirm,
                                       int selSett, ServerAddresses servers, QString programFolder,
                                       QList<StickSlot> sticks, QObject* parent)
    : QObject(parent), m_view(view), m_catalogue(catalogue), m_selFirm(selFirm), m_selSett(selSett),
      m_servers(std::move(servers)), m_programFolder(std::move(programFolder)),
      m_sticks(std::move(sticks)), m_results(std::size_t(m_sticks.size())) {}

// A run still going ends as Aborted and emits finished from here. The stick runs are deleted by
// hand because they hold a pointer to m_pieces: left to the QObject parent, they would go only
// after this object's members are destroyed.
ManyStickUpdateRun::~ManyStickUpdateRun() {
    abort();
    qDeleteAll(m_runs);
}

// Shows a message box and tells whether the run still goes on. While the box is open the run may
// be aborted or even deleted. On false the caller must return at once without touching a member,
// and *answer keeps its old value.
bool ManyStickUpdateRun::ask(const QString& prompt, int style, const QString& title, int* answer,
                             const QString& detail) {
    // The pointer lives on the stack and turns null when the run is deleted, so it is tested
    // before m_outcome, which would be gone too.
    const QPointer<ManyStickUpdateRun> self(this);
    const int given = MsgBox(prompt, style, title, detail);
    if (self.isNull() || m_outcome != ManyStickOutcome::Running) {
        return false;
    }
    if (answer != nullptr) {
        *answer = given;
    }
    return true;
}

// False only for a second call. True does not mean that work is under way: a bad choice, no usable
// stick or a declined question ends the run, and finished has then been emitted before this
// returns.
bool ManyStickUpdateRun::start() {
    if (m_started) {
        return false;
    }
    // abort() emits finished only once this is set; before that there is nothing to end.
    m_started = true;
    if (m_selFirm < 0 || m_selFirm >= kModelCount ||
        !m_catalogue.models[std::size_t(m_selFirm)].offered()) {
        finish(ManyStickOutcome::NoChoice);
        return true;
    }
    // Each stick is taken as it is now; the confirmation names them.
    int usable = 0;
    for (qsizetype i = 0; i < m_sticks.size(); ++i) {
        const StickSlot& slot = m_sticks[i];
        // An entry is added even when the capture fails, or the indexes would shift against
        // m_sticks. Such a stick is marked Removed, which makes writeSticks() skip it before it
        // dereferences the empty target.
        m_targets.push_back(StickTarget::capture(slot.root, slot.sysroot, slot.kind));
        if (!m_targets.back()) {
            m_results[std::size_t(i)].kind = StickResult::Kind::Removed;
        } else if (slot.freeBytes < kMinimumFreeBytes) {
            m_results[std::size_t(i)].kind = StickResult::Kind::NotEnoughSpace;
        } else {
            ++usable;
        }
    }
    // Also the way out for an empty list of sticks: the reasons are shown and nothing is
    // downloaded.
    if (usable == 0) {
        sticksDone();
        return true;
    }
    // On false the run has already ended or no longer exists, so no member may be used here.
    if (!confirm()) {
        return true;
    }
    connectionTest();
    return true;
}

bool ManyStickUpdateRun::confirm() {
    const CatalogueModel& model = m_catalogue.models[std::size_t(m_selFirm)];
    // A settings choice the model does not offer becomes -1, meaning firmware only. The names list
    // has one more entry in front for that case, hence the + 1 below: variant 2 takes SettFile[2]
    // but settNames()[3], and -1 takes settNames()[0].
    const int variant = model.variantOffered(m_selSett) ? m_selSett : -1;
    m_downloadNames = QStringList{model.FirmFile};
    if (variant >= 0) {
        m_downloadNames << model.SettFile[std::size_t(variant)];
    }
    QStringList lines{
        "Sie haben folgende Update Optionen gewählt:", "Receiver: Orvanta " + model.FirmName,
        "Settings: " + settNames()[std::size_t(variant + 1)], "", QStringLiteral("USB-Sticks:")};
    for (qsizetype i = 0; i < m_sticks.size(); ++i) {
        const StickSlot& slot = m_sticks[i];
        QString line = "  " + slot.root;
        if (!slot.label.isEmpty()) {
            line += " (" + slot.label + ')';
        }
        // Sticks already ruled out are listed with their reason, so the user sees before agreeing
        // which ones will be left out.
        if (m_results[std::size_t(i)].kind != StickResult::Kind::Pending) {
            line += " - " + stickResultReason(m_results[std::size_t(i)]);
        }
        lines << line;
    }
    lines << ""
          << "Updaten mit OK ?";
    int answer = vbCancel;
    if (!ask(lines.join(vbCrLf), vbOKCancel, QStringLiteral("Wollen Sie updaten ?"), &answer)) {
        return false;
    }
    if (answer != vbOK) {
        finish(ManyStickOutcome::Cancelled);
        return false;
    }
    return true;
}

// Fetches a small list only to see that the server answers. The body is not used beyond being
// non-empty, and the download folder is created only after this has worked.
void ManyStickUpdateRun::connectionTest() {
    auto* test =
        new net::UrlFetch(serverFileUrl(m_servers.updateServerBase, QStringLiteral("usb-list.csv")),
                          net::DownType::Catalogue, this);
    m_test = test;
    connect(test, &net::UrlFetch::finished, this, [this, test](bool ok, const QByteArray& body) {
        // The object is still emitting its signal, so deletion is put off; its errorText() can
        // still be read below.
        test->deleteLater();
        if (m_outcome != ManyStickOutcome::Running) {
            return;
        }
        if (!ok || body.isEmpty()) {
            const QString why =
                ok ? tr("Der Server hat eine leere Antwort gesendet.") : test->errorText();
            if (ask(QStringList{"Es konnte keine Verbindung hergestellt werden!", kRetryLine}.join(
                        vbCrLf),
                    vbCritical, QStringLiteral("Verbindungs-Fehler"), nullptr, why)) {
                finish(ManyStickOutcome::NoConnection);
            }
            return;
        }
        if (!m_cache.create(m_cacheBase)) {
            reportLocalFailure(
                QStringLiteral("Für die Downloads konnte kein temporärer Ordner angelegt werden."),
                m_cache.errorText());
            return;
        }
        download(0);
    });
    test->start();
}

// Each file once, with every rule of a download onto a stick, into the private folder.
void ManyStickUpdateRun::download(int index) {
    // One past the last name means that all downloads are stored: index 1 with firmware alone,
    // index 2 with settings as well.
    if (index == m_downloadNames.size()) {
        if (takeProgramFiles()) {
            writeSticks();
        }
        return;
    }
    const QString name = m_downloadNames[index];
    const QString path = m_cache.path() + name;
    // The server's name carries an extra .txt, which the stored file does not get.
    auto* job = new net::StreamingDownload(
        serverFileUrl(m_servers.updateServerBase, name + QStringLiteral(".txt")),
        index == 0 ? net::DownType::Firmware : net::DownType::Settings, path, this);
    m_download = job;
    connect(job, &net::StreamingDownload::progress, this,
            [this, name](qint64 received, qint64 total) {
                m_view.setDownloadProgress(name, received, total);
            });
    connect(job, &net::StreamingDownload::finished, this,
            [this, job, name, path, index](net::StreamingDownload::Result result) {
                job->deleteLater();
                // cancel() emits finished before it returns. abort() has set the outcome by then,
                // so its cancellation stops here and does not reach the Cancelled case below.
                if (m_outcome != ManyStickOutcome::Running) {
                    return;
                }
                m_view.downloadEnded();
                switch (result) {
                case net::StreamingDownload::Result::Written:
                case net::StreamingDownload::Result::Unchanged:
                    // Unchanged counts like Written, as the file holds the downloaded bytes either
                    // way. The next download starts from inside this slot, so the files come
                    // strictly one after another and m_checked keeps their order.
                    m_checked << CheckedFile{name, path, QFileInfo(path).size()};
                    download(index + 1);
                    return;
                case net::StreamingDownload::Result::FetchFailed:
                    reportFetchFailure(name, job->errorText());
                    return;
                case net::StreamingDownload::Result::WriteFailed:
                    reportLocalFailure(QStringLiteral("Die Datei ") + name +
                                           QStringLiteral(" konnte auf dem PC nicht "
                                                          "zwischengespeichert werden!"),
                                       job->errorText());
                    return;
                case net::StreamingDownload::Result::Cancelled:
                    finish(ManyStickOutcome::Aborted);
                    return;
                }
            });
    job->start();
}

// The stick's autorun file and icon, as they lie in the program folder now.
bool ManyStickUpdateRun::takeProgramFiles() {
    for (const QString& name :
         {QStringLiteral("autorun.inf"), QStringLiteral("orvantastick.ico")}) {
        // The folder and the name are joined without a separator, so m_programFolder has to end in
        // one. These files are read where they lie and not copied into the cache.
        const QFileInfo file(m_programFolder + name);
        if (!file.isFile() || !file.isReadable()) {
            reportLocalFailure(QStringLiteral("Die Datei ") + name +
                                   QStringLiteral(" fehlt im Programmordner."),
                               QDir::toNativeSeparators(file.filePath()));
            return false;
        }
        m_checked << CheckedFile{name, file.filePath(), file.size()};
    }
    return true;
}

void ManyStickUpdateRun::writeSticks() {
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        // Sticks ruled out in start() keep the reason given there.
        if (m_results[i].kind != StickResult::Kind::Pending) {
            continue;
        }
        // Gone while the question was open or the files came.
        if (!m_targets[i]->stillMounted()) {
            m_results[i].kind = StickResult::Kind::Removed;
            continue;
        }
        auto* run = new StickCopyRun(*m_targets[i], m_checked, &m_pieces, this);
        m_runs.push_back(run);
        // All runs are counted before any is started. With two sticks and a first that fails
        // inside its start(), the count goes from 2 to 1; started right here, it would go from 1
        // to 0 and the results would be shown before the second had begun.
        ++m_running;
        const int stick = int(i);
        connect(run, &StickCopyRun::progress, this,
                [this, stick](int percent) { m_view.setStickProgress(stick, percent); });
        connect(run, &StickCopyRun::finished, this, [this, stick, run] {
            // The result is stored before onStickDone(), which may show the whole list straight
            // away.
            m_results[std::size_t(stick)] = run->result();
            onStickDone();
        });
    }
    // Every remaining stick was pulled in the meantime, so no finished signal will come to end the
    // run.
    if (m_running == 0) {
        sticksDone();
        return;
    }
    // All started before the first can end.
    for (StickCopyRun* run : m_runs) {
        run->start();
    }
}

void ManyStickUpdateRun::onStickDone() {
    // The count goes down even after the run has ended, but then no results are shown. With two
    // sticks the first ending takes it from 2 to 1 and returns, the second takes it to 0 and goes
    // on.
    if (--m_running > 0 || m_outcome != ManyStickOutcome::Running) {
        return;
    }
    sticksDone();
}

// Reached when the last stick is done, and directly when no stick could be used. The outcome is
// SticksWritten in both cases, so only the single results tell whether a stick was really updated.
void ManyStickUpdateRun::sticksDone() {
    // Removed now rather than left to finish(), as the message below may stay open for long.
    m_cache.remove();
    m_view.showResults(m_results);
    const bool anySucceeded =
        std::any_of(m_results.begin(), m_results.end(), [](const StickResult& result) {
            return result.kind == StickResult::Kind::Succeeded;
        });
    if (anySucceeded) {
        // One successful stick is enough for this message, and the page opens only if the run is
        // still going once it is closed.
        if (!ask(updateSucceededText(m_servers.distributorPageAddress), vbOKOnly,
                 QStringLiteral("Update erfolgreich"))) {
            return;
        }
        ShellOpen(m_servers.distributorPageAddress);
    }
    finish(ManyStickOutcome::SticksWritten);
}

// Called only while downloading, before any StickCopyRun exists. If the question comes back false,
// the run has ended by another way and must not be finished here.
void ManyStickUpdateRun::reportFetchFailure(const QString& name, const QString& why) {
    if (ask(QStringList{"Die Datei " + name + " konnte nicht vollständig geladen werden!",
                        kRetryLine}
                .join(vbCrLf),
            vbCritical, QStringLiteral("Verbindungs-Fehler"), nullptr, why)) {
        finish(ManyStickOutcome::FetchFailed);
    }
}

void ManyStickUpdateRun::reportLocalFailure(const QString& text, const QString& why) {
    if (ask(text, vbCritical, QStringLiteral("Schreibfehler"), nullptr, why)) {
        finish(ManyStickOutcome::LocalFailed);
    }
}

// May be called at any stage and more than once: finish() ignores a second call, and a download
// that has ended ignores cancel().
void ManyStickUpdateRun::abort() {
    // Ended first, so that sticks cancelled below report to nobody.
    if (m_outcome == ManyStickOutcome::Running && m_started) {
        finish(ManyStickOutcome::Aborted);
    }
    if (m_test) {
        m_test->abort();
    }
    if (m_download) {
        m_download->cancel();
    }
    for (StickCopyRun* run : m_runs) {
        run->cancel();
    }
}

void ManyStickUpdateRun::finish(ManyStickOutcome outcome) {
    if (m_outcome != ManyStickOutcome::Running) {
        return;
    }
    // Set before the signal, so a slot that calls abort() in turn does not cause a second
    // finished.
    m_outcome = outcome;
    m_cache.remove();
    emit finished(outcome);
}
