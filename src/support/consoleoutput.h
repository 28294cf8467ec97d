#pragma once

// For the lifetime of the terminal modes: their UTF-8 text shows as it is
// meant on a console, whatever code page the console had (850 or 1252 on a
// German Windows), which is given back at the end. Files and pipes get the
// same UTF-8 bytes untouched. A window program started from a console writes
// to that console.
class ConsoleOutput {
public:
    ConsoleOutput();
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

private:
    unsigned m_previousCodePage = 0; // 0: nothing to give back
};
