// The interface is German whatever the locale it runs in (this test runs
// under LANG=C and LANG=de_DE.UTF-8): Qt's own buttons and menus, real
// message boxes and their default buttons, numbers in the window and on
// the terminal.

#include "app/germanui.h"
#include "app/windowmsgbox.h"
#include "format/Form1.h"
#include "format/fakeformatter.h"
#include "format/fakevolumes.h"
#include "support/mainwindowfixture.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString kMountPoint = QStringLiteral("/media/anna/ORVSTICK");

// Removes the & that marks the access key, so "&Ja" becomes "Ja". The text is taken by value, so
// the caller's string stays as it is.
QString plain(QString text) {
    return text.remove(u'&');
}

// What a real box showed before the timer pressed Enter in it.
struct SeenBox {
    QStringList buttons;
    // Empty if the box has no default button.
    QString defaultButton;
};

// Answers the next real message box by pressing Enter, as a user would.
class EnterPresser : public QObject {
public:
    // A modal box blocks the test inside its own event loop, so the answer has to come from a
    // timer that runs in that loop. The presser must therefore be created before the call that
    // opens the box.
    EnterPresser() {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Until a message box is open and visible, the timer just tries again 10 ms later.
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            // Stopped before the key press, so one presser answers one box. A further box needs a
            // new presser.
            m_poll.stop();
            SeenBox seen;
            for (QAbstractButton* button : box->buttons()) {
                seen.buttons << plain(button->text());
            }
            // The order of the buttons depends on the platform's style; sorted, the list can be
            // compared with a fixed one.
            seen.buttons.sort();
            seen.defaultButton = box->defaultButton() ? plain(box->defaultButton()->text()) : "";
            // Stored before the key press, which closes the box.
            boxes << seen;
            QTest::keyClick(box, Qt::Key_Return);
        });
        m_poll.start(10);
    }
    QList<SeenBox> boxes;

private:
    QTimer m_poll;
};

} // namespace

// initTestCase() sets up the German interface and real message boxes for the whole process. The
// box tests then let a timer press Enter and compare captions, default button and result. The
// remaining tests read context menus and sizes in the window, and the output of the command-line
// tool, which runs as a process of its own.
class TestGermanUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void messageBoxButtons_data();
    void messageBoxButtons();
    void formatConfirmationCancelsOnEnter();
    void contextMenuOfTextFields();
    void numbersInTheWindow();
    void numbersOnTheTerminal();

private:
    bool m_translated = false;
};

// Qt Test runs this once before the other tests and skips them if it fails, so a missing
// translation is reported once and not as many wrong captions.
void TestGermanUi::initTestCase() {
    m_translated = installGermanInterface(*QCoreApplication::instance());
    QVERIFY2(m_translated, "qtbase_de.qm: the package qt6-translations-l10n is missing");
    setMsgBoxHandler(showWindowMessage);
}

// The captions are listed in sorted order, as the presser stores them. The last column is what
// MsgBox() must return for Enter: with vbDefaultButton2 the default moves from OK to Abbrechen,
// and the result from vbOK to vbCancel.
void TestGermanUi::messageBoxButtons_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<int>("enter");
    QTest::newRow("OK") << int(vbOKOnly | vbCritical) << QStringList{"OK"} << "OK" << int(vbOK);
    QTest::newRow("confirmation") << int(vbOKCancel) << QStringList{"Abbrechen", "OK"} << "OK"
                                  << int(vbOK);
    QTest::newRow("confirmation of what cannot be undone")
        << int(vbOKCancel | vbDefaultButton2) << QStringList{"Abbrechen", "OK"} << "Abbrechen"
        << int(vbCancel);
    QTest::newRow("save question")
        << int(vbYesNo | vbInformation) << QStringList{"Ja", "Nein"} << "Ja" << int(vbYes);
}

void TestGermanUi::messageBoxButtons() {
    QFETCH(int, style);
    QFETCH(QStringList, buttons);
    QFETCH(QString, defaultButton);
    QFETCH(int, enter);
    QWidget owner;
    owner.show();
    QApplication::setActiveWindow(&owner);
    const EnterPresser presser;
    // Returns only after the presser has answered, so the box has been recorded by the next line.
    QCOMPARE(MsgBox(QStringLiteral("Wollen Sie speichern?"), style, QStringLiteral("Frage")),
             enter);
    QCOMPARE(presser.boxes.size(), 1);
    QCOMPARE(presser.boxes[0].buttons, buttons);
    QCOMPARE(presser.boxes[0].defaultButton, defaultButton);
}

// Leads the form to its second step with a drive that appears after the first click, then presses
// Enter in the confirmation. Nothing may be formatted, and the form has to stay on that step.
void TestGermanUi::formatConfirmationCancelsOnEnter() {
    FakeFormatter formatter("Done");
    FakeVolumes volumes;
    volumes.fixed = {"/dev/sda1"};
    QWidget owner;
    owner.show();
    Form1 form(&owner, formatter.folder(), volumes, [] { return true; });
    form.setTimerInterval(10);
    form.show();
    form.Command1_Click();
    // Added only after the first click, so that it is new compared with /dev/sda1, which was there
    // from the start.
    volumes.fixed.push_back("/dev/sdc1");
    QTRY_COMPARE(form.iStep(), 2);
    const EnterPresser presser;
    form.Command1_Click();
    QCOMPARE(presser.boxes.size(), 1);
    QCOMPARE(presser.boxes[0].buttons, (QStringList{"Abbrechen", "OK"}));
    QCOMPARE(presser.boxes[0].defaultButton, QStringLiteral("Abbrechen"));
    QCOMPARE(form.iStep(), 2);
    QVERIFY(!form.isFormatting());
    QVERIFY(formatter.calls().isEmpty());
}

void TestGermanUi::contextMenuOfTextFields() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(catalogueLines({}));
    frmMain& window = fixture.start();
    for (QLineEdit* field : {window.ui().txtDT_Cap, window.ui().txtOpenPath}) {
        // Qt hands the menu over to the caller, who has to delete it.
        const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                // Qt puts the shortcut behind a tab, so "&Kopieren\tCtrl+C" is reduced to
                // "Kopieren".
                texts << plain(action->text()).section(u'\t', 0, 0);
            }
        }
        for (const char* german :
             {"Rückgängig", "Ausschneiden", "Kopieren", "Einfügen", "Alles auswählen"}) {
            // Only asks that the five entries are present; further ones do not matter.
            QVERIFY2(texts.contains(QString::fromUtf8(german)), qPrintable(texts.join(", ")));
        }
    }
}

void TestGermanUi::numbersInTheWindow() {
    MainWindowFixture fixture;
    addStick(fixture.sysroot, QStringLiteral("sdb"), 1, kMountPoint, QStringLiteral("ORVSTICK"));
    fixture.serveCatalogue(catalogueLines({}));
    frmMain& window = fixture.start();
    // Digits, a comma and exactly two decimals: "7,45" matches, while "7.45", "1.234,50" and an
    // empty label do not.
    const QRegularExpression german(QStringLiteral("^[0-9]+,[0-9]{2}$"));
    for (QLabel* size : {window.ui().lblHDSize, window.ui().lblHDFree, window.ui().lblHDUsed}) {
        QVERIFY2(german.match(size->text()).hasMatch(), qPrintable(size->text()));
    }
}

// The tool is a separate process, so the translation installed in this one cannot help it; it has
// to write German numbers by itself.
void TestGermanUi::numbersOnTheTerminal() {
    SysrootFixture sysroot;
    addStick(sysroot, QStringLiteral("sdb"), 1, kMountPoint, QStringLiteral("ORVSTICK"));
    QProcess tool;
    tool.start(QDir(qEnvironmentVariable("ORVANTA_PROGRAM_DIR")).filePath("orvanta-usb-tool"),
               {"--list-drives", "--unit", "GB", "--sysroot", sysroot.path()});
    QVERIFY(tool.waitForFinished(30000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    // Accepts a point as well as a comma, so that a wrong separator fails in the check below with
    // the number shown, and not as a missing line.
    const QRegularExpression size(QStringLiteral("Speicherplatz: ([0-9]+[.,][0-9]+) GB"));
    const QRegularExpressionMatch match = size.match(out);
    QVERIFY2(match.hasMatch(), qPrintable(out));
    QVERIFY2(match.captured(1).contains(u',') && !match.captured(1).contains(u'.'),
             qPrintable(match.captured(1)));
}

QTEST_MAIN(TestGermanUi)
#include "test_germanui.moc"
