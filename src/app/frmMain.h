#pragma once

#include "app/config.h"
#include "stick/sticklook.h"
#include "stick/stickpanelview.h"
#include "support/volumes.h"
#include "update/catalogue.h"
#include "update/checkupdatesview.h"
#include "update/stickupdateview.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>

class QButtonGroup;
class QLabel;
class QMenu;
class QRadioButton;
class StatusPanel;
class cDrive;
class cTray;
class DeviceWatcher;
class DriveLook;
class frmAuswahl;
class VolumeRelabel;

namespace Ui {
class frmMain;
}

// The main window. A handler is named after its control and event
// (cmdSearch_Click). Set-up and the catalogue are in frmMain.cpp; the other
// jobs each have a frmMain_*.cpp beside it: stick panel, update run, options,
// device changes and closing, format wizard, relabelling.
class frmMain : public QMainWindow,
                private CheckUpdatesView,
                private StickPanelView,
                private StickUpdateView {
    Q_OBJECT
public:
    // Without a volume service the platform's own is used below the sysroot.
    explicit frmMain(AppConfig config, std::unique_ptr<volumes::VolumeService> volumes = {},
                     QWidget* parent = nullptr);
    ~frmMain() override;

    // The program is being ended from outside (a signal, the session ending): the
    // next close asks nothing, it saves the options and stops a run.
    void endFromOutside() { m_endingFromOutside = true; }

    // Options
    void LoadSettings();
    void SaveSettings();
    void chkAuto_Click();
    void cmbSize_Click();
    bool AutoDetect() const { return m_autoDetect; }
    QString settingsPath() const;

    // Stick panel
    // Looks for the drives off the window's thread; the panel follows once the
    // look is done (stickSearchFinished). Clicks meanwhile merge into one more look.
    void cmdSearch_Click();
    bool isSearching() const;
    // A fresh look at the stick shown (after the chooser's hand-over, a change
    // of unit, an update) that has not come back yet.
    bool isLookingAgain() const;
    void cmdOpen_Click();
    void Command1_Click();
    void txtDT_Cap_Validate();
    void txtOpenPath_KeyPress();
    void cmdSaveOnStick_Click();
    void SavePath();
    bool PathChanged() const { return m_pathChanged; }
    // A rename of a mounted disk volume that is still going on, or not yet shown.
    bool isRelabelling() const;

    // Update run
    void cmdChoose_Click();
    StickUpdateControl* updateRun() const { return m_updateRun.get(); }

    // Device changes, popup menu and shutdown
    enum class DeviceEvent { Arrival, RemoveComplete };
    // An arrival comes with the look the device watcher took after it.
    void MainWindowProc(DeviceEvent event, StickLookPtr look = {});
    void mnuPopup_Click(int index);
    bool hooked() const;
    DeviceWatcher* deviceWatcher() const { return m_watcher.get(); }

    // Format wizard
    void cmdtest_Click();

    // Once unloaded the window stays closed: a wizard that was still
    // formatting may ask to show it again when it ends.
    void setVisible(bool visible) override;

    cDrive& drive() { return *m_drive; }
    cTray& tray() { return *m_tray; }

    // Receiver and channel-list choice.
    void Firm_Option_Click(int index);
    void Sett_Option_Click(int index);
    void SetLabelCap();

    int SelFirm() const { return m_selFirm; }
    int SelSett() const { return m_selSett; }
    const Catalogue& catalogue() const { return m_catalogue; }
    const AppConfig& config() const { return m_config; }

    Ui::frmMain& ui() { return *m_ui; }
    // The notification area's menu.
    QMenu& popupMenu() { return *m_popup; }
    StatusPanel& statusPanel1() { return *m_panel1; }
    StatusPanel& statusPanel2() { return *m_panel2; }
    QRadioButton& Firm_Option(int index) { return *m_firmOption[std::size_t(index)]; }
    QRadioButton& Sett_Option(int index) { return *m_settOption[std::size_t(index)]; }
    QLabel& lbl_news(int index) { return *m_news[std::size_t(index)]; }
    // The preview as stored (lines joined by CR LF).
    QString reihenfolge() const { return m_reihenfolge; }

    // The start-up check; null until Timer1 has fired.
    CheckUpdatesControl* checkUpdatesRun() const { return m_checkRun.get(); }

signals:
    void checkUpdatesFinished(CheckUpdatesOutcome outcome);
    void updateRunFinished(StickUpdateOutcome outcome);
    // A search's drives are shown.
    void stickSearchFinished();
    // A fresh look at the stick came back: shown, or dropped because the stick
    // shown changed meanwhile.
    void stickLookedAgain(bool shown);

protected:
    // Form_QueryUnload: the close is never cancelled.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void searchLooked(const StickLookPtr& look, bool newerComing);
    // wholePanel: label, file system and path as well, not only the figures.
    void lookAtStickAgain(bool wholePanel);
    void lookedAgain(const StickLookPtr& look, bool newerComing);
    void startUpSearch();
    void waitBrieflyForStartUpSearch();
    bool startRelabel(const QString& root, const QString& label);
    void relabelFinished(bool labelled, const QString& mountPoint);
    void HookMainWindow();
    void UnhookMainWindow();
    void Unload_Prog();
    void showTrayWhereAvailable();
    void scrollWhereTooSmall();
    void fitToScreen();
    void nameControlsForScreenReaders();
    void nameNewsForScreenReaders();
    void fitToScreenLater();
    void followTheSteps();
    void showSharpPictures();
    void limitServerTexts();
    void Form_Load();
    void Timer1_Timer();
    void CheckUpdates();
    void setReihenfolge(const QString& preview);
    void clearVariantChoice(int index);
    QString programFile(const QString& name) const;

    // CheckUpdatesView
    void setChooseEnabled(bool enabled) override;
    void setChooseCaption(const QString& caption) override;
    void setUpdateStatus(const QString& text, const QString& toolTip) override;
    void setNews(int index, const QString& text) override;
    void setCatalogue(const Catalogue& catalogue) override;
    void enableModel(int model) override;
    void chooseModel(int model) override;
    void setVariantEnabled(int variant, bool enabled) override;
    void chooseVariant(int variant) override;
    int chosenModel() const override { return m_selFirm; }
    int chosenVariant() const override { return m_selSett; }
    bool stickShown() const override;
    void endProgram() override;

    // StickPanelView
    int sizeUnitPosition() const override;
    int sizeUnitExponent() const override;
    void showSizes(const QString& size, const QString& free, const QString& used) override;
    void colourSwatches() override;
    void showBar(int percent) override;
    void clearBar() override;
    void setDriveRoot(const QString& root) override;
    void setVolumeLabel(const QString& label) override;
    void setFileSystem(const QString& name) override;
    void setOpenPath(const QString& path) override;
    void setChooseButton(bool enabled, const QString& caption) override;
    void setStickStatus(const QString& picturePath, const QString& text, bool enabled,
                        const QString& toolTip) override;
    void setTrayPicture(int resource, bool refresh) override;
    static QIcon trayPicture(int resource);
    void openChooser() override;
    QString programFolder() const override { return m_config.programFolder; }

    // StickUpdateView
    double measureStickFree() override;
    void stickFreeChanged() override;
    std::optional<StickTarget> captureStick() const override;
    void setDownloadProgress(const QString& fileName, qint64 received, qint64 total) override;
    void downloadEnded() override;

    AppConfig m_config;
    // Shared with the looks, which may outlive the window.
    std::shared_ptr<volumes::VolumeService> m_volumes;
    std::unique_ptr<Ui::frmMain> m_ui;
    std::unique_ptr<cTray> m_tray;
    std::unique_ptr<cDrive> m_drive;
    bool m_autoDetect = false;
    bool m_pathChanged = false;
    bool m_unloaded = false;
    bool m_endingFromOutside = false;
    std::unique_ptr<DeviceWatcher> m_watcher;
    std::unique_ptr<DriveLook> m_searchLook;
    // Looks at the stick shown again; a look asked for under another stick
    // generation of the drive manager is dropped.
    std::unique_ptr<DriveLook> m_stickLook;
    unsigned m_stickLookGeneration = 0;
    bool m_stickLookWhole = false;
    // The label and path boxes when the whole panel was asked for again: what
    // the user typed into them meanwhile stays.
    QString m_labelAtLook;
    QString m_pathAtLook;
    // Until the options are read, a unit chosen adds nothing to the start-up search.
    bool m_firstSearchDone = false;
    // The notification area's pictures are made once the window is shown.
    bool m_trayShownYet = false;
    std::unique_ptr<VolumeRelabel> m_relabel;
    // A finished rename is shown by the next look, on the stick's new root if it moved.
    bool m_relabelAwaitsLook = false;
    QString m_rootAfterRelabel;
    std::unique_ptr<StickUpdateControl> m_updateRun;
    QPointer<frmAuswahl> m_chooser;
    // A drive change told by the watcher is being shown: an open chooser is
    // updated, not built afresh.
    bool m_changingDrives = false;
    QPointer<QWidget> m_wizard;
    QMenu* m_popup = nullptr;
    StatusPanel* m_panel1 = nullptr;
    StatusPanel* m_panel2 = nullptr;
    std::array<QRadioButton*, kModelCount> m_firmOption{};
    // What the update check last put on cmdChoose.
    QString m_checkCaption = QStringLiteral("Suche Updates...");
    QSize m_fittedFor; // the content size the window last grew for
    std::array<QRadioButton*, kVariantCount> m_settOption{};
    std::array<QLabel*, 4> m_news{};
    QButtonGroup* m_settGroup = nullptr;
    QTimer m_timer1;
    std::unique_ptr<CheckUpdatesControl> m_checkRun;

    Catalogue m_catalogue;
    int m_selFirm = -1;
    int m_selSett = -1;
    QString m_reihenfolge;
};

// The update button's caption with its key underlined where it has one.
QString withAccelerator(const QString& caption);
