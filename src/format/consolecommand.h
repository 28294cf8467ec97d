#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a console program, answers its one question with "y" and hands back
// everything it wrote to standard output once it has ended. The program is
// started directly from its argument vector; no shell sees the arguments.
// QProcess makes its pipes as part of the start, so a pipe that cannot be
// made is reported like a program that cannot be started.
class RunConsoleCommand : public QObject {
    Q_OBJECT
public:
    explicit RunConsoleCommand(QObject* parent = nullptr);
    ~RunConsoleCommand() override;

    // False (and nothing happens) while a run is still going on. Otherwise
    // finished() follows exactly once, after start() has returned; "" when
    // the program could not be started.
    bool start(const QString& program, const QStringList& arguments);
    bool isRunning() const { return m_running; }
    // Of the run that finished last: its exit code (-1 when it did not start
    // or crashed) and the end of what it wrote to standard error, which is
    // kept apart from the output.
    int exitCode() const { return m_exitCode; }
    const QString& errorText() const { return m_errors; }

signals:
    void finished(const QString& output);

private:
    void collectOutput();
    void collectErrors();
    void onStarted();
    void onError(QProcess::ProcessError error);
    void onFinished();
    void finish();

    QProcess* m_process = nullptr;
    QString m_output;
    QString m_errors;
    int m_exitCode = -1;
    bool m_running = false;
};
