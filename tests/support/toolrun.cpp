/*
 * Runs the program under test as a child process and waits for it on the event loop, so that
 * servers in the same process can answer it meanwhile.
 */
#include "support/toolrun.h"

#include <QSignalSpy>

QString programDir() {
    return qEnvironmentVariable("ORVANTA_PROGRAM_DIR");
}

QString toolProgram() {
    return programDir() + "/orvanta-usb-tool";
}

ToolRun runTool(const QStringList& arguments, const QByteArray& input, int timeoutMs) {
    QProcess process;
    process.setProgram(toolProgram());
    process.setArguments(arguments);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start();
    process.write(input);
    // Takes effect once the input is written, so the program then reads end of file instead of
    // waiting.
    process.closeWriteChannel();
    if (!finished.wait(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

bool waitForEnd(QProcess& process, int timeoutMs) {
    QSignalSpy finished(&process, &QProcess::finished);
    // A process that has already ended will not signal again, so its state is checked before
    // waiting.
    return process.state() == QProcess::NotRunning || finished.wait(timeoutMs);
}
