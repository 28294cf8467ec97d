// Device changes, the popup menu and the close sequence of the main window.

#include "app/cTray.h"
#include "app/frmMain.h"
#include "stick/cDrive.h"
#include "stick/devicewatcher.h"
#include "stick/drivelook.h"
#include "stick/frmAuswahl.h"
#include "support/msgbox.h"
#include "ui_frmMain.h"

#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>

#include <utility>

void frmMain::HookMainWindow() {
    // The start-up search is what later changes are told against; the watch
    // runs from before its look, so that no change falls between the two.
    m_watcher = std::make_unique<DeviceWatcher>(DeviceWatcher::BaselineLater{}, m_volumes,
                                                m_config.sysroot);
    connect(m_watcher.get(), &DeviceWatcher::deviceArrived, this,
            [this](StickLookPtr look) { MainWindowProc(DeviceEvent::Arrival, std::move(look)); });
    connect(m_watcher.get(), &DeviceWatcher::deviceRemoved, this, [this](StickLookPtr look) {
        MainWindowProc(DeviceEvent::RemoveComplete, std::move(look));
    });
}

void frmMain::UnhookMainWindow() {
    m_watcher.reset();
}

bool frmMain::hooked() const {
    return m_watcher && m_watcher->active();
}

void frmMain::MainWindowProc(DeviceEvent event, StickLookPtr look) {
    if (!m_autoDetect || m_unloaded) {
        return;
    }
    if (m_searchLook->busy()) {
        // A search begun before this change would show the drives as they were.
        m_searchLook->request();
    }
    switch (event) {
    case DeviceEvent::Arrival: {
        setTrayPicture(104, true);
        // An open chooser keeps what the user highlighted.
        const bool wasChangingDrives = std::exchange(m_changingDrives, true);
        m_drive->mp_GetDriveTyps(std::move(look));
        m_changingDrives = wasChangingDrives;
        m_drive->ChooseUSB_Info(m_drive->p_GetDriveLetters(QStringLiteral("0")));
        break;
    }
    case DeviceEvent::RemoveComplete:
        m_drive->RemoveUSB_Info();
        setTrayPicture(103, true);
        if (m_chooser && look) {
            m_chooser->showDrives(cDrive::stickDrives(*look->inventory));
        }
        break;
    }
    // What the panel shows as gone is gone for a run as well.
    if (m_updateRun) {
        m_updateRun->stickMayHaveLeft();
    }
}

void frmMain::showTrayWhereAvailable() {
    if (m_unloaded || !m_tray || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    m_tray->TrayIcon_Set(qint32(winId()), windowTitle());
    if (QSystemTrayIcon* icon = m_tray->trayIcon()) {
        icon->setContextMenu(m_popup);
    }
}

void frmMain::mnuPopup_Click(int index) {
    switch (index) {
    case 0:
        showNormal();
        raise();
        activateWindow();
        break;
    case 1:
        // With no stick or several there is no single folder to open, so the entry does nothing.
        if (m_drive->p_GetDT_Count() == 1) {
            m_drive->OpenDir(m_drive->p_GetDriveLetters(QStringLiteral("0")));
        }
        break;
    case 3:
        close();
        break;
    default:
        break;
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_unloaded) {
        return;
    }
    // Nobody is there to answer when the session ends; the edited path stays unsaved.
    if (m_pathChanged && !m_endingFromOutside) {
        const int answer =
            MsgBox(QStringList{"Sie haben Informationen abgeändert.", "Wollen Sie speichern?"}.join(
                       vbCrLf),
                   vbInformation | vbYesNo, windowTitle());
        if (answer == vbYes) {
            SavePath();
        }
    }
    SaveSettings();
    UnhookMainWindow();
    // A run in the middle of a download stops and removes its temporary file;
    // neither run reaches the window after this.
    if (m_updateRun) {
        m_updateRun->abort();
    }
    if (m_checkRun) {
        m_checkRun->abort();
    }
    Unload_Prog();
}

void frmMain::setVisible(bool visible) {
    if (visible && m_unloaded) {
        return;
    }
    QMainWindow::setVisible(visible);
}

void frmMain::Unload_Prog() {
    m_unloaded = true;
    m_timer1.stop();
    // A look still running comes back to be dropped; none follows it.
    m_searchLook->dropPending();
    m_stickLook->dropPending();
    if (m_chooser) {
        m_chooser->close();
    }
    if (m_wizard) {
        m_wizard->close();
    }
    m_tray.reset();
    m_drive.reset();
}
