#pragma once

#include "update/catalogue.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace net {
class UrlFetch;
}

// What the start-up check acts on; the main window and the terminal mode
// each carry it out in their own way.
class CheckUpdatesView {
public:
    virtual ~CheckUpdatesView() = default;

    virtual void setChooseEnabled(bool enabled) = 0;
    virtual void setChooseCaption(const QString& caption) = 0;
    virtual void setUpdateStatus(const QString& text, const QString& toolTip) = 0;
    virtual void setNews(int index, const QString& text) = 0;
    virtual void setCatalogue(const Catalogue& catalogue) = 0;
    virtual void enableModel(int model) = 0;
    // Marks the model as chosen, which runs the receiver choice.
    virtual void chooseModel(int model) = 0;
    virtual void setVariantEnabled(int variant, bool enabled) = 0;
    // Marks the variant as chosen and shows its date and preview.
    virtual void chooseVariant(int variant) = 0;
    virtual int chosenModel() const = 0;
    virtual int chosenVariant() const = 0;
    virtual bool stickShown() const = 0;
    // After "Version abgelaufen.": the program ends through its normal close.
    virtual void endProgram() = 0;
};

enum class CheckUpdatesOutcome { Running, NoConnection, OtherVersion, Loaded };

struct ServerAddresses {
    QUrl updateServerBase;
    QUrl updatePageAddress;
    QUrl distributorPageAddress;
};

QUrl serverFileUrl(const QUrl& base, const QString& fileName);

// CheckUpdates as a run: version file, news, catalogue, then the first choice.
class CheckUpdatesRun : public QObject {
    Q_OBJECT
public:
    CheckUpdatesRun(CheckUpdatesView& view, ServerAddresses addresses, QObject* parent = nullptr);
    ~CheckUpdatesRun() override;

    // False while a run is under way or after it ended: the check runs once.
    bool start();
    // The window goes away: a fetch under way stops, and nothing more reaches
    // the view; no finished signal follows.
    void abort();
    CheckUpdatesOutcome outcome() const { return m_outcome; }
    // True when the version file was current but news or catalogue could not
    // be fetched; the outcome is then NoConnection.
    bool partialFailure() const { return m_partialFailure; }
    // Which file failed and why, after NoConnection.
    const QString& failureReason() const { return m_failureReason; }

signals:
    void finished(CheckUpdatesOutcome outcome);

private:
    void fetch(const QString& fileName, void (CheckUpdatesRun::*next)(bool, const QByteArray&));
    void onVersion(bool ok, const QByteArray& body);
    void onNews(bool ok, const QByteArray& body);
    void onList(bool ok, const QByteArray& body);
    // A message box; false when the run was aborted while it was open.
    bool show(const QString& prompt, int style, const QString& title,
              const QString& detail = QString());
    void noConnection();
    void finish(CheckUpdatesOutcome outcome);

    CheckUpdatesView& m_view;
    ServerAddresses m_addresses;
    QPointer<net::UrlFetch> m_fetch;
    CheckUpdatesOutcome m_outcome = CheckUpdatesOutcome::Running;
    bool m_started = false;
    bool m_partialFailure = false;
    bool m_aborted = false;
    QString m_failureReason;
};
