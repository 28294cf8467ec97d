#pragma once

// Message boxes shown as the program shows them, through a real exec(), each
// answered by a timer from inside its own event loop. While a box is open the
// test can let anything happen that a desktop delivers: a close, a removal.

#include "app/windowmsgbox.h"
#include "support/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

class AnsweredMsgBoxes {
public:
    // Runs while the box is open; returns the button to press (vbOK, vbCancel,
    // vbYes, vbNo).
    using WhileOpen = std::function<int(const MsgBoxCall&)>;

    explicit AnsweredMsgBoxes(WhileOpen whileOpen = {}) : m_whileOpen(std::move(whileOpen)) {
        m_previous = setMsgBoxHandler([this](const MsgBoxCall& call) {
            calls << call;
            const qsizetype index = calls.size() - 1;
            QTimer::singleShot(0, [this, index] { answerWhenOpen(index); });
            return showWindowMessage(call);
        });
    }
    ~AnsweredMsgBoxes() { setMsgBoxHandler(m_previous); }
    AnsweredMsgBoxes(const AnsweredMsgBoxes&) = delete;
    AnsweredMsgBoxes& operator=(const AnsweredMsgBoxes&) = delete;

    void whileOpen(WhileOpen whileOpen) { m_whileOpen = std::move(whileOpen); }
    QStringList titles() const {
        QStringList list;
        for (const MsgBoxCall& call : calls) {
            list << call.title;
        }
        return list;
    }

    QList<MsgBoxCall> calls;
    // The detail text each box really carried.
    QStringList shownDetails;

private:
    void answerWhenOpen(qsizetype index) {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!isOpen(box)) {
            QTimer::singleShot(10, [this, index] { answerWhenOpen(index); });
            return;
        }
        shownDetails << box->detailedText();
        const MsgBoxCall call = calls[index];
        const int answer =
            m_whileOpen ? m_whileOpen(call) : ((call.style & 7) == vbYesNo ? vbYes : vbOK);
        if (!isOpen(box)) {
            return; // went with its window
        }
        QAbstractButton* button = box->button(standardButton(answer));
        if (button == nullptr) {
            button = box->defaultButton();
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static bool isOpen(const QPointer<QMessageBox>& box) {
        const QMessageBox* shown = box.data();
        return shown != nullptr && shown->isVisible();
    }

    static QMessageBox::StandardButton standardButton(int answer) {
        switch (answer) {
        case vbCancel:
            return QMessageBox::Cancel;
        case vbYes:
            return QMessageBox::Yes;
        case vbNo:
            return QMessageBox::No;
        default:
            return QMessageBox::Ok;
        }
    }

    WhileOpen m_whileOpen;
    MsgBoxHandler m_previous;
};
