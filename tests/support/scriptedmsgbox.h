/*
 * Puts its own message box handler in place of the current one, so that calls are logged and
 * answered at once without a window.
 */
#pragma once

#include "support/msgbox.h"

#include <QList>

#include <functional>

// Records every message box and answers it, for as long as it lives.
class ScriptedMsgBox {
public:
    using Answer = std::function<int(const MsgBoxCall&)>;

    explicit ScriptedMsgBox(Answer answer = {}) : answer_(std::move(answer)) {
        previous_ = setMsgBoxHandler([this](const MsgBoxCall& call) {
            calls << call;
            if (answer_) {
                return answer_(call);
            }
            // The low three bits of style select the buttons; masking keeps icon flags out of the
            // comparison.
            return (call.style & 7) == vbYesNo ? int(vbYes) : int(vbOK);
        });
    }
    // Restores the handler found at construction, so nested instances must end in reverse order.
    ~ScriptedMsgBox() { setMsgBoxHandler(previous_); }
    ScriptedMsgBox(const ScriptedMsgBox&) = delete;
    ScriptedMsgBox& operator=(const ScriptedMsgBox&) = delete;

    void answerWith(Answer answer) { answer_ = std::move(answer); }
    QStringList prompts() const {
        QStringList list;
        for (const MsgBoxCall& call : calls) {
            list << call.prompt;
        }
        return list;
    }

    QList<MsgBoxCall> calls;

private:
    Answer answer_;
    MsgBoxHandler previous_;
};
