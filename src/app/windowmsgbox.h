#pragma once

#include "support/msgbox.h"

// Shows a message box as a real modal QMessageBox over the active window.
int showWindowMessage(const MsgBoxCall& call);
