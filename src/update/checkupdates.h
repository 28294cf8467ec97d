#pragma once

#include "update/catalogue.h"
#include "update/checkupdatesview.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace net {
class UrlFetch;
}

QUrl serverFileUrl(const QUrl& base, const QString& fileName);

// CheckUpdates as a run: version file, news, catalogue, then the first choice.
class CheckUpdatesRun : public CheckUpdatesControl {
    Q_OBJECT
public:
    CheckUpdatesRun(CheckUpdatesView& view, ServerAddresses addresses, QObject* parent = nullptr);
    ~CheckUpdatesRun() override;

    bool start() override;
    void abort() override;
    CheckUpdatesOutcome outcome() const override { return m_outcome; }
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
