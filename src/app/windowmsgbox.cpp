/*
 * Translates the style bits of a message box call into a Qt message box and the button pressed
 * back into a vb result. The box lives on the heap and is watched through a QPointer, because its
 * parent window can destroy it during exec().
 */
#include "windowmsgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace {

QMessageBox::Icon iconOf(int style) {
    // The mask keeps just the icon bits, so buttons and default button do not disturb the choice.
    switch (style & 0x70) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int showWindowMessage(const MsgBoxCall& call) {
    // The window the box belongs to may go away while it is open (a close from
    // the tray menu), taking the box with it: the box must not be on the stack.
    QPointer<QMessageBox> box = new QMessageBox(QApplication::activeWindow());
    // The box must survive its own closing, so that a null pointer after exec() means its parent
    // has gone.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowTitle(call.title);
    box->setText(QString(call.prompt).replace(vbCrLf, QStringLiteral("\n")));
    box->setIcon(iconOf(call.style));
    if (!call.detail.isEmpty()) {
        box->setDetailedText(call.detail);
    }
    // With the Visual Basic values, vbYesNo + vbQuestion + vbDefaultButton2 is 4 + 32 + 256 = 292:
    // 292 & 7 gives 4 for the buttons, 292 & 0x70 gives 32 for the icon, and No becomes the
    // default.
    const int buttons = call.style & 7;
    const bool secondIsDefault = (call.style & vbDefaultButton2) != 0;
    switch (buttons) {
    case vbOKCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(secondIsDefault ? QMessageBox::Cancel : QMessageBox::Ok);
        break;
    case vbYesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(secondIsDefault ? QMessageBox::No : QMessageBox::Yes);
        break;
    default:
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
    }
    const int answer = box->exec();
    // A box that vanished with its window counts as declined: No or Cancel where there is such a
    // button, otherwise OK.
    if (!box) {
        return buttons == vbYesNo ? vbNo : buttons == vbOKCancel ? vbCancel : vbOK;
    }
    // Nothing else deletes the box at this point, and without an active window it has no parent to
    // do so later.
    delete box.data();
    switch (buttons) {
    case vbOKCancel:
        // Closing the box in any way other than OK counts as Cancel; the Yes/No case treats No the
        // same way.
        return answer == QMessageBox::Ok ? vbOK : vbCancel;
    case vbYesNo:
        return answer == QMessageBox::Yes ? vbYes : vbNo;
    default:
        return vbOK;
    }
}
