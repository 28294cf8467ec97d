// The format wizard of a process without administrator rights: it goes on
// when polkit's pkexec and the installed policy can authorise the formatter,
// and runs the formatter through pkexec with its absolute path.

#include "fakeformatter.h"
#include "fakevolumes.h"
#include "format/Form1.h"
#include "support/answeredmsgbox.h"
#include "support/scriptedmsgbox.h"

#include <QTest>

namespace {

const QString kDisk = QStringLiteral("/dev/sdc1");

// Stands in for pkexec: notes its arguments, then either runs them as pkexec
// does after a granted authentication, or refuses as pkexec does.
class FakePkexec {
public:
    enum class Answer { Grant, Refuse };

    // Writes a shell script that appends one line per argument to calls.txt, then sleeps for
    // thinkSeconds before it grants or refuses, so the pause applies to both answers.
    explicit FakePkexec(Answer answer, const QByteArray& thinkSeconds = "0") {
        QFile script(path());
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n"
                     "printf '%s\\n' \"$@\" >> \"" +
                     dir.filePath("calls.txt").toLocal8Bit() + "\"\nsleep " + thinkSeconds + "\n");
        if (answer == Answer::Grant) {
            // exec replaces the shell with the requested command, which inherits its input and
            // output; that is how the wizard's "y" reaches the fake formatter.
            script.write("exec \"$@\"\n");
        } else {
            // The arguments are never run here, so the formatter notes no call. The wizard quotes
            // this stderr text in parentheses in its failure box.
            script.write("echo 'Error executing command as another user: Not authorized' >&2\n"
                         "exit 126\n");
        }
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Opening the file for writing is enough to create it; it stays empty, so these tests
        // depend on its presence and not on its content.
        QFile policy(policyFile());
        policy.open(QIODevice::WriteOnly);
    }

    QString path() const { return dir.filePath("pkexec"); }
    QString policyFile() const { return dir.filePath("org.orvanta.usbtool.policy"); }
    FormatterRoute route() const { return {path(), policyFile()}; }
    QStringList calls() const {
        QFile file(dir.filePath("calls.txt"));
        // No file means the script never ran, which gives an empty list. After one run with
        // helper, -c64 and disk there are three entries; the empty piece behind the last newline
        // is skipped.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The directory and the script vanish with this object, so the tests declare it before the
    // Wizard, which is then destroyed first.
    QTemporaryDir dir;
};

struct Wizard {
    Wizard(const QString& helperFolder, FormatterRoute route)
        : form(
              &owner, helperFolder, volumes, [] { return false; }, std::move(route)) {
        volumes.fixed = {"/dev/sda1"};
        form.setTimerInterval(10);
        form.show();
    }

    // iStep() counts from zero, so the third screen is step 2. The drive is added after the click
    // to count as new, and qWaitFor keeps the event loop running so that the wizard's timer can
    // find it; false after 5 seconds without success.
    bool toScreen3() {
        form.Command1_Click();
        volumes.fixed.push_back(kDisk.toStdString());
        return QTest::qWaitFor([this] { return form.iStep() == 2; }, 5000);
    }

    // Confirms the formatting in a real box and waits until the result box
    // has been shown and answered.
    QList<MsgBoxCall> format(const std::function<void()>& whileAuthenticating = {}) {
        AnsweredMsgBoxes boxes;
        form.Command1_Click();
        // Runs straight after the click, before any waiting, so with a pausing script the
        // formatter process is still busy at this point.
        if (whileAuthenticating) {
            whileAuthenticating();
        }
        if (!QTest::qWaitFor(
                [&boxes] {
                    return boxes.calls.size() == 2 && QApplication::activeModalWidget() == nullptr;
                },
                10000)) {
            // A timeout only warns and returns the boxes seen so far, so callers must check the
            // size before they index the list.
            qWarning("no result box");
        }
        return boxes.calls;
    }

    // Members are initialised in this order, and form takes owner and volumes in its constructor,
    // so both must stay declared above it.
    QWidget owner;
    FakeVolumes volumes;
    Form1 form;
};

} // namespace

class TestForm1Pkexec : public QObject {
    Q_OBJECT
private slots:
    void grantedAuthenticationFormats();
    void refusedAuthenticationFails();
    void neitherRightsNorAuthorisation_data();
    void neitherRightsNorAuthorisation();
};

void TestForm1Pkexec::grantedAuthenticationFormats() {
    FakeFormatter formatter("Formatting... Done");
    FakePkexec pkexec(FakePkexec::Answer::Grant);
    Wizard w(formatter.folder(), pkexec.route());
    QVERIFY(w.toScreen3());
    const QList<MsgBoxCall> calls = w.format();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].title, QStringLiteral("Wollen Sie formatieren ?"));
    QCOMPARE(calls[1].prompt, QStringLiteral("Formatierung abgeschlossen."));
    // Exactly the helper by its absolute path, then its own arguments.
    QCOMPARE(pkexec.calls(),
             QStringList({formatter.folder() + "fat32format", QStringLiteral("-c64"), kDisk}));
    // The fake pkexec ran its first argument with the remaining two. No expected size or device
    // appears, as the Wizard stores no details for this disk.
    QCOMPARE(formatter.calls(), QStringList({QStringLiteral("-c64"), kDisk}));
    QCOMPARE(formatter.answers(), QStringList{QStringLiteral("y")});
    QVERIFY(!w.form.isVisible());
}

void TestForm1Pkexec::refusedAuthenticationFails() {
    FakeFormatter formatter("Done");
    // The user takes a while in the authentication dialog, and tries to
    // close the wizard meanwhile: it stays, to report the result.
    FakePkexec pkexec(FakePkexec::Answer::Refuse, "0.3");
    Wizard w(formatter.folder(), pkexec.route());
    QVERIFY(w.toScreen3());
    const QList<MsgBoxCall> calls = w.format([&w] {
        // A failing QVERIFY returns from this lambda only; the test is marked as failed, but
        // format() still goes on to wait for the result box.
        QVERIFY(w.form.isFormatting());
        QVERIFY(!w.form.close());
        QVERIFY(w.form.isVisible());
    });
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[1].prompt,
             QStringLiteral("Formatierung fehlgeschlagen.\r\nDie Anmeldung als Administrator "
                            "wurde abgelehnt oder abgebrochen. (Error executing command as "
                            "another user: Not authorized)"));
    QVERIFY(formatter.calls().isEmpty());
    // The close refused during the authentication does not keep the form open for good: it is gone
    // once the result has been answered.
    QVERIFY(!w.form.isVisible());
}

void TestForm1Pkexec::neitherRightsNorAuthorisation_data() {
    QTest::addColumn<bool>("withPkexec");
    QTest::addColumn<bool>("withPolicy");
    // Each row lacks at least one of the two parts; the case with both present is covered by
    // grantedAuthenticationFormats().
    QTest::newRow("no pkexec") << false << true;
    QTest::newRow("no policy installed") << true << false;
    QTest::newRow("neither") << false << false;
}

void TestForm1Pkexec::neitherRightsNorAuthorisation() {
    QFETCH(bool, withPkexec);
    QFETCH(bool, withPolicy);
    FakeFormatter formatter("Done");
    FakePkexec pkexec(FakePkexec::Answer::Grant);
    FormatterRoute route = pkexec.route();
    if (!withPkexec) {
        // Only the copied route is redirected to a path that does not exist; the script stays in
        // place, so its calls can still be checked at the end.
        route.pkexecProgram = pkexec.dir.filePath("no-pkexec");
    }
    if (!withPolicy) {
        QFile::remove(route.policyFile);
    }
    Wizard w(formatter.folder(), route);
    ScriptedMsgBox boxes;
    w.form.Command1_Click();
    // Nothing waits between the click and this check, so the wizard must refuse within the click
    // itself, before it looks for a disk.
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].title, QStringLiteral("Keine Administrator-Rechte !"));
    QCOMPARE(boxes.calls[0].style, int(vbCritical));
    QVERIFY(!w.form.isVisible());
    QVERIFY(pkexec.calls().isEmpty());
}

QTEST_MAIN(TestForm1Pkexec)
#include "test_form1_pkexec.moc"
