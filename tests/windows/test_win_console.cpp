#include "support/testfiles.h"
#include "support/testserver.h"
#include "support/updateserver.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include <windows.h>

#include <tlhelp32.h>

// A terminal update run in a console of its own, as cmd.exe runs it for a
// user, ended from the console while its firmware is still arriving: it ends
// as "Abbrechen" does, with the exit status of the signal it stands for.
namespace {

const QByteArray kOldFirmware = "alte Firmware";

QString quoted(const QString& argument) {
    return u'"' + argument + u'"';
}

// The hidden files written beside a target until they replace it.
QStringList besideFiles(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.contains(QLatin1String(".part-")) || name.endsWith(QLatin1String(".tmp"))) {
            found << name;
        }
    }
    return found;
}

// This process stays alive when it sends an event to a console it joined.
BOOL WINAPI ignoreEvent(DWORD /*event*/) {
    return TRUE;
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~Handle() {
        if (m_handle != nullptr) {
            CloseHandle(m_handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }
    void reset(HANDLE handle) {
        if (m_handle != nullptr) {
            CloseHandle(m_handle);
        }
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// cmd.exe in a new console, and the program it started there.
class ConsoleRun {
public:
    bool start(const QString& commandLine) {
        std::wstring line =
            (QStringLiteral("cmd.exe /d /s /c \"") + commandLine + u'"').toStdWString();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION created{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                            CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                            &startup, &created)) {
            return false;
        }
        CloseHandle(created.hThread);
        m_shell.reset(created.hProcess);
        m_shellId = created.dwProcessId;
        return true;
    }

    // The shell's child of that name, once it is there.
    bool findProgram(const wchar_t* name) {
        Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
             more = Process32NextW(snapshot.get(), &entry)) {
            if (entry.th32ParentProcessID == m_shellId && _wcsicmp(entry.szExeFile, name) == 0) {
                m_program.reset(
                    OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                FALSE, entry.th32ProcessID));
                return m_program.get() != nullptr;
            }
        }
        return false;
    }

    // Joins the console for the call; false with the error when it is refused.
    bool send(DWORD event, DWORD* error) {
        FreeConsole();
        if (!AttachConsole(m_shellId)) {
            *error = GetLastError();
            return false;
        }
        const BOOL sent = GenerateConsoleCtrlEvent(event, 0);
        *error = GetLastError();
        FreeConsole();
        return sent != 0;
    }

    bool programEnded() const { return WaitForSingleObject(m_program.get(), 0) == WAIT_OBJECT_0; }
    DWORD programExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(m_program.get(), &code);
        return code;
    }

    ~ConsoleRun() {
        if (m_program.get() != nullptr && !programEnded()) {
            TerminateProcess(m_program.get(), 1);
        }
        if (m_shell.get() != nullptr) {
            TerminateProcess(m_shell.get(), 1);
            WaitForSingleObject(m_shell.get(), 5000);
        }
    }

private:
    Handle m_shell;
    Handle m_program;
    DWORD m_shellId = 0;
};

} // namespace

class TestWinConsole : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void consoleEventEndsDownloadCleanly_data();
    void consoleEventEndsDownloadCleanly();

private:
    TestServer m_server;
};

void TestWinConsole::initTestCase() {
    QVERIFY(SetConsoleCtrlHandler(ignoreEvent, TRUE));
    QStringList lines;
    for (int i = 0; i < 9; ++i) {
        QStringList fields(15, QString());
        if (i == 4) {
            fields[0] = "Aurora HD";
            fields[2] = "fw4.bin";
            fields[7] = "de4.sdx";
        }
        lines << fields.join(u';');
    }
    m_server.serve("/orvanta/download/usb-version.txt", "1.5");
    m_server.serve("/orvanta/download/usb-news.csv", "A;B;C;D");
    m_server.serve("/orvanta/download/usb-list.csv", lines.join("\r\n").toLatin1());
    m_server.serve("/orvanta/download/de4.sdx.txt", binaryBody(9000, 2));
    // The firmware stops coming after its first bytes, so the run is caught in
    // the middle however slow the machine (well within the stall limit).
    TestResponse firmware;
    firmware.body = binaryBody(600 * 1024, 1);
    firmware.stallAfter = 64 * 1024;
    m_server.script("/orvanta/download/fw4.bin.txt", firmware);
}

void TestWinConsole::consoleEventEndsDownloadCleanly_data() {
    QTest::addColumn<int>("event");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("Ctrl-C") << int(CTRL_C_EVENT) << 130;
    QTest::newRow("Ctrl-Break") << int(CTRL_BREAK_EVENT) << 130;
}

void TestWinConsole::consoleEventEndsDownloadCleanly() {
    QFETCH(int, event);
    QFETCH(int, exitCode);
    QTemporaryDir stick;
    QVERIFY(stick.isValid());
    const QString folder = QDir::toNativeSeparators(stick.path());
    writeAll(stick.filePath("fw4.bin"), kOldFirmware);
    const QString programDir =
        QDir::toNativeSeparators(qEnvironmentVariable("ORVANTA_PROGRAM_DIR"));
    const QStringList arguments{quoted(programDir + "\\orvanta-usb-tool.exe"),
                                "--update",
                                "--stick",
                                quoted(folder),
                                "--server",
                                m_server.url("/orvanta/download/").toString(),
                                "--distributor-page",
                                "http://www.kelvora.example/",
                                "--program-folder",
                                quoted(programDir),
                                "--model",
                                quoted("Orvanta Aurora HD"),
                                "--settings",
                                "Deutschland",
                                "--yes"};
    ConsoleRun run;
    QVERIFY(run.start(arguments.join(u' ')));
    QTRY_VERIFY_WITH_TIMEOUT(run.findProgram(L"orvanta-usb-tool.exe"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!besideFiles(folder).isEmpty() || run.programEnded(), 20000);
    QVERIFY2(!run.programEnded(), qPrintable(QString::number(run.programExitCode())));

    DWORD error = 0;
    if (!run.send(DWORD(event), &error)) {
        // Ended the way that does reach it, so nothing stays behind.
        QVERIFY(run.send(CTRL_C_EVENT, &error));
        QTRY_VERIFY_WITH_TIMEOUT(run.programEnded(), 30000);
        QSKIP(qPrintable(
            QStringLiteral("the console refused to send the event (error %1)").arg(error)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(run.programEnded(), 30000);

    QCOMPARE(int(run.programExitCode()), exitCode);
    QCOMPARE(besideFiles(folder), QStringList());
    QCOMPARE(readAll(stick.filePath("fw4.bin")), kOldFirmware);
    QVERIFY(!QFile::exists(stick.filePath("de4.sdx")));
}

QTEST_GUILESS_MAIN(TestWinConsole)
#include "test_win_console.moc"
