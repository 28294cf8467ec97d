#pragma once

#include <QString>

#include <functional>

// The one way the program shows a modal message box: text, one style (the
// buttons plus the icon, vb* values added up), title.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbYesNo = 4,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    // The second button (Cancel, No) is the default: for what cannot be undone.
    vbDefaultButton2 = 256,
};

enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbYes = 6,
    vbNo = 7,
};

struct MsgBoxCall {
    QString prompt;
    int style = vbOKOnly;
    QString title;  // already resolved: the program title when the caller gave none
    QString detail; // why it happened, shown on request beside the fixed text; may be empty
};

using MsgBoxHandler = std::function<int(const MsgBoxCall&)>;

// The title shown when a caller names none.
QString programTitle();

int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = QString(),
           const QString& detail = QString());

// The title, then the lines and the detail, as the terminal shows a message box.
QString msgBoxAsText(const MsgBoxCall& call);

// Installs the handler that shows (or, in tests and on the terminal, answers)
// message boxes; returns the previous one.
MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler);

// The line separator of every multi-line text.
inline const QString vbCrLf = QStringLiteral("\r\n");
