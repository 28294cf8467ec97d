// "Starte Update": the stick update run of the main window.

#include "app/frmMain.h"
#include "app/statuspanel.h"
#include "app/windowupdatesource.h"
#include "stick/cDrive.h"
#include "ui_frmMain.h"
#include "update/windowupdates.h"

void frmMain::cmdChoose_Click() {
    // A second click while a run is under way is ignored.
    if (m_updateRun && m_updateRun->running()) {
        return;
    }
    WindowUpdates* updates = windowUpdates();
    if (!updates) {
        return;
    }
    auto finished = [this](StickUpdateOutcome outcome) {
        emit updateRunFinished(outcome);
        // The files copied after the downloads take space as well.
        if (outcome == StickUpdateOutcome::Succeeded) {
            stickFreeChanged();
        }
    };
    m_updateRun = updates->stickUpdate(static_cast<StickUpdateView&>(*this), m_catalogue, m_selFirm,
                                       m_selSett, m_config.servers, m_config.programFolder,
                                       std::move(finished));
    m_updateRun->start();
}

// GetDriveCapacity has to come first, since it measures what TotalFreeSpace then returns. Without
// a drive the result is 0.
double frmMain::measureStickFree() {
    if (!m_drive || m_drive->p_GetDriveLetters(QStringLiteral("0")).isEmpty()) {
        return 0;
    }
    m_drive->GetDriveCapacity();
    return m_drive->TotalFreeSpace();
}

void frmMain::stickFreeChanged() {
    if (m_drive) {
        lookAtStickAgain(false);
    }
}

std::optional<StickTarget> frmMain::captureStick() const {
    if (!m_drive) {
        return std::nullopt;
    }
    return StickTarget::capture(m_drive->p_GetDriveLetters(QStringLiteral("0")), m_config.sysroot);
}

// The name is not shown. A total of 0 or less hides the bar, as StatusPanel::setProgress decides.
void frmMain::setDownloadProgress(const QString& fileName, qint64 received, qint64 total) {
    Q_UNUSED(fileName);
    m_panel2->setProgress(received, total);
}

void frmMain::downloadEnded() {
    m_panel2->hideProgress();
}
