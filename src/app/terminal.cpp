#include "terminal.h"

#include "support/msgbox.h"

#include <QTextStream>

#include <cstdio>

namespace {

int askOnTerminal(const MsgBoxCall& call, bool assumeYes) {
    QTextStream err(stderr);
    err << msgBoxAsText(call);
    const int buttons = call.style & 7;
    if (buttons == vbOKOnly) {
        return vbOK;
    }
    const bool yesNo = buttons == vbYesNo;
    if (assumeYes) {
        return yesNo ? vbYes : vbOK;
    }
    err << (yesNo ? "[j/n] " : "[OK/abbrechen] ");
    err.flush();
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    const bool accepted = yesNo ? (answer == u"j" || answer == u"ja" || answer == u"y")
                                : (answer == u"ok" || answer == u"j" || answer == u"y");
    if (yesNo) {
        return accepted ? vbYes : vbNo;
    }
    return accepted ? vbOK : vbCancel;
}

} // namespace

void installTerminalMsgBox(bool assumeYes) {
    setMsgBoxHandler(
        [assumeYes](const MsgBoxCall& call) { return askOnTerminal(call, assumeYes); });
}
