/*
 * Runs real programs through RunConsoleCommand and checks what its finished signal delivers. The
 * tests share runToEnd, which starts a program, waits for the signal in the event loop and hands
 * back the collected output. A ScriptedMsgBox stands in for message boxes and records them, so a
 * test can tell whether the runner complained. The remaining tests cover starting while a program
 * runs, starting again from the signal and the cost of waiting.
 */
#include "format/consolecommand.h"
#include "support/scriptedmsgbox.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

namespace {

// Runs to the end and returns the output; fails the test on a lost signal.
QString runToEnd(RunConsoleCommand& runner, const QString& program, const QStringList& arguments,
                 int* finishedCount = nullptr) {
    // Listens before the start, so that no signal is lost between the two.
    QSignalSpy spy(&runner, &RunConsoleCommand::finished);
    // The texts in angle brackets match no expected output, so the caller's comparison fails and
    // shows which stage went wrong.
    if (!runner.start(program, arguments)) {
        return QStringLiteral("<not started>");
    }
    // Waits for a signal that comes from now on. One sent from within start() would not end the
    // wait, so the runner has to report even a failed launch later, from the event loop.
    if (!spy.wait(20000)) {
        return QStringLiteral("<no end>");
    }
    // A late second signal would arrive here.
    QTest::qWait(50);
    if (finishedCount != nullptr) {
        *finishedCount = int(spy.count());
    }
    return spy.first().first().toString();
}

// User and system time of this process, without its children, so the program that was started does
// not count. 1 s and 500000 µs of user time with 250000 µs of system time give 1.75.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

class TestConsoleCommand : public QObject {
    Q_OBJECT
private slots:
    void collectsStandardOutput_data();
    void collectsStandardOutput();
    void argumentsReachNoShell();
    void missingProgram();
    void secondStartWhileRunningIsRefused();
    void canRunAgainFromItsOwnSignal();
    void waitingCostsNoProcessorTime();
};

void TestConsoleCommand::collectsStandardOutput_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    // A program that prints nothing must still end with one signal, carrying an empty text.
    QTest::newRow("silent") << "true"
                            << "";
    QTest::newRow("bursts in order") << "printf a; sleep 0.1; printf b; sleep 0.1; printf c"
                                     << "abc";
    QTest::newRow("stderr left out") << "echo out; echo err >&2; echo more"
                                     << "out\nmore\n";
    QTest::newRow("output after a pause up to the end") << "echo a; sleep 0.2; echo b"
                                                        << "a\nb\n";
    // 300000 bytes are more than a Linux pipe holds by default, so the runner has to read while
    // the program runs and then fetch the rest after it has ended. The exit status of 3 must not
    // cost any of the output.
    QTest::newRow("left in the pipe at the end")
        << "head -c 300000 /dev/zero | tr '\\0' x; exit 3" << QString(300000, QLatin1Char('x'));
    QTest::newRow("answer y on stdin") << "read answer; echo \"got $answer\""
                                       << "got y\n";
    // cat ends at the end of its input, so this row would hang if the runner kept stdin open after
    // writing the answer.
    QTest::newRow("stdin closed after the answer") << "cat; echo end"
                                                   << "y\nend\n";
    // The octal bytes are 0xE4, 0xF6 and 0x80. The last one tells the encodings apart: it is the
    // euro sign in Windows-1252, a control character in Latin-1 and invalid on its own in UTF-8.
    QTest::newRow("bytes as Windows-1252")
        << "printf '\\344\\366\\200'" << QString::fromUtf8("äö€");
}

void TestConsoleCommand::collectsStandardOutput() {
    QFETCH(QString, script);
    QFETCH(QString, expected);
    ScriptedMsgBox boxes;
    RunConsoleCommand runner;
    int finishedCount = 0;
    const QString output =
        runToEnd(runner, QStringLiteral("sh"), {QStringLiteral("-c"), script}, &finishedCount);
    QCOMPARE(output, expected);
    QCOMPARE(finishedCount, 1);
    QVERIFY(boxes.calls.isEmpty());
    QVERIFY(!runner.isRunning());
}

// A shell would expand $HOME, run id and split the line at the semicolon and the pipe. Here echo
// must print the argument unchanged, followed by its own newline.
void TestConsoleCommand::argumentsReachNoShell() {
    ScriptedMsgBox boxes;
    RunConsoleCommand runner;
    const QString argument = QStringLiteral("$HOME; echo injected `id` | cat");
    QCOMPARE(runToEnd(runner, QStringLiteral("echo"), {argument}), argument + '\n');
}

// A launch that fails still counts as started: start() returns true, the box appears once, and
// finished follows once with an empty text. Callers can therefore wait for the signal in either
// case.
void TestConsoleCommand::missingProgram() {
    ScriptedMsgBox boxes;
    RunConsoleCommand runner;
    int finishedCount = 0;
    QCOMPARE(runToEnd(runner, QStringLiteral("/nonexistent/fat32format"), {QStringLiteral("-c64")},
                      &finishedCount),
             QString());
    QCOMPARE(finishedCount, 1);
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].prompt, QStringLiteral("New process could not be created!"));
    QCOMPARE(boxes.calls[0].style, int(vbExclamation + vbOKOnly));
    QCOMPARE(boxes.calls[0].title, programTitle());
    QVERIFY(!runner.isRunning());
}

// The refused call must leave the first program alone, whose output then arrives without a trace
// of the second.
void TestConsoleCommand::secondStartWhileRunningIsRefused() {
    ScriptedMsgBox boxes;
    RunConsoleCommand runner;
    QSignalSpy spy(&runner, &RunConsoleCommand::finished);
    QVERIFY(runner.start(QStringLiteral("sh"),
                         {QStringLiteral("-c"), QStringLiteral("sleep 0.3; echo first")}));
    QVERIFY(runner.isRunning());
    QVERIFY(
        !runner.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo second")}));
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.first().first().toString(), QStringLiteral("first\n"));
}

// The runner has to be idle again before it emits finished, or the start inside the slot would be
// refused. The check for the first output keeps the second run from starting a third.
void TestConsoleCommand::canRunAgainFromItsOwnSignal() {
    ScriptedMsgBox boxes;
    RunConsoleCommand runner;
    QStringList outputs;
    connect(&runner, &RunConsoleCommand::finished, this, [&](const QString& output) {
        outputs << output;
        if (outputs.size() == 1) {
            QVERIFY(runner.start(QStringLiteral("echo"), {QStringLiteral("two")}));
        }
    });
    QVERIFY(runner.start(QStringLiteral("echo"), {QStringLiteral("one")}));
    QTRY_COMPARE_WITH_TIMEOUT(outputs.size(), 2, 20000);
    QCOMPARE(outputs, QStringList({QStringLiteral("one\n"), QStringLiteral("two\n")}));
}

// A loop that polls without sleeping would burn about a full second here. The limit of 0.3 s
// leaves room for launching the program and running the event loop.
void TestConsoleCommand::waitingCostsNoProcessorTime() {
    ScriptedMsgBox boxes;
    RunConsoleCommand runner;
    const double before = processorSeconds();
    QCOMPARE(runToEnd(runner, QStringLiteral("sh"),
                      {QStringLiteral("-c"), QStringLiteral("sleep 1; echo woke")}),
             QStringLiteral("woke\n"));
    const double used = processorSeconds() - before;
    QVERIFY2(used < 0.3, qPrintable(QStringLiteral("%1 s of processor time").arg(used)));
}

QTEST_GUILESS_MAIN(TestConsoleCommand)
#include "test_consolecommand.moc"
