/*
 * Collects the body of one HTTP transfer in memory and hands it over in a single signal.
 * HttpTransfer does the network work; its body sink appends each block to m_body, and its finished
 * signal is turned into finished(ok, body).
 */
#include "urlfetch.h"

#include "update/download/httptransfer.h"

#include <utility>

namespace net {

UrlFetch::UrlFetch(QUrl url, DownType type, QObject* parent)
    : QObject(parent), m_transfer(new HttpTransfer(std::move(url), type, this)) {
    m_transfer->setLimits(wholeFileLimits());
    m_transfer->setBodySink([this](const QByteArray& block) {
        m_body.append(block);
        return true;
    });
    connect(m_transfer, &HttpTransfer::status, this, &UrlFetch::status);
    connect(m_transfer, &HttpTransfer::progress, this, &UrlFetch::progress);
    connect(m_transfer, &HttpTransfer::finished, this, [this](bool ok) {
        // The body leaves m_body before the emit, so a receiver that calls abort(), which clears
        // m_body, keeps its bytes. After a failure the partial body is dropped.
        QByteArray body = ok ? std::exchange(m_body, {}) : QByteArray();
        m_body.clear();
        emit finished(ok, body);
    });
}

UrlFetch::~UrlFetch() = default;

void UrlFetch::setStallTimeoutMs(int ms) {
    m_transfer->setStallTimeoutMs(ms);
}

void UrlFetch::setLimits(const TransferLimits& limits) {
    m_transfer->setLimits(limits);
}

bool UrlFetch::start() {
    return m_transfer->start();
}

void UrlFetch::abort() {
    m_transfer->abort();
    m_body.clear();
}

bool UrlFetch::isRunning() const {
    return m_transfer->isRunning();
}

QString UrlFetch::errorText() const {
    return m_transfer->errorText();
}

int UrlFetch::httpStatus() const {
    return m_transfer->httpStatus();
}

} // namespace net
