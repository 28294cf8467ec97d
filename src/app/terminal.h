#pragma once

// Message boxes on the terminal: the title, then the lines, on standard
// error. Confirmations are asked on standard input unless assumeYes.
void installTerminalMsgBox(bool assumeYes);
