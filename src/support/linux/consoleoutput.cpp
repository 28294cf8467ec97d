#include "support/consoleoutput.h"

// A terminal here takes the bytes as they are; its locale decides.
ConsoleOutput::ConsoleOutput() = default;

ConsoleOutput::~ConsoleOutput() = default;
