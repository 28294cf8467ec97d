#pragma once

#include <QObject>

// Turns what ends a program from outside (SIGINT, SIGTERM, SIGHUP; on Windows
// Ctrl-C, Ctrl-Break and closing the console) into an event on the thread that
// made this object, so the program ends the way "Abbrechen" or closing the
// window does: part files removed, options saved. A second one ends the
// program at once. While no object exists, they end it as the system does.
class EndingSignals : public QObject {
    Q_OBJECT
public:
    explicit EndingSignals(QObject* parent = nullptr);
    ~EndingSignals() override;
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // The exit status for one that came but was not delivered yet (a blocking
    // call held the thread), 0 when none came; taking it delivers nothing more.
    int takePending();

    // While one lives, nothing needs cleaning up: an ending ends the program at
    // once with its exit status (a blocking question on the terminal).
    class Immediate {
    public:
        Immediate();
        ~Immediate();
        Immediate(const Immediate&) = delete;
        Immediate& operator=(const Immediate&) = delete;
    };

signals:
    // exitStatus: what the program returns for it (128 + the signal's number:
    // 130 for an interrupt, 143 for a termination, 129 for a hang-up).
    void received(int exitStatus);

private:
    void deliver();

    struct Os;
    Os* m_os = nullptr;
};
