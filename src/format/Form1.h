#pragma once

#include "format/consolecommand.h"
#include "format/fixeddrives.h"
#include "format/formatterroute.h"
#include "support/volumes.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui {
class Form1;
}

// The message for a user without the rights to format, naming what this
// system asks for.
QString noAdministratorRightsText();

// The three-step assistant that formats a newly connected USB hard disk as
// FAT32. A non-modal dialog owned by the main window and centred over it:
// Enter presses "WEITER >>>", Escape closes it. Every showing after a close
// starts again at the first screen.
class Form1 : public QDialog {
    Q_OBJECT
public:
    // isUserAdmin defaults to IsUserAdmin(). Without rights the formatter
    // runs through the route when that is available.
    Form1(QWidget* owner, const QString& programFolder, volumes::VolumeService& volumes,
          std::function<bool()> isUserAdmin = {}, FormatterRoute route = {});
    ~Form1() override;

    void Command1_Click();
    void Command2_Click();
    void Timer1_Timer();

    int iStep() const { return m_iStep; }
    const QString& sHDDrive() const { return m_sHDDrive; }
    bool isFormatting() const { return m_runner.isRunning(); }

    // 4000 ms unless a test wants it shorter.
    void setTimerInterval(int milliseconds) { Timer1.setInterval(milliseconds); }
    int timerInterval() const { return Timer1.interval(); }

    // Escape and the close box both close, unless the formatter runs.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void centreOverOwner();
    void showScreen1();
    void showScreen2();
    void showScreen3();
    void keepFocusOnAButton();
    bool checkAdministrator();
    QString confirmationText() const;
    bool diskStillTheOneShown();
    void startFormatting();
    void formattingFinished(const QString& output);
    void closeAndShowOwner();

    std::unique_ptr<Ui::Form1> ui;
    QTimer Timer1;
    QWidget* m_owner;
    QString m_programFolder;
    volumes::VolumeService& m_volumes;
    std::function<bool()> m_isUserAdmin;
    FormatterRoute m_route;
    bool m_throughRoute = false;
    FixedDriveSnapshot m_snapshot;
    RunConsoleCommand m_runner;
    int m_iStep = 0;
    QString m_sHDDrive;
    // The disk as screen 3 showed it; formatted only while it still is.
    volumes::FixedDriveDetails m_shownDisk;
    bool m_unloaded = false;
};
