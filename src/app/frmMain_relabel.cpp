// "Benennen" on a stick mounted from a real disk: the desktop's disk service
// unmounts it, sets the label and mounts it again, while the window goes on.

#include "app/frmMain.h"
#include "stick/cDrive.h"
#include "support/ospath.h"
#include "support/volumerelabel.h"
#include "ui_frmMain.h"

bool frmMain::isRelabelling() const {
    return (m_relabel && m_relabel->isRunning()) || m_relabelAwaitsLook;
}

bool frmMain::startRelabel(const QString& root, const QString& label) {
    const std::string device = m_volumes->relabelDevice(ospath::toNative(root));
    if (device.empty()) {
        return false;
    }
    if (!m_relabel) {
        m_relabel = makeVolumeRelabel();
        if (!m_relabel) {
            return true; // refused: the label stays as it was
        }
        connect(m_relabel.get(), &VolumeRelabel::finished, this, &frmMain::relabelFinished);
    }
    if (m_relabel->start(ospath::fromNative(device), label)) {
        m_ui->Command1->setEnabled(false);
    }
    return true;
}

void frmMain::relabelFinished(bool labelled, const QString& mountPoint) {
    if (m_unloaded || (!labelled && mountPoint.isEmpty())) {
        m_ui->Command1->setEnabled(true);
        return; // nothing changed, as with any refused rename
    }
    // The mount point usually follows the label, so the stick has a new root;
    // the drives are looked at off the window's thread, as after any mount change.
    m_relabelAwaitsLook = true;
    m_rootAfterRelabel = mountPoint.isEmpty() ? QString() : withTrailingSeparator(mountPoint);
    cmdSearch_Click();
}
