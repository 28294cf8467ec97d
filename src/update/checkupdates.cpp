#include "checkupdates.h"

#include "support/ansi.h"
#include "support/msgbox.h"
#include "support/shell.h"
#include "update/download/urlfetch.h"

// The base must end in "/", since the name is joined to it as text: "a b.bin" is added as
// "a%20b.bin".
QUrl serverFileUrl(const QUrl& base, const QString& fileName) {
    // Names are appended to the folder address; percent-encoding keeps a
    // name from changing the path or the query. The server names its files
    // in its own code page, so that is what the bytes are.
    return QUrl(base.toString(QUrl::FullyEncoded) +
                    QString::fromLatin1(ansi::encode(fileName).toPercentEncoding()),
                QUrl::StrictMode);
}

CheckUpdatesRun::CheckUpdatesRun(CheckUpdatesView& view, ServerAddresses addresses, QObject* parent)
    : CheckUpdatesControl(parent), m_view(view), m_addresses(std::move(addresses)) {}

CheckUpdatesRun::~CheckUpdatesRun() {
    if (m_fetch) {
        m_fetch->abort();
    }
}

bool CheckUpdatesRun::start() {
    // A run starts once; a second call changes nothing, so two chains cannot overlap.
    if (m_started) {
        return false;
    }
    m_started = true;
    m_view.setChooseEnabled(false);
    fetch(QStringLiteral("usb-version.txt"), &CheckUpdatesRun::onVersion);
    return true;
}

void CheckUpdatesRun::fetch(const QString& fileName,
                            void (CheckUpdatesRun::*next)(bool, const QByteArray&)) {
    const QUrl url = serverFileUrl(m_addresses.updateServerBase, fileName);
    auto* request = new net::UrlFetch(url, net::DownType::Catalogue, this);
    m_fetch = request;
    connect(request, &net::UrlFetch::finished, this,
            [this, request, url, next](bool ok, const QByteArray& body) {
                request->deleteLater();
                if (m_aborted) {
                    return;
                }
                // The address tried, so a user can tell a wrong setting
                // from a server that is down.
                const QString tried = url.toDisplayString();
                m_failureReason =
                    ok ? tr("%1: Der Server hat eine leere Antwort gesendet.").arg(tried)
                       : tried + QStringLiteral(": ") + request->errorText();
                (this->*next)(ok, body);
            });
    request->start();
}

bool CheckUpdatesRun::show(const QString& prompt, int style, const QString& title,
                           const QString& detail) {
    // While the box is open the window may close and abort this run.
    const QPointer<CheckUpdatesRun> self(this);
    MsgBox(prompt, style, title, detail);
    // self is tested first, since m_aborted may be read only while the object exists.
    return !self.isNull() && !m_aborted;
}

void CheckUpdatesRun::abort() {
    // Set before the request is stopped, so that a finished signal raised by the stop already
    // finds it and takes no further step.
    m_aborted = true;
    if (m_fetch) {
        m_fetch->abort();
    }
}

// Common end of the failed steps. The view is changed only after the box is closed, and only if
// the run is still in force.
void CheckUpdatesRun::noConnection() {
    if (!show(QStringList{"Es konnte keine Internet-Verbindung hergestellt werden!", "",
                          "Die Internet Updatefunktion kann nicht verwendet werden!",
                          "Prüfen Sie Ihren Internetanschluss und starten Sie das Programm "
                          "später nochmal."}
                  .join(vbCrLf),
              vbCritical, QStringLiteral("Verbindungs-Fehler"), m_failureReason)) {
        return;
    }
    m_view.setUpdateStatus(QStringLiteral("Keine Internetverbindung"),
                           QStringLiteral("Überprüfen Sie Ihren Internetanschluss."));
    m_view.setChooseEnabled(false);
    m_view.setChooseCaption(QStringLiteral("Keine Verbindung"));
    finish(CheckUpdatesOutcome::NoConnection);
}

void CheckUpdatesRun::onVersion(bool ok, const QByteArray& body) {
    switch (judgeVersion(ok, ansi::decode(body))) {
    case VersionVerdict::NoConnection:
        noConnection();
        return;
    case VersionVerdict::OtherVersion:
        if (!show(QStringList{"Eine neue Version des Programmes ist verfügbar!", "",
                              "Installieren Sie die akutelle Version des Programmes.",
                              "Die Updateseite wird automatisch geöffnet."}
                      .join(vbCrLf),
                  vbCritical, QStringLiteral("Version abgelaufen."))) {
            return;
        }
        ShellOpen(m_addresses.updatePageAddress);
        // The outcome is reported before endProgram is called.
        finish(CheckUpdatesOutcome::OtherVersion);
        m_view.endProgram();
        return;
    case VersionVerdict::Current:
        fetch(QStringLiteral("usb-news.csv"), &CheckUpdatesRun::onNews);
        return;
    }
}

// News and catalogue that cannot be fetched after the version file leave
// nothing to choose: that is no connection as well.
void CheckUpdatesRun::onNews(bool ok, const QByteArray& body) {
    // An empty body passes here, unlike in onList; the four news texts are then empty.
    if (!ok) {
        // Tells a break after the version file from a failure at the start, as both end in
        // NoConnection. It is set first so that it holds when finished is emitted.
        m_partialFailure = true;
        noConnection();
        return;
    }
    const auto news = parseNews(ansi::decode(body));
    for (int n = 0; n < int(news.size()); ++n) {
        m_view.setNews(n, news[std::size_t(n)]);
    }
    fetch(QStringLiteral("usb-list.csv"), &CheckUpdatesRun::onList);
}

void CheckUpdatesRun::onList(bool ok, const QByteArray& body) {
    if (!ok || body.isEmpty()) {
        m_partialFailure = true;
        noConnection();
        return;
    }
    const Catalogue catalogue = parseCatalogue(ansi::decode(body));
    m_view.setCatalogue(catalogue);
    // All offered models are enabled, but only one is chosen, and only if none is yet. With models
    // 2 and 5 offered and no choice made, 2 is chosen and its variants alone decide which variants
    // are enabled; 5 is skipped once chosenModel reports 2.
    for (int i = 0; i < kModelCount; ++i) {
        const CatalogueModel& model = catalogue.models[std::size_t(i)];
        if (!model.offered()) {
            continue;
        }
        m_view.enableModel(i);
        if (m_view.chosenModel() != -1) {
            continue;
        }
        m_view.chooseModel(i);
        for (int k = 0; k < kVariantCount; ++k) {
            if (!model.variantOffered(k)) {
                m_view.setVariantEnabled(k, false);
                continue;
            }
            m_view.setVariantEnabled(k, true);
            // -1 stands for no choice, so a variant chosen earlier is left as it is.
            if (m_view.chosenVariant() == -1) {
                m_view.chooseVariant(k);
            }
        }
    }
    m_view.setUpdateStatus(QStringLiteral("Updates geladen."),
                           QStringLiteral("Updates wurden geladen."));
    // With no stick shown the button stays disabled, as start left it, though the caption changes
    // and the run still ends as Loaded.
    if (m_view.stickShown()) {
        m_view.setChooseEnabled(true);
    }
    m_view.setChooseCaption(QStringLiteral("Starte Update"));
    finish(CheckUpdatesOutcome::Loaded);
}

void CheckUpdatesRun::finish(CheckUpdatesOutcome outcome) {
    // Stored before the signal, so that a slot reading the outcome finds the new value.
    m_outcome = outcome;
    emit finished(outcome);
}
