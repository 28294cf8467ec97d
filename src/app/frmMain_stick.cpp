// The stick panel of the main window, as the drive manager fills it.

#include "app/baraccessible.h"
#include "app/cTray.h"
#include "app/frmMain.h"
#include "app/statuspanel.h"
#include "stick/cDrive.h"
#include "stick/devicewatcher.h"
#include "stick/drivelook.h"
#include "stick/frmAuswahl.h"
#include "support/basINI.h"
#include "support/cProgressBar.h"
#include "support/msgbox.h"
#include "ui_frmMain.h"

#include <QDir>
#include <QIcon>
#include <QRadioButton>

#include <algorithm>
#include <chrono>
#include <utility>

// Only asks for a new look at the drives; the panel is filled in searchLooked, not here. Once the
// window is unloaded no further look is requested.
void frmMain::cmdSearch_Click() {
    if (!m_unloaded) {
        m_searchLook->request();
    }
}

bool frmMain::isSearching() const {
    return m_searchLook->busy();
}

void frmMain::startUpSearch() {
    // A unit read from the options meanwhile is the one the look is shown in.
    if (!m_searchLook->busy()) {
        m_searchLook->request();
    }
}

void frmMain::waitBrieflyForStartUpSearch() {
    // Past the bound the window is shown with the panel as it is, and the
    // look fills it whenever it comes.
    m_searchLook->handOverWithin(std::chrono::milliseconds(m_config.startupLookWaitMs));
}

void frmMain::searchLooked(const StickLookPtr& look, bool newerComing) {
    if (m_unloaded) {
        m_relabelAwaitsLook = false;
        return;
    }
    if (newerComing) {
        return; // only the newest look is shown, so the panel changes once
    }
    m_drive->mp_GetDriveTyps(look);
    if (m_watcher) {
        m_watcher->setBaseline(look->inventory);
    }
    QString root = m_drive->p_GetDriveLetters(QStringLiteral("0"));
    if (m_relabelAwaitsLook) {
        m_relabelAwaitsLook = false;
        if (!m_rootAfterRelabel.isEmpty()) {
            root = std::exchange(m_rootAfterRelabel, {});
        }
        m_ui->Command1->setEnabled(true);
    }
    m_drive->ChooseUSB_Info(root);
    SetLabelCap();
    if (m_updateRun) {
        m_updateRun->stickMayHaveLeft();
    }
    emit stickSearchFinished();
}

bool frmMain::isLookingAgain() const {
    return m_stickLook->busy();
}

void frmMain::lookAtStickAgain(bool wholePanel) {
    if (m_unloaded) {
        return;
    }
    // Merged requests show the most any of them asked for, for the stick of the last.
    m_stickLookWhole = (m_stickLook->busy() && m_stickLookWhole) || wholePanel;
    m_stickLookGeneration = m_drive->stickGeneration();
    if (wholePanel) {
        m_labelAtLook = m_ui->txtDT_Cap->text();
        m_pathAtLook = m_ui->txtOpenPath->text();
    }
    m_stickLook->request();
}

void frmMain::lookedAgain(const StickLookPtr& look, bool newerComing) {
    if (newerComing) {
        return;
    }
    // After the window began closing, or for a stick no longer shown, a look
    // has nothing to show.
    if (m_unloaded || m_drive->stickGeneration() != m_stickLookGeneration) {
        emit stickLookedAgain(false);
        return;
    }
    if (std::exchange(m_stickLookWhole, false)) {
        const QString label = m_ui->txtDT_Cap->text();
        const QString path = m_ui->txtOpenPath->text();
        m_drive->showFreshStick(*look);
        if (label != m_labelAtLook) {
            m_ui->txtDT_Cap->setText(label);
        }
        if (path != m_pathAtLook) {
            m_ui->txtOpenPath->setText(path);
        }
    } else {
        m_drive->showFreshSpace(*look);
    }
    emit stickLookedAgain(true);
}

// currentIndex() is -1 while nothing is selected; callers then get position 0.
int frmMain::sizeUnitPosition() const {
    return qMax(0, m_ui->cmbSize->currentIndex());
}

// The exponent is the data stored with the selected entry. With no selection, or an entry without
// data, it is 2.
int frmMain::sizeUnitExponent() const {
    const QVariant value = m_ui->cmbSize->currentData();
    return value.isValid() ? value.toInt() : 2;
}

void frmMain::showSizes(const QString& size, const QString& free, const QString& used) {
    m_ui->lblHDSize->setText(size);
    m_ui->lblHDFree->setText(free);
    m_ui->lblHDUsed->setText(used);
}

void frmMain::colourSwatches() {
    m_ui->lblHDUsedColor->setAutoFillBackground(true);
    m_ui->lblHDFreeColor->setAutoFillBackground(true);
    m_ui->lblHDUsedColor->setStyleSheet(QStringLiteral("background-color: rgb(222, 0, 0);"));
    m_ui->lblHDFreeColor->setStyleSheet(QStringLiteral("background-color: rgb(0, 222, 0);"));
}

void frmMain::showBar(int percent) {
    cProgressBar bar;
    bar.StartFarbe(100, 0, 0);
    bar.EndFarbe(200, 0, 0);
    bar.ShowProgress(*m_ui->Picture1, percent, 0, 100, true);
    setAccessibleBarValue(*m_ui->Picture1, percent);
}

void frmMain::clearBar() {
    cProgressBar::Clear(*m_ui->Picture1);
    setAccessibleBarValue(*m_ui->Picture1, 0);
}

void frmMain::setDriveRoot(const QString& root) {
    m_ui->lblLW->setText(root);
}

void frmMain::setVolumeLabel(const QString& label) {
    m_ui->txtDT_Cap->setText(label);
}

void frmMain::setFileSystem(const QString& name) {
    m_ui->txtFAT->setText(name);
}

void frmMain::setOpenPath(const QString& path) {
    m_ui->txtOpenPath->setText(path);
}

void frmMain::setChooseButton(bool enabled, const QString& caption) {
    // Without a receiver to choose (no connection, or before the check) the
    // button could only ask for one: it says what the check said, disabled.
    const bool receiverOffered =
        std::any_of(m_firmOption.begin(), m_firmOption.end(), [](const QRadioButton* option) {
            return option->isEnabled() && !option->isHidden();
        });
    if (enabled && !receiverOffered) {
        m_ui->cmdChoose->setEnabled(false);
        m_ui->cmdChoose->setText(withAccelerator(m_checkCaption));
        return;
    }
    m_ui->cmdChoose->setEnabled(enabled);
    m_ui->cmdChoose->setText(withAccelerator(caption));
}

// A picture that cannot be loaded hides the picture, while text, enabled state and tool tip still
// change.
void frmMain::setStickStatus(const QString& picturePath, const QString& text, bool enabled,
                             const QString& toolTip) {
    m_panel1->setPicture(picturePath);
    m_panel1->set(text, enabled, toolTip);
}

QIcon frmMain::trayPicture(int resource) {
    return QIcon(QStringLiteral(":/icons/%1.png").arg(resource));
}

void frmMain::setTrayPicture(int resource, bool refresh) {
    // An icon made from a file asks every image plug-in about it; until the
    // notification area is asked for after the first paint, the handle is all
    // that is kept (the icon follows then).
    m_tray->TrayIcon_Icon(m_trayShownYet ? trayPicture(resource) : QIcon(), resource);
    if (refresh) {
        m_tray->TrayIcon_Modify(windowTitle(), resource);
    }
}

void frmMain::openChooser() {
    if (m_chooser && m_changingDrives) {
        m_chooser->showDrives(m_drive->stickDrives());
        return;
    }
    // One chooser at a time; a new search builds it afresh.
    if (m_chooser) {
        m_chooser->close();
    }
    m_chooser = new frmAuswahl(*m_drive, this);
    // The chooser's list may be old by now: the stick chosen is looked at again.
    connect(m_chooser, &frmAuswahl::handedOver, this, [this] { lookAtStickAgain(true); });
    m_chooser->show();
}

// Opens the stick's start folder, but only when exactly one drive is known; with none or several
// the click does nothing.
void frmMain::cmdOpen_Click() {
    if (m_drive->p_GetDT_Count() != 1) {
        return;
    }
    const QString root = m_ui->lblLW->text();
    const QString folder = root + m_drive->mp_StandardPfad();
    // The path comes from the stick's USB.ini: it may only lead into the stick.
    // A root keeps its separator when cleaned ("E:/", "/"); a folder does not.
    QString inside = QDir::cleanPath(root);
    // The closing separator makes the prefix test stop at a folder boundary: with "/media/stick/"
    // as prefix, "/media/stick2" does not count as inside.
    if (!inside.endsWith(u'/')) {
        inside += u'/';
    }
    // For the root "/media/stick", the path "/../stick2" cleans to "/media/stick2" and is refused,
    // while "/tools" passes. The second test lets the root itself through, since its cleaned form
    // "/media/stick" lacks the separator that the prefix ends with.
    if (!QDir::cleanPath(folder + u'/').startsWith(inside) &&
        QDir::cleanPath(folder) != QDir::cleanPath(root)) {
        return;
    }
    m_drive->OpenDir(folder);
}

// Names the stick after checking the length. If startRelabel returns true it has taken over the
// job; only on false is the name set directly through m_drive.
void frmMain::Command1_Click() {
    QLineEdit& label = *m_ui->txtDT_Cap;
    constexpr int kMaxLabel = 11;
    if (label.text().size() > kMaxLabel) {
        MsgBox(QStringLiteral("maximale Länge der Datenträgerbezeichnung ist 11 Zeichen"),
               vbInformation, windowTitle());
        // Selects just the surplus: a label of 14 characters gets the 3 from position 11 on
        // marked, ready to be deleted.
        label.setSelection(kMaxLabel, int(label.text().size()) - kMaxLabel);
        label.setFocus();
        return;
    }
    const QString root = m_drive->p_GetDriveLetters(QStringLiteral("0"));
    if (startRelabel(root, label.text())) {
        return;
    }
    m_drive->mp_SetDriveName(root, label.text());
}

// Putting the cursor at the start scrolls a long label back, so that its beginning shows after the
// field loses the focus.
void frmMain::txtDT_Cap_Validate() {
    m_ui->txtDT_Cap->setCursorPosition(0);
}

// Called from eventFilter before the field handles the key, so any key press counts as a change,
// even one that leaves the text as it was.
void frmMain::txtOpenPath_KeyPress() {
    m_ui->cmdSaveOnStick->setEnabled(true);
    m_pathChanged = true;
}

void frmMain::cmdSaveOnStick_Click() {
    SavePath();
    m_ui->cmdSaveOnStick->setEnabled(false);
    m_pathChanged = false;
}

void frmMain::SavePath() {
    // Without a known stick there is nowhere to write to, and the folder an
    // unmounted stick left behind is the PC's own disk.
    const QString root = m_drive->p_GetDriveLetters(QStringLiteral("0"));
    if (root.isEmpty() || !m_drive->mp_RootMounted(root)) {
        return;
    }
    IniWriteValue(m_drive->usbIniPath(), QStringLiteral("Open"), QStringLiteral("Dir"),
                  m_ui->txtOpenPath->text());
}

// Only watches the two fields: each event still goes on to the base class, so the key or the focus
// change reaches the field as usual. The filter has to be installed on both fields for this to
// run.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->txtDT_Cap && event->type() == QEvent::FocusOut) {
        txtDT_Cap_Validate();
    } else if (watched == m_ui->txtOpenPath && event->type() == QEvent::KeyPress) {
        txtOpenPath_KeyPress();
    }
    return QMainWindow::eventFilter(watched, event);
}
