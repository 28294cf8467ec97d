#pragma once

#include "update/catalogue.h"
#include "update/checkupdates.h"
#include "update/privatecachefolder.h"
#include "update/sharedpieces.h"
#include "update/stickcopyrun.h"
#include "update/sticktarget.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace net {
class StreamingDownload;
class UrlFetch;
} // namespace net

// What the run on several sticks tells its surroundings while it works.
class ManyStickView {
public:
    virtual ~ManyStickView() = default;
    // total < 0: length unknown.
    virtual void setDownloadProgress(const QString& fileName, qint64 received, qint64 total) = 0;
    virtual void downloadEnded() = 0;
    virtual void setStickProgress(int stick, int percent) = 0;
    // Every stick is done, in the order the run was given them; before the success
    // message and the page.
    virtual void showResults(const std::vector<StickResult>& results) = 0;
};

// One stick as the run was given it, measured just before.
struct StickSlot {
    QString root;
    QString label;
    StickTarget::Kind kind = StickTarget::Kind::MountPoint;
    QString sysroot = QStringLiteral("/");
    double freeBytes = 0;
};

enum class ManyStickOutcome {
    Running,
    NoChoice,
    Cancelled,    // at the confirmation
    NoConnection, // the connection test failed; no stick was touched
    FetchFailed,  // a file did not come whole; no stick was touched
    LocalFailed,  // the PC could not keep or offer a file; no stick was touched
    Aborted,
    SticksWritten, // every stick has its own result
};

// The update onto several sticks: one confirmation for all, the files fetched once
// into a private folder on the PC and checked there, then every stick written at
// the same time from those files with all the care of a single run. One stick
// failing stops none of the others.
class ManyStickUpdateRun : public QObject {
    Q_OBJECT
public:
    ManyStickUpdateRun(ManyStickView& view, const Catalogue& catalogue, int selFirm, int selSett,
                       ServerAddresses servers, QString programFolder, QList<StickSlot> sticks,
                       QObject* parent = nullptr);
    ~ManyStickUpdateRun() override;

    // cacheBase empty: the user's cache folder.
    void setCacheBase(const QString& base) { m_cacheBase = base; }
    bool start();
    void abort();
    ManyStickOutcome outcome() const { return m_outcome; }
    const QList<StickSlot>& sticks() const { return m_sticks; }
    // In the order of sticks(); Pending for a stick not yet done.
    const std::vector<StickResult>& results() const { return m_results; }

signals:
    void finished(ManyStickOutcome outcome);

private:
    bool ask(const QString& prompt, int style, const QString& title, int* answer = nullptr,
             const QString& detail = QString());
    bool confirm();
    void connectionTest();
    void download(int index);
    bool takeProgramFiles();
    void writeSticks();
    void onStickDone();
    void sticksDone();
    void reportFetchFailure(const QString& name, const QString& why);
    void reportLocalFailure(const QString& text, const QString& why);
    void finish(ManyStickOutcome outcome);

    ManyStickView& m_view;
    const Catalogue m_catalogue;
    const int m_selFirm;
    const int m_selSett;
    const ServerAddresses m_servers;
    const QString m_programFolder;
    const QList<StickSlot> m_sticks;
    QString m_cacheBase;
    std::vector<std::optional<StickTarget>> m_targets;
    std::vector<StickResult> m_results;
    QStringList m_downloadNames;
    QList<CheckedFile> m_checked;
    PrivateCacheFolder m_cache;
    SharedPieces m_pieces;
    QPointer<net::UrlFetch> m_test;
    QPointer<net::StreamingDownload> m_download;
    std::vector<StickCopyRun*> m_runs; // children, deleted before the folder and pieces they use
    int m_running = 0;
    ManyStickOutcome m_outcome = ManyStickOutcome::Running;
    bool m_started = false;
};

// "erfolgreich" or "fehlgeschlagen".
QString stickResultWord(const StickResult& result);
// Why a stick failed, in German, on one line; empty for a stick that succeeded.
QString stickResultReason(const StickResult& result);
