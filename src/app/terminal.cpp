#include "terminal.h"

#include "support/endingsignals.h"
#include "support/msgbox.h"
#include "support/systemerror.h"

#include <QTextStream>

#include <cerrno>
#include <cstdio>

namespace {

enum class Answer { Yes, No, Unknown };

Answer judged(const QString& line) {
    const QString answer = line.trimmed().toLower();
    for (const char* yes : {"ok", "j", "ja", "y", "yes"}) {
        if (answer == QLatin1String(yes)) {
            return Answer::Yes;
        }
    }
    for (const char* no : {"n", "nein", "abbrechen"}) {
        if (answer == QLatin1String(no)) {
            return Answer::No;
        }
    }
    return Answer::Unknown;
}

int askOnTerminal(const MsgBoxCall& call, bool assumeYes) {
    QTextStream err(stderr);
    err << terminalSafe(msgBoxAsText(call));
    const int buttons = call.style & 7;
    if (buttons == vbOKOnly) {
        return vbOK;
    }
    const bool yesNo = buttons == vbYesNo;
    if (assumeYes) {
        return yesNo ? vbYes : vbOK;
    }
    QTextStream in(stdin);
    Answer answer = Answer::Unknown;
    // A typing slip is asked again; an end of input or three slips cancel.
    for (int attempt = 0; attempt < kConfirmationAttempts && answer == Answer::Unknown; ++attempt) {
        if (attempt > 0) {
            err << "Bitte antworten Sie mit " << (yesNo ? "j oder n" : "OK oder abbrechen")
                << ".\n";
        }
        err << (yesNo ? "[j/n] " : "[OK/abbrechen] ");
        err.flush();
        QString line;
        // Nothing is written while the question waits: Ctrl-C ends the program.
        const EndingSignals::Immediate endAtOnce;
        if (!in.readLineInto(&line)) {
            break;
        }
        answer = judged(line);
    }
    if (answer == Answer::Yes) {
        return yesNo ? vbYes : vbOK;
    }
    if (!yesNo || answer == Answer::Unknown) {
        err << "Abgebrochen.\n";
        err.flush();
    }
    return yesNo ? vbNo : vbCancel;
}

bool isControl(char16_t ch) {
    return (ch < 0x20 && ch != u'\t' && ch != u'\n') || (ch >= 0x7F && ch <= 0x9F);
}

QString escaped(const QString& text, bool oneLine) {
    QString safe;
    safe.reserve(text.size());
    for (const QChar ch : text) {
        if (isControl(ch.unicode()) || (oneLine && ch == u'\n')) {
            // Two hex digits padded with zero: the escape character 0x1B becomes \x1b and a
            // carriage return \x0d.
            safe += QStringLiteral("\\x%1").arg(unsigned(ch.unicode()), 2, 16, QChar(u'0'));
        } else {
            safe += ch;
        }
    }
    return safe;
}

} // namespace

QString terminalSafe(const QString& text) {
    return escaped(text, false);
}

QString terminalLine(const QString& text) {
    return escaped(text, true);
}

TerminalStream::~TerminalStream() {
    // The stream buffers what is written to it, so it must be flushed before m_text is complete.
    m_stream.flush();
    QTextStream(m_file) << terminalSafe(m_text);
}

void installTerminalMsgBox(bool assumeYes) {
    setMsgBoxHandler(
        [assumeYes](const MsgBoxCall& call) { return askOnTerminal(call, assumeYes); });
}

int withOutputChecked(int exitStatus) {
    bool failed = false;
    for (std::FILE* stream : {stdout, stderr}) {
        errno = 0;
        const bool flushFailed = std::fflush(stream) != 0;
        const int error = errno;
        if (!flushFailed && !std::ferror(stream)) {
            continue;
        }
        failed = true;
        const QString reason =
            flushFailed && error != 0 ? QStringLiteral(": ") + syserr::errnoText(error) : QString();
        // When standard error is what failed this line is lost too; the
        // exit status still tells.
        QTextStream(stderr) << "orvanta-usb-tool: "
                            << (stream == stdout ? "Die Ausgabe" : "Die Fehlerausgabe")
                            << " konnte nicht geschrieben werden" << reason << '\n';
    }
    return failed ? 1 : exitStatus;
}
