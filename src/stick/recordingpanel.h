/*
 * Implements the panel interface by storing the main texts and numbers it is handed in public
 * fields, so that a caller can run the drive manager and read the outcome afterwards. Swatches,
 * button and tray calls are dropped. The two unit getters supply the manager's scaling from the
 * position given at construction.
 */
#pragma once

#include "stick/stickpanelview.h"

// A stick panel without a window: it keeps what the window would show.
class RecordingPanel : public StickPanelView {
public:
    RecordingPanel(QString programFolder, int unitPosition)
        : m_programFolder(std::move(programFolder)), m_unitPosition(unitPosition) {}

    int sizeUnitPosition() const override { return m_unitPosition; }
    // Position 0 means 1024^2 and others 1024^3, so 2^31 bytes are scaled to 2048 or to 2.
    int sizeUnitExponent() const override { return m_unitPosition == 0 ? 2 : 3; }
    void showSizes(const QString& s, const QString& f, const QString& u) override {
        size = s;
        free = f;
        used = u;
    }
    void colourSwatches() override {}
    void showBar(int value) override { percent = value; }
    void clearBar() override { percent = 0; }
    void setDriveRoot(const QString& value) override { root = value; }
    void setVolumeLabel(const QString& value) override { label = value; }
    void setFileSystem(const QString& value) override { fileSystem = value; }
    void setOpenPath(const QString& value) override { openPath = value; }
    void setChooseButton(bool, const QString&) override {}
    void setStickStatus(const QString&, const QString& text, bool, const QString&) override {
        status = text;
    }
    void setTrayPicture(int, bool) override {}
    // Only the flag is set; ChooseUSB_Info is not called from here.
    void openChooser() override { chooserOpened = true; }
    QString programFolder() const override { return m_programFolder; }

    QString size, free, used, root, label, fileSystem, openPath, status;
    int percent = 0;
    bool chooserOpened = false;

private:
    QString m_programFolder;
    int m_unitPosition;
};
