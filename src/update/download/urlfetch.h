#pragma once

#include "update/download/downtype.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

namespace net {

class HttpTransfer;

// OpenURL: fetches one resource whole, as bytes. finished(true, body) only for a
// 2xx answer whose body arrived completely without stalling; any other outcome,
// an unreachable server included, is finished(false, {}).
class UrlFetch : public QObject {
    Q_OBJECT
public:
    UrlFetch(QUrl url, DownType type, QObject* parent = nullptr);
    ~UrlFetch() override;

    // Overrides the program-wide stall limit; call before start().
    void setStallTimeoutMs(int ms);

    // False when this object was started before.
    bool start();
    // Cancels silently: a fetch that is aborted emits no finished signal.
    void abort();

    bool isRunning() const;
    // Why the last fetch failed, for logs and reports.
    QString errorText() const;

signals:
    void status(const QString& text, const QString& toolTip);
    void progress(qint64 received, qint64 total);
    void finished(bool ok, const QByteArray& body);

private:
    HttpTransfer* m_transfer; // child
    QByteArray m_body;
};

} // namespace net
