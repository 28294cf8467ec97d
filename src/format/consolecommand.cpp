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
    if (running_) {
        return false;
    }
    running_ = true;
    output_.clear();
    errors_.clear();
    exitCode_ = -1;

    // Each run gets a fresh process, so nothing of an earlier run leaks in.
    // The old one may be the sender of the signal we are called from.
    if (QProcess* old = std::exchange(process_, new QProcess(this))) {
        old->disconnect(this);
        old->deleteLater();
    }
    process_->setProgram(program);
    process_->setArguments(arguments);
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process_, &QProcess::started, this, &RunConsoleCommand::onStarted);
    connect(process_, &QProcess::readyReadStandardOutput, this, &RunConsoleCommand::collectOutput);
    connect(process_, &QProcess::readyReadStandardError, this, &RunConsoleCommand::collectErrors);
    connect(process_, &QProcess::errorOccurred, this, &RunConsoleCommand::onError);
    connect(process_, &QProcess::finished, this, &RunConsoleCommand::onFinished);
    process_->start(QIODevice::ReadWrite);
    return true;
}

void RunConsoleCommand::collectOutput() {
    // Windows-1252 is one byte per character, so chunks decode independently.
    output_ += ansi::decode(process_->readAllStandardOutput());
}

void RunConsoleCommand::collectErrors() {
    // Only the last words matter for a reason; a chatty program cannot make
    // this grow.
    constexpr qsizetype kKept = 4096;
    errors_ += QString::fromLocal8Bit(process_->readAllStandardError());
    if (errors_.size() > kKept) {
        errors_ = errors_.right(kKept);
    }
}

void RunConsoleCommand::onStarted() {
    process_->write("y\n");
    process_->closeWriteChannel();
}

void RunConsoleCommand::onError(QProcess::ProcessError error) {
    switch (error) {
    case QProcess::FailedToStart:
        MsgBox(QStringLiteral("New process could not be created!"), vbExclamation + vbOKOnly);
        output_.clear();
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
    if (process_->exitStatus() == QProcess::NormalExit) {
        exitCode_ = process_->exitCode();
    }
    finish();
}

void RunConsoleCommand::finish() {
    if (!running_) {
        return;
    }
    running_ = false;
    emit finished(output_);
}
