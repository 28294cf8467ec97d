#include "windowmsgbox.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon iconFor(int style) {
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
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(call.title);
    box.setText(QString(call.prompt).replace(vbCrLf, QStringLiteral("\n")));
    box.setIcon(iconFor(call.style));
    const bool secondIsDefault = (call.style & vbDefaultButton2) != 0;
    switch (call.style & 7) {
    case vbOKCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(secondIsDefault ? QMessageBox::Cancel : QMessageBox::Ok);
        return box.exec() == QMessageBox::Ok ? vbOK : vbCancel;
    case vbYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(secondIsDefault ? QMessageBox::No : QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? vbYes : vbNo;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return vbOK;
    }
}
