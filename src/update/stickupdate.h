#pragma once

#include "update/catalogue.h"
#include "update/checkupdates.h"
#include "update/download/partfile.h"
#include "update/sticktarget.h"
#include "update/stickupdateview.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace net {
class StreamingDownload;
class UrlFetch;
} // namespace net

// cmdChoose_Click as a run: space test, confirmation, connection test, the
// two downloads onto the stick, autorun and icon, success and the page.
class StickUpdateRun : public StickUpdateControl {
    Q_OBJECT
public:
    StickUpdateRun(StickUpdateView& view, const Catalogue& catalogue, int selFirm, int selSett,
                   ServerAddresses servers, QString programFolder, QObject* parent = nullptr);
    ~StickUpdateRun() override;

    bool start() override;
    void abort() override;
    void stickMayHaveLeft() override;
    bool running() const override { return m_outcome == StickUpdateOutcome::Running && m_started; }
    StickUpdateOutcome outcome() const override { return m_outcome; }
    const StickUpdateChoice& choice() const override { return m_choice; }

signals:
    void finished(StickUpdateOutcome outcome);

private:
    // A message box; false when the run ended or went away while it was open.
    bool ask(const QString& prompt, int style, const QString& title, int* answer = nullptr,
             const QString& detail = QString());
    void connectionTest();
    void download(const QString& name, int downType, void (StickUpdateRun::*next)());
    void afterFirmware();
    void afterDownloads();
    // Reads autorun.inf and the icon before anything is written; false with the
    // failure told when one is no readable regular file.
    bool readProgramFiles();
    bool copyFromProgramFolder(const QString& name, const QByteArray& bytes);
    // Before every write and after every question: is the stick still there?
    bool stickStillThere();
    void finish(StickUpdateOutcome outcome);
    void reportFetchFailure(const QString& name, const QString& why);
    void reportWriteFailure(const QString& name, net::PartFile::Failure failure, int osError,
                            const QString& why);
    void reportStickRemoved();
    // The run's files not yet on the stick, the failed one first.
    QStringList notDone(const QString& failed) const;
    QString withReplacedNote(const QString& text, const QString& failed) const;

    StickUpdateView& m_view;
    const Catalogue m_catalogue;
    const int m_selFirm;
    const int m_selSett;
    const ServerAddresses m_servers;
    const QString m_programFolder;
    StickUpdateChoice m_choice;
    std::optional<StickTarget> m_target;
    QByteArray m_autorun;
    QByteArray m_icon;
    QPointer<net::UrlFetch> m_test;
    QPointer<net::StreamingDownload> m_download;
    StickUpdateOutcome m_outcome = StickUpdateOutcome::Running;
    bool m_started = false;
    bool m_stickGone = false;
    // A connection test or a download is under way, no question is open.
    bool m_transferring = false;
    // The removal was seen and reported beside the download or test it stopped.
    bool m_removalReported = false;
    QStringList m_done;         // the run's files that are on the stick as they should be
    qint64 m_expectedSize = -1; // the size the server announced for the current download
    // Every file is on the stick; only the success message is still open.
    bool m_reporting = false;
};

// The success text: it names the host of the distributor's page and ends
// with CR LF CR LF.
QString updateSucceededText(const QUrl& distributorPage);
// Why the run stopped when the stick it writes to went away.
QString stickRemovedText();
// The figures behind a full stick: what the file needs, what is left, and
// what the file it replaces takes (its room comes free only afterwards).
struct SpaceFigures {
    qint64 needed = -1; // unknown
    qint64 free = -1;   // unknown
    qint64 old = 0;
};
// What a write of the named file onto the stick that failed this way tells the user.
QString writeFailureText(const QString& name, net::PartFile::Failure failure, int osError,
                         const SpaceFigures& space = {});
// After a failure: which files of the run are already new on the stick and
// which are still the old ones; empty while none was replaced.
QString replacedFilesNote(const QStringList& done, const QStringList& notDone);
