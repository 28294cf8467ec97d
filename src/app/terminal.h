#pragma once

#include <QString>
#include <QTextStream>

#include <cstdio>

// Message boxes on the terminal: the title, then the lines, on standard
// error. Confirmations are asked on standard input unless assumeYes.
// An answer that is neither yes nor no is asked again, up to three times in
// all; a cancelled confirmation says "Abgebrochen.".
void installTerminalMsgBox(bool assumeYes);
inline constexpr int kConfirmationAttempts = 3;

// The exit status once standard output and error are flushed: 1, with a
// line on standard error, when either could not be written.
int withOutputChecked(int exitStatus);

// Text from outside (the server, a stick) as a terminal may show it: control
// characters (C0 but tab and line feed, DEL, C1) are written as \xNN, so the
// text can neither move the cursor nor fake lines of ours.
QString terminalSafe(const QString& text);

// A value from outside that stands on a line of ours (a drive root, a label,
// a file name): also a line feed is written as \xNN, so it cannot start a
// line of its own.
QString terminalLine(const QString& text);

// A stream whose text reaches the terminal through terminalSafe when the
// stream goes.
class TerminalStream {
public:
    explicit TerminalStream(std::FILE* file) : m_file(file), m_stream(&m_text) {}
    ~TerminalStream();
    TerminalStream(const TerminalStream&) = delete;
    TerminalStream& operator=(const TerminalStream&) = delete;

    QTextStream& stream() { return m_stream; }

private:
    std::FILE* m_file;
    QString m_text;
    QTextStream m_stream;
};
