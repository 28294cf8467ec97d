#pragma once

// The built program, run as a process by the tests of its terminal modes.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The folder the build put the program and its files in.
QString programDir();
// The program itself.
QString toolProgram();

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program to its end, input on its standard input; killed after
// timeoutMs. A test server answers on this process's event loop, so the wait
// spins it.
ToolRun runTool(const QStringList& arguments, const QByteArray& input = {}, int timeoutMs = 60000);

// Waits for a started program to end, with the event loop running.
bool waitForEnd(QProcess& process, int timeoutMs = 30000);
