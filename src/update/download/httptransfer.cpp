#include "httptransfer.h"

#include "update/download/networkaccess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace net {

namespace {

constexpr qint64 kReadChunk = 256 * 1024;

int httpStatus(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccessStatus(int code) {
    return code >= 200 && code <= 299;
}

} // namespace

HttpTransfer::HttpTransfer(QUrl url, DownType type, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_status(type),
      m_stallTimeoutMs(defaultStallTimeoutMs()) {
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &HttpTransfer::onStall);
}

HttpTransfer::~HttpTransfer() {
    releaseReply();
}

bool HttpTransfer::start() {
    if (m_started) {
        return false;
    }
    m_started = true;
    m_buffer.resize(std::size_t(kReadChunk));
    QNetworkReply* reply = networkManager().get(makeRequest(m_url));
    reply->setReadBufferSize(m_readBufferSize);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpTransfer::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &HttpTransfer::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpTransfer::onReplyFinished);
    // The manager goes with the application; a reply it takes along is simply gone.
    connect(reply, &QObject::destroyed, this, [this] {
        m_reply = nullptr;
        m_stallTimer.stop();
    });
    m_reply = reply;
    restartStallTimer();
    return true;
}

void HttpTransfer::abort() {
    releaseReply();
}

// Headers count as data: the limit is on silence, not on the length of the download.
void HttpTransfer::restartStallTimer() {
    if (m_stallTimeoutMs > 0) {
        m_stallTimer.start(m_stallTimeoutMs);
    }
}

void HttpTransfer::onMetaData() {
    restartStallTimer();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_total = length.isValid() ? length.toLongLong() : -1;
}

void HttpTransfer::onReadyRead() {
    restartStallTimer();
    if (!isSuccessStatus(httpStatus(*m_reply))) {
        // An error page or the body of a redirect being followed is never the file.
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    drain(false);
}

void HttpTransfer::onReplyFinished() {
    m_stallTimer.stop();
    QString why;
    if (!answerIsSuccess(&why)) {
        fail(why);
        return;
    }
    if (!drain(true)) {
        return;
    }
    if (m_total >= 0 && m_received != m_total) {
        fail(tr("Die Datei kam unvollständig an (%1 von %2 Bytes).").arg(m_received).arg(m_total));
        return;
    }
    succeed();
}

void HttpTransfer::onStall() {
    fail(tr("Der Server hat %1 ms lang keine Daten gesendet.").arg(m_stallTimeoutMs));
}

bool HttpTransfer::answerIsSuccess(QString* why) const {
    const int code = httpStatus(*m_reply);
    if (code != 0 && !isSuccessStatus(code)) {
        *why = tr("Der Server antwortete mit HTTP %1.").arg(code);
        return false;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        *why = tr("Netzwerkfehler: %1").arg(m_reply->errorString());
        return false;
    }
    if (code == 0) {
        *why = tr("Keine HTTP-Antwort erhalten.");
        return false;
    }
    return true;
}

bool HttpTransfer::drain(bool atEnd) {
    const QPointer<HttpTransfer> alive(this);
    const qint64 before = m_received;
    while (m_reply) {
        const qint64 n = m_reply->read(m_buffer.data(), qint64(m_buffer.size()));
        if (n <= 0) {
            break;
        }
        m_received += n;
        if (m_sink && !m_sink(QByteArrayView(m_buffer.data(), n))) {
            m_sinkFailed = true;
            fail(tr("Die empfangenen Daten konnten nicht gespeichert werden."));
            return false;
        }
        if (!countBlocks(false)) {
            return false;
        }
    }
    if (atEnd && !countBlocks(true)) {
        return false;
    }
    if (m_received != before) {
        emit progress(m_received, m_total);
        if (!alive || !m_reply) {
            return false;
        }
    }
    return m_reply != nullptr;
}

bool HttpTransfer::countBlocks(bool atEnd) {
    const qint64 size = DownloadStatus::kBlockSize;
    // Whole blocks while data arrives; the short last block once the body is complete.
    const qint64 blocks = atEnd ? (m_received + size - 1) / size : m_received / size;
    const QPointer<HttpTransfer> alive(this);
    while (m_blocksCounted < blocks) {
        ++m_blocksCounted;
        if (!m_status.advance()) {
            continue;
        }
        emit status(m_status.current().text, m_status.current().toolTip);
        if (!alive || !m_reply) {
            return false;
        }
    }
    return true;
}

void HttpTransfer::fail(const QString& why) {
    releaseReply();
    m_errorText = why;
    emit finished(false);
}

void HttpTransfer::succeed() {
    releaseReply();
    m_errorText.clear();
    emit finished(true);
}

void HttpTransfer::releaseReply() {
    m_stallTimer.stop();
    if (!m_reply) {
        return;
    }
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished()) {
        reply->abort();
    }
    reply->deleteLater();
}

} // namespace net
