/*
 * Shows message boxes as text with typed answers, and rewrites control characters before outside
 * text is printed. Boxes pass through the same rewriting as the text collected by TerminalStream.
 */
#include "terminal.h"

#include "support/msgbox.h"

#include <QTextStream>

#include <cstdio>

namespace {

int askOnTerminal(const MsgBoxCall& call, bool assumeYes) {
    QTextStream err(stderr);
    err << terminalSafe(msgBoxAsText(call));
    // The low three bits of the style hold the button set; icon and default button lie above them
    // and play no part in the question.
    const int buttons = call.style & 7;
    if (buttons == vbOKOnly) {
        return vbOK;
    }
    const bool yesNo = buttons == vbYesNo;
    // The box text has already been printed, so it stays visible even though nothing is read from
    // standard input.
    if (assumeYes) {
        return yesNo ? vbYes : vbOK;
    }
    err << (yesNo ? "[j/n] " : "[OK/abbrechen] ");
    // Without the flush the question would still sit in the buffer while readLine waits.
    err.flush();
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    // Whatever is not on the list counts as No or Cancel, including an empty line and the end of
    // the input.
    const bool accepted = yesNo ? (answer == u"j" || answer == u"ja" || answer == u"y")
                                : (answer == u"ok" || answer == u"j" || answer == u"y");
    if (yesNo) {
        return accepted ? vbYes : vbNo;
    }
    return accepted ? vbOK : vbCancel;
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
