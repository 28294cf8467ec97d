#pragma once

#include <QDialog>

#include <memory>

class cDrive;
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

    QString sSelDrive() const { return m_sSelDrive; }
    Ui::frmAuswahl& ui() { return *m_ui; }

    // Column widths in twips, as designed.
    static constexpr int kLetterColumnTwips = 1800;
    static constexpr int kLabelColumnTwips = 2000;

private:
    void Form_Load();
    void ListView1_ItemClick(QTreeWidgetItem* item);
    void cmdOK_Click();

    std::unique_ptr<Ui::frmAuswahl> m_ui;
    cDrive& m_drives;
    QString m_sSelDrive;
};
