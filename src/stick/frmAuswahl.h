#pragma once

#include "stick/cDrive.h"

#include <QDialog>
#include <QList>

#include <memory>

class QTreeWidgetItem;

namespace Ui {
class frmAuswahl;
}

// The drive chooser: non-modal, owned by the main window; hands the chosen
// root to the drive manager on "Verwenden".
class frmAuswahl : public QDialog {
    Q_OBJECT
public:
    frmAuswahl(cDrive& drives, QWidget* owner);
    ~frmAuswahl() override;

    // Opened while its owner is not shown yet (the first search at start-up),
    // the chooser waits for the owner, so that it comes up above it.
    void setVisible(bool visible) override;

    QString sSelDrive() const { return m_sSelDrive; }

    // The drives changed while the chooser is open: rows of drives that are
    // still there stay (and the highlighted one stays highlighted), new ones
    // are added, gone ones removed. When the highlighted drive left, the
    // highlight moves but nothing is handed over until the user chooses anew.
    void showDrives(const QList<StickDrive>& drives);
    Ui::frmAuswahl& ui() { return *m_ui; }

    // Column widths in twips, as designed.
    static constexpr int kLetterColumnTwips = 1800;
    static constexpr int kLabelColumnTwips = 2000;

signals:
    // "Verwenden" handed the chosen drive to the drive manager, which showed
    // it as the list knew it.
    void handedOver();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void ListView1_ItemClick(QTreeWidgetItem* item);
    void cmdOK_Click();
    void showAboveOwner();
    void choose(const QString& root);

    std::unique_ptr<Ui::frmAuswahl> m_ui;
    cDrive& m_drives;
    QString m_sSelDrive;
    bool m_waitingForOwner = false;
};
