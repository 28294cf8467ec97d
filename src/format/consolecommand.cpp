#include "consolecommand.h"

#include "support/ansi.h"
#include "support/msgbox.h"

#include <QMetaObject>

#include <utility>

RunConsoleCommand::RunConsoleCommand(QObject* parent) : QObject(parent) {}

// A program still running when its owner goes is left to QProcess, which
// ends it; owners keep themselves alive until finished() instead.
RunConsoleCommand::~RunConsoleCommand() = default;

bool RunConsoleCommand::start(const QString& program, const QStringList& arguments) {
    if (m_running) {
        return false;
    }
    m_running = true;
    m_output.clear();
    m_errors.clear();
    m_exitCode = -1;

    // Each run gets a fresh process, so nothing of an earlier run leaks in.
    // The old one may be the sender of the signal we are called from.
    if (QProcess* old = std::exchange(m_process, new QProcess(this))) {
        old->disconnect(this);
        old->deleteLater();
    }
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(m_process, &QProcess::started, this, &RunConsoleCommand::onStarted);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &RunConsoleCommand::collectOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &RunConsoleCommand::collectErrors);
    connect(m_process, &QProcess::errorOccurred, this, &RunConsoleCommand::onError);
    connect(m_process, &QProcess::finished, this, &RunConsoleCommand::onFinished);
    m_process->start(QIODevice::ReadWrite);
    return true;
}

void RunConsoleCommand::collectOutput() {
    // Windows-1252 is one byte per character, so chunks decode independently.
    m_output += ansi::decode(m_process->readAllStandardOutput());
}

void RunConsoleCommand::collectErrors() {
    // Only the last words matter for a reason; a chatty program cannot make
    // this grow.
    constexpr qsizetype kKept = 4096;
    m_errors += QString::fromLocal8Bit(m_process->readAllStandardError());
    if (m_errors.size() > kKept) {
        m_errors = m_errors.right(kKept);
    }
}

void RunConsoleCommand::onStarted() {
    m_process->write("y\n");
    m_process->closeWriteChannel();
}

void RunConsoleCommand::onError(QProcess::ProcessError error) {
    switch (error) {
    case QProcess::FailedToStart:
        MsgBox(QStringLiteral("New process could not be created!"), vbExclamation + vbOKOnly);
        m_output.clear();
        // finished() never comes for a program that did not start.
        QMetaObject::invokeMethod(this, &RunConsoleCommand::finish, Qt::QueuedConnection);
        break;
    case QProcess::ReadError:
        MsgBox(QStringLiteral("Reading data from file failed!"), vbExclamation + vbOKOnly);
        break;
    default:
        // A crash still ends in finished(); a program that stops reading its
        // input early is no failure of the run.
        break;
    }
}

void RunConsoleCommand::onFinished() {
    collectOutput();
    collectErrors();
    if (m_process->exitStatus() == QProcess::NormalExit) {
        m_exitCode = m_process->exitCode();
    }
    finish();
}

void RunConsoleCommand::finish() {
    if (!m_running) {
        return;
    }
    m_running = false;
    emit finished(m_output);
}
