#pragma once

#include <QString>

// What the drive manager shows: the stick panel, the update button, status
// panel 1, the tray picture and the chooser. The main window implements it;
// the terminal mode records it.
class StickPanelView {
public:
    virtual ~StickPanelView() = default;

    // cmbSize: the selected position and its item value (power of 1024).
    virtual int sizeUnitPosition() const = 0;
    virtual int sizeUnitExponent() const = 0;

    virtual void showSizes(const QString& size, const QString& free, const QString& used) = 0;
    virtual void colourSwatches() = 0;
    // percent <= 0 clears the bar.
    virtual void showBar(int percent) = 0;
    virtual void clearBar() = 0;

    virtual void setDriveRoot(const QString& root) = 0;    // lblLW
    virtual void setVolumeLabel(const QString& label) = 0; // txtDT_Cap
    virtual void setFileSystem(const QString& name) = 0;   // txtFAT
    virtual void setOpenPath(const QString& path) = 0;     // txtOpenPath
    virtual void setChooseButton(bool enabled, const QString& caption) = 0;
    virtual void setStickStatus(const QString& picturePath, const QString& text, bool enabled,
                                const QString& toolTip) = 0;
    // Icon resource 103 (no stick) or 104 (stick present); refresh also updates
    // the tray entry with the window caption.
    virtual void setTrayPicture(int resource, bool refresh) = 0;
    // Opens frmAuswahl non-modal; it calls ChooseUSB_Info when confirmed.
    virtual void openChooser() = 0;
    virtual QString programFolder() const = 0;
};
