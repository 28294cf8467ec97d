#include "httptransfer.h"

#include "update/download/curlrequest.h"

#include <QPointer>

#include <curl/curl.h>

#include <algorithm>

namespace net {

namespace {

// The pieces the sink gets, unless told otherwise.
constexpr qint64 kDefaultPieceBytes = 256 * 1024;
// What one turn of curl takes before it is handed to the sink. curl reads again
// while the socket has more, so at full speed a turn would go on for many reads: the
// sink gets the pieces sooner, and this side holds little.
constexpr qint64 kMaxTurnBytes = 1024 * 1024;
// How long a piece still filling may wait for more before the sink gets it as it is:
// a slow line would otherwise hand on a few kilobytes a turn, each a write and a
// wake-up of the writer, and the progress shown stays this close to what arrived.
constexpr int kPartialPieceMs = 50;
// How often the rate is sampled, as a part of its window.
constexpr int kRateTicksPerWindow = 4;
// An answer's headers are a few hundred bytes; these leave room for any real server
// and end a flood long before it costs memory or time.
constexpr int kMaxHeaderLines = 1000;
constexpr qint64 kMaxHeaderBytes = 256 * 1024;

bool isSuccessStatus(int code) {
    return code >= 200 && code <= 299;
}

QString seconds(int ms) {
    return QString::number(double(ms) / 1000.0, 'g', 3);
}

// Every value of every Content-Length header; one length, however often it is
// repeated, or none. -2 when a value is not a plain decimal number or two differ.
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

// The status of a status line ("HTTP/1.1 200 OK"); 0 when it has none.
int statusOf(QByteArrayView line) {
    const QList<QByteArray> parts = line.toByteArray().simplified().split(' ');
    bool ok = false;
    const int code = parts.value(1).toInt(&ok);
    return ok && code >= 100 && code <= 999 ? code : 0;
}

} // namespace

HttpTransfer::HttpTransfer(QUrl url, DownType type, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_status(type), m_limits(streamingLimits()) {
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &HttpTransfer::onStall);
    connect(&m_rateTimer, &QTimer::timeout, this, &HttpTransfer::onRateTick);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &HttpTransfer::onDeadline);
    m_partialTimer.setSingleShot(true);
    connect(&m_partialTimer, &QTimer::timeout, this, &HttpTransfer::onPartialPieceDue);
}

HttpTransfer::~HttpTransfer() {
    releaseRequest();
}

bool HttpTransfer::start() {
    if (m_started) {
        return false;
    }
    m_started = true;
    m_pool = PiecePool(pieceSize());
    CurlRequest::Callbacks callbacks;
    callbacks.headerLine = [this](QByteArrayView line) {
        return onHeaderLine(line);
    };
    callbacks.body = [this](QByteArrayView bytes) {
        return CurlRequest::BodyAnswer(onBody(bytes));
    };
    callbacks.turnEnded = [this] {
        onTurnEnded();
    };
    m_request = new CurlRequest(m_url, std::move(callbacks), this);
    m_clock.start();
    if (!m_request->start()) {
        const QString detail = m_request->errorDetail();
        // Said from the event loop, as every other ending is.
        QMetaObject::invokeMethod(
            this, [this, detail] { fail(tr("Netzwerkfehler: %1").arg(detail)); },
            Qt::QueuedConnection);
        return true;
    }
    restartStallTimer();
    if (m_limits.rateWindowMs > 0 && m_limits.minBytesPerSecond > 0) {
        m_rate = RateWindow(m_limits.rateWindowMs, m_limits.minBytesPerSecond);
        m_rate.start(0);
        m_rateTimer.start(std::max(1, m_limits.rateWindowMs / kRateTicksPerWindow));
    }
    if (m_limits.deadlineMs > 0) {
        m_deadlineTimer.start(m_limits.deadlineMs);
    }
    return true;
}

void HttpTransfer::abort() {
    releaseRequest();
}

void HttpTransfer::pauseReading() {
    if (m_paused || !m_request) {
        return;
    }
    m_paused = true;
    m_pauseClock.start();
    m_stallTimer.stop();
    if (!m_held) {
        m_held = true;
        m_request->pause();
    }
}

void HttpTransfer::resumeReading() {
    if (!m_paused) {
        return;
    }
    m_paused = false;
    m_pausedMs += m_pauseClock.elapsed();
    if (!m_request) {
        return;
    }
    if (!m_completePending) {
        restartStallTimer();
    }
    // Not from within the sink's own call: a turn may be on the stack.
    QMetaObject::invokeMethod(this, &HttpTransfer::readOn, Qt::QueuedConnection);
}

void HttpTransfer::readOn() {
    if (m_paused || !m_request) {
        return;
    }
    if (m_completePending) {
        m_completePending = false;
        completeReply();
        return;
    }
    if (!drain(false) || m_paused) {
        return;
    }
    resumeHeld();
}

void HttpTransfer::resumeHeld() {
    if (!m_held) {
        return;
    }
    // Bytes curl had read already may come from this call; they go to the sink with
    // the next turn.
    m_held = false;
    m_request->resume();
    if (m_request->isDone()) {
        onRequestDone();
    }
}

qint64 HttpTransfer::pieceSize() const {
    return m_readBufferSize > 0 ? m_readBufferSize : kDefaultPieceBytes;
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

bool HttpTransfer::onHeaderLine(QByteArrayView line) {
    m_arrived = true;
    m_headerBytes += line.size();
    if (++m_headerLines > kMaxHeaderLines || m_headerBytes > kMaxHeaderBytes) {
        m_stopReason = tr("Der Server sendete zu viele oder zu lange Kopfzeilen (Header).");
        return false;
    }
    if (m_headersChecked) {
        return true; // trailers after a chunked body
    }
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r')) {
        line.chop(1);
    }
    if (line.startsWith("HTTP/")) {
        // A redirect being followed, or a 100 Continue, is answered again.
        m_httpStatus = statusOf(line);
        m_answerHeaders.clear();
        return true;
    }
    if (line.isEmpty()) {
        if (m_httpStatus >= 100 && m_httpStatus <= 199) {
            return true;
        }
        if (isSuccessStatus(m_httpStatus)) {
            return onFinalHeaders();
        }
        const bool redirect =
            m_httpStatus >= 300 && m_httpStatus <= 399 &&
            std::any_of(m_answerHeaders.cbegin(), m_answerHeaders.cend(), [](const Header& header) {
                return header.name.compare("location", Qt::CaseInsensitive) == 0;
            });
        if (redirect) {
            return true;
        }
        // An error page is never the file; its body is not worth reading.
        m_stopReason = m_httpStatus != 0
                           ? tr("Der Server antwortete mit HTTP %1.").arg(m_httpStatus)
                           : tr("Keine HTTP-Antwort erhalten.");
        return false;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !m_answerHeaders.isEmpty()) {
        m_answerHeaders.last().value += ' ' + line.toByteArray().trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        m_answerHeaders.append({line.first(colon).toByteArray().trimmed(),
                                line.sliced(colon + 1).toByteArray().trimmed()});
    }
    return true;
}

bool HttpTransfer::onFinalHeaders() {
    m_headersChecked = true;
    return headersAreAcceptable(&m_stopReason);
}

bool HttpTransfer::headersAreAcceptable(QString* why) {
    const auto joined = [this](const char* name) {
        QByteArray values;
        bool found = false;
        for (const Header& header : std::as_const(m_answerHeaders)) {
            if (header.name.compare(name, Qt::CaseInsensitive) == 0) {
                if (found) {
                    values += ',';
                }
                values += header.value;
                found = true;
            }
        }
        return found ? values : QByteArray();
    };
    // A plain GET asks for the whole file; a part of it is never the file.
    if (m_httpStatus == 206) {
        *why = tr("Der Server sendete nur einen Teil der Datei (HTTP 206).");
        return false;
    }
    if (m_declaredLengthRequired && m_httpStatus != 200) {
        *why = tr("Der Server antwortete mit HTTP %1 statt mit der Datei.").arg(m_httpStatus);
        return false;
    }
    const QByteArray encodings = joined("content-encoding");
    for (const QByteArray& encoding : encodings.split(',')) {
        const QByteArray name = encoding.trimmed().toLower();
        if (!name.isEmpty() && name != "identity") {
            *why = tr("Der Server sendete die Datei nicht unverändert (Content-Encoding: %1).")
                       .arg(QString::fromLatin1(encodings.left(100)));
            return false;
        }
    }
    const QByteArray lengths = joined("content-length");
    const QByteArray transferEncodings = joined("transfer-encoding");
    m_total = announcedLength(lengths);
    if (m_total == -2) {
        *why = tr("Der Server sendete eine ungültige Längenangabe (Content-Length: %1).")
                   .arg(QString::fromLatin1(lengths.left(100)));
        m_total = -1;
        return false;
    }
    // A length beside a transfer coding does not count (the coding ends the body).
    if (!transferEncodings.isNull()) {
        if (m_declaredLengthRequired) {
            *why = tr("Der Server gab die Länge der Datei nicht an (Transfer-Encoding: %1).")
                       .arg(QString::fromLatin1(transferEncodings.left(100)));
            return false;
        }
        m_total = -1;
    }
    if (m_declaredLengthRequired && m_total < 0) {
        *why = tr("Der Server gab die Länge der Datei nicht an (keine Content-Length).");
        return false;
    }
    if (m_limits.maxBodyBytes > 0 && m_total > m_limits.maxBodyBytes) {
        *why = tr("Die Datei ist mit %1 Bytes größer als erlaubt (%2 Bytes).")
                   .arg(m_total)
                   .arg(m_limits.maxBodyBytes);
        return false;
    }
    return true;
}

int HttpTransfer::onBody(QByteArrayView bytes) {
    if (!m_headersChecked) {
        // The body of an answer that is not the file (a 3xx that is not followed).
        m_stopReason = tr("Der Server antwortete mit HTTP %1.").arg(m_httpStatus);
        return int(CurlRequest::BodyAnswer::Fail);
    }
    m_arrived = true;
    m_received += bytes.size();
    if (m_limits.maxBodyBytes > 0 && m_received > m_limits.maxBodyBytes) {
        m_stopReason =
            tr("Die Datei ist größer als erlaubt (%1 Bytes).").arg(m_limits.maxBodyBytes);
        return int(CurlRequest::BodyAnswer::Fail);
    }
    // Straight into pieces of the sink's size: each byte is copied once on this side.
    const qint64 pieceBytes = pieceSize();
    m_pendingBytes += bytes.size();
    while (!bytes.isEmpty()) {
        if (m_pending.empty() || m_pending.back().size() >= pieceBytes) {
            m_pending.push_back(m_pool.take());
        }
        QByteArray& piece = m_pending.back();
        const qsizetype taken = std::min<qsizetype>(bytes.size(), pieceBytes - piece.size());
        piece.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
    }
    // Bytes taken while the sink is full (curl read them before it was paused) wait
    // here with the rest.
    if (!m_held && (m_paused || m_pendingBytes >= kMaxTurnBytes)) {
        m_held = true;
        return int(CurlRequest::BodyAnswer::TakeAndPause);
    }
    return int(CurlRequest::BodyAnswer::Take);
}

void HttpTransfer::onTurnEnded() {
    if (!m_request) {
        return;
    }
    if (m_arrived) {
        m_arrived = false;
        restartStallTimer();
    }
    if (m_request->isDone()) {
        onRequestDone();
        return;
    }
    if (!drain(false) || m_paused) {
        return;
    }
    resumeHeld();
}

void HttpTransfer::onRequestDone() {
    m_stallTimer.stop();
    if (m_request->resultCode() != CURLE_OK) {
        fail(failureOfRequest());
        return;
    }
    if (!m_headersChecked) {
        fail(m_httpStatus != 0 ? tr("Der Server antwortete mit HTTP %1.").arg(m_httpStatus)
                               : tr("Keine HTTP-Antwort erhalten."));
        return;
    }
    completeReply();
}

QString HttpTransfer::failureOfRequest() const {
    if (!m_stopReason.isEmpty()) {
        return m_stopReason;
    }
    const QString detail = m_request->errorDetail();
    const QString headers = tr("Der Server sendete zu viele oder zu lange Kopfzeilen (Header).");
    switch (m_request->resultCode()) {
    case CURLE_PARTIAL_FILE:
        if (m_total >= 0) {
            return tr("Die Datei kam unvollständig an (%1 von %2 Bytes).")
                .arg(m_received)
                .arg(m_total);
        }
        return tr("Die Verbindung endete vor dem Ende der Datei (%1).").arg(detail);
    case CURLE_OUT_OF_MEMORY:
        // curl refuses a header line or all headers beyond its own bounds.
        return m_headersChecked ? tr("Netzwerkfehler: %1").arg(detail) : headers;
    case CURLE_RECV_ERROR:
        if (!m_headersChecked && detail.contains(QLatin1String("header"), Qt::CaseInsensitive)) {
            return headers;
        }
        if (detail.contains(QLatin1String("chunk"), Qt::CaseInsensitive)) {
            return tr("Der Server sendete die Datei in fehlerhaften Teilen (%1).").arg(detail);
        }
        return tr("Die Verbindung zum Server brach ab (%1).").arg(detail);
    case CURLE_SEND_ERROR:
        return tr("Die Verbindung zum Server brach ab (%1).").arg(detail);
    case CURLE_GOT_NOTHING:
        return tr("Keine HTTP-Antwort erhalten.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return tr("Der Name des Servers ist unbekannt (%1).").arg(detail);
    case CURLE_COULDNT_CONNECT:
        return tr("Keine Verbindung zum Server (%1).").arg(detail);
    case CURLE_TOO_MANY_REDIRECTS:
        return tr("Der Server leitete zu oft weiter (%1).").arg(detail);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return tr("Der Server leitete auf eine Adresse weiter, die nicht erlaubt ist (%1).")
            .arg(detail);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return tr("Die sichere Verbindung zum Server kam nicht zustande (%1).").arg(detail);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return tr("Der Server sendete eine ungültige Antwort (%1).").arg(detail);
    default:
        return tr("Netzwerkfehler: %1").arg(detail);
    }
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

// Header bytes count: a server that trickles headers is as slow as one that trickles
// the body.
void HttpTransfer::onRateTick() {
    if (m_paused || m_rate.check(activeMs(), m_received + m_headerBytes)) {
        return;
    }
    fail(tr("Der Server sendet zu langsam (weniger als %1 Bytes in %2 s).")
             .arg(m_rate.minBytesPerWindow())
             .arg(seconds(m_limits.rateWindowMs)));
}

void HttpTransfer::onDeadline() {
    fail(tr("Der Download dauerte länger als %1 s.").arg(seconds(m_limits.deadlineMs)));
}

void HttpTransfer::onPartialPieceDue() {
    if (!m_request || m_paused) {
        return;
    }
    const QPointer<HttpTransfer> alive(this);
    m_partialDue = true;
    drain(false);
    if (alive) {
        m_partialDue = false;
    }
}

bool HttpTransfer::drain(bool atEnd) {
    const QPointer<HttpTransfer> alive(this);
    const qint64 before = m_delivered;
    while (!m_pending.empty() && !m_paused) {
        if (m_pending.size() == 1 && m_pending.front().size() < pieceSize() && !atEnd &&
            !m_partialDue) {
            if (!m_partialTimer.isActive()) {
                m_partialTimer.start(kPartialPieceMs);
            }
            break;
        }
        const QByteArray piece = std::move(m_pending.front());
        m_pending.pop_front();
        m_pendingBytes -= piece.size();
        m_delivered += piece.size();
        if (m_sink && !m_sink(piece)) {
            m_sinkFailed = true;
            fail(tr("Die empfangenen Daten konnten nicht gespeichert werden."));
            return false;
        }
        if (!alive || !m_request) {
            return false;
        }
        m_pool.handedOn(piece);
        if (!countBlocks(false)) {
            return false;
        }
    }
    // The short last block counts once the whole body has been handed over.
    if (atEnd && !m_paused && !countBlocks(true)) {
        return false;
    }
    if (m_delivered != before) {
        emit progress(m_delivered, m_total);
        if (!alive || !m_request) {
            return false;
        }
    }
    return m_request != nullptr;
}

bool HttpTransfer::countBlocks(bool atEnd) {
    const qint64 size = DownloadStatus::kBlockSize;
    // Whole blocks while data arrives; the short last block once the body is complete.
    const qint64 blocks = atEnd ? (m_delivered + size - 1) / size : m_delivered / size;
    const QPointer<HttpTransfer> alive(this);
    while (m_blocksCounted < blocks) {
        ++m_blocksCounted;
        if (!m_status.advance()) {
            continue;
        }
        emit status(m_status.current().text, m_status.current().toolTip);
        if (!alive || !m_request) {
            return false;
        }
    }
    return true;
}

void HttpTransfer::fail(const QString& why) {
    releaseRequest();
    m_errorText = why;
    emit finished(false);
}

void HttpTransfer::succeed() {
    releaseRequest();
    m_errorText.clear();
    emit finished(true);
}

// Called from a turn, too: the request is released now and deleted from the loop.
void HttpTransfer::releaseRequest() {
    m_stallTimer.stop();
    m_rateTimer.stop();
    m_deadlineTimer.stop();
    m_partialTimer.stop();
    m_pending.clear();
    m_pendingBytes = 0;
    m_pool.clear();
    if (!m_request) {
        return;
    }
    CurlRequest* request = std::exchange(m_request, nullptr);
    request->stop();
    request->deleteLater();
}

} // namespace net
