#pragma once

#include "support/msgbox.h"

// Shows the message box as a real modal window and waits for the answer.
int showWindowMessage(const MsgBoxCall& call);
