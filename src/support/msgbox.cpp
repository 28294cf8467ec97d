/*
 * Routes message boxes to one replaceable handler and returns the button it reports. Without a
 * handler, the text goes to stderr and a fixed answer is given.
 */
#include "msgbox.h"

#include <QTextStream>

#include <utility>

namespace {

// Built on first use, so it is ready even for calls made during static initialisation.
MsgBoxHandler& currentHandler() {
    static MsgBoxHandler handler;
    return handler;
}

// Without a handler nothing can be shown: print it and take the first button.
int printAndAcceptDefault(const MsgBoxCall& call) {
    QTextStream(stderr) << msgBoxAsText(call);
    // The low three bits hold the buttons: vbYesNo + vbQuestion + vbDefaultButton2 is 292, and 292
    // & 7 is 4, so the answer is vbYes.
    return (call.style & 7) == vbYesNo ? vbYes : vbOK;
}

} // namespace

QString msgBoxAsText(const MsgBoxCall& call) {
    QString text =
        call.title + u'\n' + QString(call.prompt).replace(vbCrLf, QStringLiteral("\n")) + u'\n';
    if (!call.detail.isEmpty()) {
        text += QStringLiteral("Grund: ") + call.detail + u'\n';
    }
    return text;
}

QString programTitle() {
    return QStringLiteral("USB Stick Tool");
}

int MsgBox(const QString& prompt, int style, const QString& title, const QString& detail) {
    const MsgBoxCall call{prompt, style, title.isEmpty() ? programTitle() : title, detail};
    const MsgBoxHandler& handler = currentHandler();
    return handler ? handler(call) : printAndAcceptDefault(call);
}

MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler) {
    // The caller can hand the returned handler back later to restore it.
    return std::exchange(currentHandler(), std::move(handler));
}
