/*
 * Leads through formatting a USB disk in three screens, with m_iStep (0, 1, 2) deciding what the
 * buttons and the timer do. Leaving the first screen takes a snapshot of the fixed drives; the
 * timer then asks it for a new one and keeps that disk's details in m_shownDisk. On the third
 * screen Command1 checks the size, asks the user, compares the disk again and starts the formatter
 * through m_runner. formattingFinished() reports the result and closes the dialog. A closed dialog
 * is only marked as unloaded, and its next showing starts over.
 */
#include "Form1.h"

#include "format/formatterverdict.h"
#include "support/msgbox.h"
#include "support/ospath.h"
#include "support/useradmin.h"
#include "ui_Form1.h"

#include <QCloseEvent>
#include <QLocale>
#include <QShowEvent>
#include <QStringList>

namespace {

constexpr int kTimer1Interval = 4000;
constexpr int kSectorsPerCluster = 64; // 32 KB clusters

QString withTrailingSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Units step by 1024 and the decimal sign is German: 500107862016 bytes become "465,8 GB".
QString sizeText(std::uint64_t bytes) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const double mb = double(bytes) / (1024.0 * 1024.0);
    if (mb >= 1024.0) {
        return german.toString(mb / 1024.0, 'f', 1) + QStringLiteral(" GB");
    }
    return german.toString(mb, 'f', 1) + QStringLiteral(" MB");
}

// Names the disk beyond its device node, so the user can tell it from the
// others before everything on it is erased.
QString driveDescription(const volumes::FixedDriveDetails& details) {
    // An unknown model or size is left out; with neither known the result is empty and
    // confirmationText() adds no line for it.
    QStringList parts;
    if (!details.model.empty()) {
        parts << QString::fromStdString(details.model);
    }
    if (details.sizeBytes > 0) {
        parts << sizeText(details.sizeBytes);
    }
    return parts.isEmpty() ? QString()
                           : QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

QString noAdministratorRightsText() {
    return QStringLiteral("Zum Formatieren benötigen Sie Administrator-Rechte") + vbCrLf +
           QString::fromUtf8(howToGetAdminRights());
}

// volumes is kept by reference and must outlive the dialog. The folder gets its trailing slash
// here because startFormatting() appends the program's name directly.
Form1::Form1(QWidget* owner, const QString& programFolder, volumes::VolumeService& volumes,
             std::function<bool()> isUserAdmin, FormatterRoute route)
    : QDialog(owner), ui(std::make_unique<Ui::Form1>()), m_owner(owner),
      m_programFolder(withTrailingSeparator(programFolder)), m_volumes(volumes),
      m_isUserAdmin(isUserAdmin ? std::move(isUserAdmin) : std::function<bool()>(IsUserAdmin)),
      m_route(std::move(route)), m_snapshot(volumes) {
    ui->setupUi(this);
    setModal(false);
    // Enter goes to "WEITER >>>" wherever the focus is.
    ui->Command1->setDefault(true);
    // Push buttons in a dialog are auto-default, so this one would otherwise take over Enter while
    // it has the focus.
    ui->Command2->setAutoDefault(false);
    ui->progressBusy->hide();
    Timer1.setInterval(kTimer1Interval);
    connect(&Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    connect(ui->Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(&m_runner, &RunConsoleCommand::finished, this, &Form1::formattingFinished);
    Form_Load();
}

Form1::~Form1() = default;

// Runs from the constructor and at the first showing after a close. Clearing m_unloaded lets
// further showings keep the current step.
void Form1::Form_Load() {
    m_unloaded = false;
    m_sHDDrive.clear();
    showScreen1();
    Timer1.start();
}

void Form1::showEvent(QShowEvent* event) {
    if (m_unloaded) {
        Form_Load();
    }
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the dialog then stays where the user put it.
    if (!event->spontaneous()) {
        centreOverOwner();
    }
}

void Form1::centreOverOwner() {
    // The dialog's own placement runs before its layout has its final size.
    if (m_owner == nullptr || !m_owner->isVisible()) {
        return;
    }
    resize(size().expandedTo(sizeHint()));
    QRect frame = frameGeometry();
    frame.moveCenter(m_owner->frameGeometry().center());
    move(frame.topLeft());
}

// Sends Escape through closeEvent(), which refuses while the formatter runs and otherwise marks
// the dialog as unloaded.
void Form1::reject() {
    close();
}

void Form1::closeEvent(QCloseEvent* event) {
    // Walking away from a running formatter would leave the disk half made
    // and the result unreported.
    if (m_runner.isRunning()) {
        event->ignore();
        return;
    }
    Timer1.stop();
    m_unloaded = true;
    // Not QDialog's: it would reject, which closes again.
    QWidget::closeEvent(event);
}

// Step 0 also idles Timer1_Timer(): the timer keeps ticking, but its slot returns at once.
void Form1::showScreen1() {
    m_iStep = 0;
    ui->Label3->setText(QStringLiteral("Schritt 1:"));
    ui->Label2->setText(QStringLiteral("Vergewisseren Sie sich dass die ") +
                        QStringLiteral("USB-Platte NICHT am PC angeschlossen ist und drücken Sie "
                                       "dann auf WEITER."));
    ui->Command1->setEnabled(true);
    ui->Command2->setEnabled(false);
    keepFocusOnAButton();
}

// Command1 stays disabled because only the timer leads on from here, once it has found a disk.
void Form1::showScreen2() {
    m_iStep = 1;
    ui->Label3->setText(QStringLiteral("Schritt 2:"));
    ui->Label2->setText(QStringLiteral("Schließen Sie jetzt die USB-Festplatte an.") + vbCrLf +
                        vbCrLf +
                        QStringLiteral("Falls die Festplatte nicht gefunden wird, schließen Sie "
                                       "die Platte nochmal ab und gehen einen Schritt ZURÜCK."));
    ui->Command1->setEnabled(false);
    ui->Command2->setEnabled(true);
    keepFocusOnAButton();
}

// m_sHDDrive must be set before the call, since the text names it.
void Form1::showScreen3() {
    m_iStep = 2;
    ui->Label3->setText(QStringLiteral("Schritt 3:"));
    ui->Label2->setText(QStringLiteral("USB-Festplatte gefunden!") + vbCrLf +
                        QStringLiteral("Laufwerksbuchstabe: ") + m_sHDDrive);
    ui->Command1->setEnabled(true);
    ui->Command2->setEnabled(true);
    keepFocusOnAButton();
}

void Form1::keepFocusOnAButton() {
    // A button that was disabled under the focus takes it nowhere; the
    // keyboard and a screen reader go on from the step's enabled button.
    const QWidget* focused = focusWidget();
    if (focused != nullptr && focused->isEnabled()) {
        return;
    }
    // Command1 comes first and so gets the focus when both buttons are enabled.
    for (QPushButton* button : {ui->Command1, ui->Command2}) {
        if (button->isEnabled()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Decides m_throughRoute afresh at each press; startFormatting() builds its command from it and
// formattingFinished() picks the reason by it. On false the user has been told and the dialog
// closed, so the caller only has to return.
bool Form1::checkAdministrator() {
    m_throughRoute = false;
    if (m_isUserAdmin()) {
        return true;
    }
    // polkit asks for the password when the formatter starts.
    if (m_route.available()) {
        m_throughRoute = true;
        return true;
    }
    MsgBox(noAdministratorRightsText(), vbCritical, QStringLiteral("Keine Administrator-Rechte !"));
    closeAndShowOwner();
    return false;
}

void Form1::Command1_Click() {
    // The method is public, so a call can arrive although the button is disabled during a run.
    if (m_runner.isRunning()) {
        return;
    }
    if (!checkAdministrator()) {
        return;
    }
    switch (m_iStep) {
    case 0:
        // The snapshot must be taken before the user is asked to connect the disk; a disk already
        // in it would not count as new.
        m_snapshot.SaveFixedDrives();
        showScreen2();
        break;
    case 2: {
        // Said before the question: no answer could make such a disk FAT32.
        if (const QString problem = fat32SizeProblem(m_shownDisk.sizeBytes, kSectorsPerCluster);
            !problem.isEmpty()) {
            MsgBox(problem, vbExclamation);
            break;
        }
        // Everything on the disk is lost: only a deliberate OK formats.
        if (MsgBox(confirmationText(), vbOKCancel | vbDefaultButton2,
                   QStringLiteral("Wollen Sie formatieren ?")) == vbOK &&
            diskStillTheOneShown()) {
            // Reached only after OK, and the disk is compared after the box has closed, because &&
            // evaluates its right side last.
            startFormatting();
        }
        break;
    }
    default:
        break;
    }
}

void Form1::Command2_Click() {
    if (m_runner.isRunning()) {
        return;
    }
    // Going back leads to the first screen from either later one, so that the next step forward
    // takes a new snapshot.
    showScreen1();
}

void Form1::Timer1_Timer() {
    if (m_iStep != 1) {
        return;
    }
    // An empty name means that no new disk has come yet; the next tick looks again.
    m_sHDDrive = m_snapshot.GetNewFixedDrive();
    if (!m_sHDDrive.isEmpty()) {
        // The details are read once, when the disk is found. The size check, the question, the
        // later comparison and the formatter's expectations all use these values.
        m_shownDisk = m_volumes.fixedDriveDetails(ospath::toNative(m_sHDDrive));
        showScreen3();
    }
}

QString Form1::confirmationText() const {
    QString text = QStringLiteral("ACHTUNG: ALLE DATEN AUF DER USB-DISK WERDEN GELÖSCHT:") +
                   vbCrLf + vbCrLf + QStringLiteral("Wollen Sie wirklich die Festplatte ") +
                   m_sHDDrive + QStringLiteral(" formatieren?");
    const QString description = driveDescription(m_shownDisk);
    if (!description.isEmpty()) {
        text += vbCrLf + description;
    }
    if (beyondFat32Sectors(m_shownDisk.sizeBytes)) {
        text += vbCrLf + QStringLiteral("FAT32 kann nur die ersten 2 TB der Festplatte nutzen, der "
                                        "Rest bleibt ungenutzt.");
    }
    text += vbCrLf + vbCrLf + QStringLiteral("Für Datenverlust wird keine Haftung übernommen.") +
            vbCrLf + vbCrLf + QStringLiteral("Formatieren mit OK ?");
    return text;
}

bool Form1::diskStillTheOneShown() {
    // Another disk may have come under the same name while the box was open.
    if (m_volumes.fixedDriveDetails(ospath::toNative(m_sHDDrive)) == m_shownDisk) {
        return true;
    }
    MsgBox(QStringLiteral("Die Festplatte ") + m_sHDDrive +
               QStringLiteral(" ist nicht mehr die angezeigte; es wurde nichts formatiert.") +
               vbCrLf + vbCrLf +
               QStringLiteral("Schließen Sie die Platte nochmal ab und beginnen Sie von vorn."),
           vbExclamation);
    // Starting over forces a new snapshot and a new search before anything can be formatted.
    showScreen1();
    return false;
}

void Form1::startFormatting() {
    // While the formatter runs neither a second run nor going back makes sense.
    ui->Command1->setEnabled(false);
    ui->Command2->setEnabled(false);
    ui->progressBusy->show();
    // The formatter refuses a disk at that name that is not the one shown.
    QStringList arguments{QStringLiteral("-c%1").arg(kSectorsPerCluster)};
    // A size or device number of 0 counts as unknown and is left out, since the formatter would
    // otherwise be told to expect 0. A known size of 1000 without a device number gives "-c64
    // --expect-size=1000" and then the drive.
    if (m_shownDisk.sizeBytes > 0) {
        arguments << QStringLiteral("--expect-size=%1").arg(m_shownDisk.sizeBytes);
    }
    if (m_shownDisk.deviceNumber > 0) {
        arguments << QStringLiteral("--expect-device=%1").arg(m_shownDisk.deviceNumber);
    }
    // The drive has to come last: parseArguments() takes the first argument as the cluster option
    // and the last as the device.
    arguments << m_sHDDrive;
    const FormatterCommand command =
        formatterCommand(m_programFolder + QStringLiteral("fat32format"), arguments,
                         m_throughRoute ? &m_route : nullptr);
    m_runner.start(command.program, command.arguments);
}

void Form1::formattingFinished(const QString& output) {
    ui->progressBusy->hide();
    // Success is read from the word "Done" in the output, not from the exit code. A program that
    // could not be started gives an empty output and so counts as failed.
    if (output.contains(QStringLiteral("Done"), Qt::CaseSensitive)) {
        MsgBox(QStringLiteral("Formatierung abgeschlossen."), vbOKOnly);
    } else {
        QString text = QStringLiteral("Formatierung fehlgeschlagen.");
        QString reason = m_throughRoute
                             ? authorisationFailure(m_runner.exitCode(), m_runner.errorText())
                             : QString();
        // A failed authorisation is looked for first; only when that explains nothing is the exit
        // code read as the formatter's own refusal.
        if (reason.isEmpty()) {
            reason = formatterRefusal(m_runner.exitCode(), m_sHDDrive);
        }
        if (!reason.isEmpty()) {
            text += vbCrLf + reason;
        }
        MsgBox(text, vbOKOnly);
    }
    // RunConsoleCommand clears its running state before it emits finished(), so closeEvent()
    // accepts this close.
    closeAndShowOwner();
}

void Form1::closeAndShowOwner() {
    close();
    if (m_owner != nullptr) {
        m_owner->show();
    }
}
