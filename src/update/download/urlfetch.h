#pragma once

#include "update/download/downtype.h"
#include "update/download/networkaccess.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

namespace net {

class HttpTransfer;

// OpenURL: fetches one resource whole, as bytes. finished(true, body) only for a
// 2xx answer whose body arrived completely within the limits of wholeFileLimits()
// (at most 1 MiB, a bounded time, no trickle, no stall); any other outcome, an
// unreachable server included, is finished(false, {}).
class UrlFetch : public QObject {
    Q_OBJECT
public:
    UrlFetch(QUrl url, DownType type, QObject* parent = nullptr);
    ~UrlFetch() override;

    // Override the limits; call before start().
    void setStallTimeoutMs(int ms);
    void setLimits(const TransferLimits& limits);

    // False when this object was started before.
    bool start();
    // Cancels silently: a fetch that is aborted emits no finished signal.
    void abort();

    bool isRunning() const;
    // Why the last fetch failed, in German, for a message's details and the terminal.
    QString errorText() const;
    // The server's HTTP status; 0 when no answer came.
    int httpStatus() const;

signals:
    void status(const QString& text, const QString& toolTip);
    void progress(qint64 received, qint64 total);
    void finished(bool ok, const QByteArray& body);

private:
    HttpTransfer* m_transfer; // child
    QByteArray m_body;
};

} // namespace net
