/*
 * Fetches one URL and passes the body piece by piece to a sink, which may pause the reading. Reply
 * signals lead through the header checks into drain(), which reads, counts and reports;
 * completeReply() then compares the length and ends the transfer. Stall, rate and deadline timers
 * can end it earlier. Success and failure both release the reply before finished is emitted, while
 * abort() releases it without that signal. A null m_reply therefore means that nothing is under
 * way, and code that has called out tests it before going on.
 */
#include "httptransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>

namespace net {

namespace {

constexpr qint64 kReadChunk = 256 * 1024;
// How often the rate is sampled, as a part of its window.
constexpr int kRateTicksPerWindow = 4;

// Gives 0 when the reply has no HTTP status, for instance after a failed connection;
// answerIsSuccess() relies on that.
int statusOf(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccessStatus(int code) {
    return code >= 200 && code <= 299;
}

QString seconds(int ms) {
    return QString::number(double(ms) / 1000.0, 'g', 3);
}

// Every value of every Content-Length header (a repeated header arrives joined by
// commas); one length, however often it is repeated, or none. -2 when a value is not
// a plain decimal number or two values differ.
qint64 announcedLength(const QByteArray& joined) {
    if (joined.isNull()) {
        return -1;
    }
    qint64 length = -1;
    for (const QByteArray& part : joined.split(',')) {
        const QByteArray digits = part.trimmed();
        // Digits only: no sign, no blanks inside, no hexadecimal, at most 18 digits.
        if (digits.isEmpty() || digits.size() > 18 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return -2;
        }
        // At most 18 digits always fit a qint64, so this conversion cannot overflow. "500, 500"
        // yields 500, "500, 501" yields -2.
        const qint64 value = digits.toLongLong();
        if (length >= 0 && value != length) {
            return -2;
        }
        length = value;
    }
    return length;
}

QByteArray contentLengthHeaders(const QNetworkReply& reply) {
    QByteArray joined;
    bool found = false;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            if (found) {
                joined += ',';
            }
            joined += value;
            found = true;
        }
    }
    return found ? joined : QByteArray();
}

} // namespace

HttpTransfer::HttpTransfer(QUrl url, DownType type, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_status(type), m_limits(streamingLimits()) {
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &HttpTransfer::onStall);
    connect(&m_rateTimer, &QTimer::timeout, this, &HttpTransfer::onRateTick);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &HttpTransfer::onDeadline);
}

HttpTransfer::~HttpTransfer() {
    releaseReply();
}

bool HttpTransfer::start() {
    if (m_started) {
        return false;
    }
    m_started = true;
    QNetworkReply* reply = networkManager().get(makeRequest(m_url));
    // With a limited buffer, Qt stops taking data from the network while reading is paused,
    // instead of collecting the rest of the file in memory.
    reply->setReadBufferSize(m_readBufferSize);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpTransfer::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &HttpTransfer::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpTransfer::onReplyFinished);
    // The manager goes with the application; a reply it takes along is simply gone.
    connect(reply, &QObject::destroyed, this, [this] {
        m_reply = nullptr;
        m_stallTimer.stop();
        m_rateTimer.stop();
        m_deadlineTimer.stop();
    });
    m_reply = reply;
    m_clock.start();
    restartStallTimer();
    if (m_limits.rateWindowMs > 0 && m_limits.minBytesPerSecond > 0) {
        m_rate = RateWindow(m_limits.rateWindowMs, m_limits.minBytesPerSecond);
        m_rate.start(0);
        m_rateTimer.start(std::max(1, m_limits.rateWindowMs / kRateTicksPerWindow));
    }
    if (m_limits.deadlineMs > 0) {
        // Unlike the stall timer and the rate check, the deadline keeps running while reading is
        // paused.
        m_deadlineTimer.start(m_limits.deadlineMs);
    }
    return true;
}

void HttpTransfer::abort() {
    releaseReply();
}

void HttpTransfer::pauseReading() {
    if (m_paused || !m_reply) {
        return;
    }
    m_paused = true;
    m_pauseClock.start();
    // Silence during a pause is of the receiver's making, so it must not count as a stall.
    m_stallTimer.stop();
}

void HttpTransfer::resumeReading() {
    if (!m_paused) {
        return;
    }
    m_paused = false;
    m_pausedMs += m_pauseClock.elapsed();
    if (!m_reply) {
        return;
    }
    // A reply whose completion is pending has already finished; no more data will come that could
    // restart the timer.
    if (!m_completePending) {
        restartStallTimer();
    }
    // Not from within the sink's own call: the reading loop may be on the stack.
    QMetaObject::invokeMethod(this, &HttpTransfer::readOn, Qt::QueuedConnection);
}

void HttpTransfer::readOn() {
    if (m_paused || !m_reply) {
        return;
    }
    // The reply finished during the pause, so its signal will not come again and the completion
    // has to be taken up here.
    if (m_completePending) {
        m_completePending = false;
        completeReply();
        return;
    }
    drain(false);
}

qint64 HttpTransfer::activeMs() const {
    // 10 s after the start, with 3 s of earlier pauses and 2 s into the current one, this gives 5
    // s.
    return m_clock.elapsed() - m_pausedMs - (m_paused ? m_pauseClock.elapsed() : 0);
}

// Headers count as data: the limit is on silence, not on the length of the download.
void HttpTransfer::restartStallTimer() {
    if (m_limits.stallTimeoutMs > 0 && !m_paused) {
        m_stallTimer.start(m_limits.stallTimeoutMs);
    }
}

void HttpTransfer::onMetaData() {
    restartStallTimer();
    m_httpStatus = statusOf(*m_reply);
    // Redirects and error pages carry headers of their own; only the file's count.
    if (!isSuccessStatus(m_httpStatus)) {
        return;
    }
    QString why;
    if (!headersAreAcceptable(&why)) {
        fail(why);
    }
}

bool HttpTransfer::headersAreAcceptable(QString* why) {
    m_headersChecked = true;
    const QByteArray encodings = m_reply->rawHeader("Content-Encoding");
    for (const QByteArray& encoding : encodings.split(',')) {
        const QByteArray name = encoding.trimmed().toLower();
        if (!name.isEmpty() && name != "identity") {
            *why = tr("Der Server sendete die Datei nicht unverändert (Content-Encoding: %1).")
                       .arg(QString::fromLatin1(encodings.left(100)));
            return false;
        }
    }
    const QByteArray lengths = contentLengthHeaders(*m_reply);
    m_total = announcedLength(lengths);
    if (m_total == -2) {
        *why = tr("Der Server sendete eine ungültige Längenangabe (Content-Length: %1).")
                   .arg(QString::fromLatin1(lengths.left(100)));
        // The -2 stays inside this check; progress reports an unknown length as -1.
        m_total = -1;
        return false;
    }
    // An unknown length of -1 passes here; drain() applies the same limit to the bytes that really
    // arrive.
    if (m_limits.maxBodyBytes > 0 && m_total > m_limits.maxBodyBytes) {
        *why = tr("Die Datei ist mit %1 Bytes größer als erlaubt (%2 Bytes).")
                   .arg(m_total)
                   .arg(m_limits.maxBodyBytes);
        return false;
    }
    return true;
}

void HttpTransfer::onReadyRead() {
    restartStallTimer();
    if (!isSuccessStatus(statusOf(*m_reply))) {
        // An error page or the body of a redirect being followed is never the file.
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    // The headers must be accepted before the first byte reaches the sink. A refusal goes through
    // fail(), which clears m_reply.
    if (!m_headersChecked) {
        onMetaData();
        if (!m_reply) {
            return;
        }
    }
    drain(false);
}

void HttpTransfer::onReplyFinished() {
    m_stallTimer.stop();
    m_httpStatus = statusOf(*m_reply);
    QString why;
    if (!answerIsSuccess(&why)) {
        fail(why);
        return;
    }
    // A reply with an empty body may finish without any readyRead, so the headers may still be
    // unchecked.
    if (!m_headersChecked && !headersAreAcceptable(&why)) {
        fail(why);
        return;
    }
    completeReply();
}

void HttpTransfer::completeReply() {
    if (m_paused) {
        m_completePending = true;
        return;
    }
    if (!drain(true)) {
        return;
    }
    // The sink may have paused during drain(), leaving bytes unread in the reply; comparing
    // lengths now would report a complete file as cut short.
    if (m_paused) {
        m_completePending = true;
        return;
    }
    // Without an announced length, the end of the reply counts as the end of the file. On a
    // mismatch the sink already holds the partial data.
    if (m_total >= 0 && m_received != m_total) {
        fail(tr("Die Datei kam unvollständig an (%1 von %2 Bytes).").arg(m_received).arg(m_total));
        return;
    }
    succeed();
}

void HttpTransfer::onStall() {
    fail(
        tr("Der Server hat %1 s lang keine Daten gesendet.").arg(seconds(m_limits.stallTimeoutMs)));
}

void HttpTransfer::onRateTick() {
    // Measured in active time, so a pause does not lower the rate.
    if (m_paused || m_rate.check(activeMs(), m_received)) {
        return;
    }
    fail(tr("Der Server sendet zu langsam (weniger als %1 Bytes in %2 s).")
             .arg(m_rate.minBytesPerWindow())
             .arg(seconds(m_limits.rateWindowMs)));
}

void HttpTransfer::onDeadline() {
    fail(tr("Der Download dauerte länger als %1 s.").arg(seconds(m_limits.deadlineMs)));
}

bool HttpTransfer::answerIsSuccess(QString* why) const {
    const int code = statusOf(*m_reply);
    // Tested before the network error, because Qt also reports an error for statuses such as 404
    // and the HTTP code says more. A code of 0 goes on to the tests below.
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
    // Slots connected to progress or status may delete this object, so alive is tested before any
    // member is touched again.
    const QPointer<HttpTransfer> alive(this);
    const qint64 before = m_received;
    // Both conditions are tested anew for each piece, since the sink or a status slot may pause or
    // abort the transfer.
    while (m_reply && !m_paused) {
        const QByteArray piece = m_reply->read(kReadChunk);
        const qint64 n = piece.size();
        if (n <= 0) {
            break;
        }
        m_received += n;
        if (m_limits.maxBodyBytes > 0 && m_received > m_limits.maxBodyBytes) {
            fail(tr("Die Datei ist größer als erlaubt (%1 Bytes).").arg(m_limits.maxBodyBytes));
            return false;
        }
        if (m_sink && !m_sink(piece)) {
            m_sinkFailed = true;
            fail(tr("Die empfangenen Daten konnten nicht gespeichert werden."));
            return false;
        }
        if (!countBlocks(false)) {
            return false;
        }
    }
    // The short last block counts once the whole body has been read.
    if (atEnd && !m_paused && !countBlocks(true)) {
        return false;
    }
    // Sent once for each drain, not for each piece read.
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
    // Released first, so no reply signal or timer can report a second end after finished.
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
    m_rateTimer.stop();
    m_deadlineTimer.stop();
    if (!m_reply) {
        return;
    }
    QNetworkReply* reply = m_reply;
    // Cleared and disconnected before abort(), which emits finished at once and would otherwise
    // run onReplyFinished() in the middle of the release.
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isFinished()) {
        reply->abort();
    }
    // Deleted later, because this may be running inside one of the reply's own signals.
    reply->deleteLater();
}

} // namespace net
