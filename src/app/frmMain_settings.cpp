// The options kept in Settings.ini: beside a portable program, with the user
// for an installed one.

#include "app/frmMain.h"
#include "app/serversettings.h"
#include "stick/cDrive.h"
#include "support/basINI.h"
#include "support/profilefile.h"
#include "support/programlayout.h"
#include "ui_frmMain.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

const QString kSection = QStringLiteral("USB Tool");

// Settings.ini stores a check box as 0 clear, 1 ticked, 2 greyed.
Qt::CheckState checkStateFromFile(int value) {
    switch (value) {
    case 1:
        return Qt::Checked;
    case 2:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

int checkStateToFile(Qt::CheckState state) {
    switch (state) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    case Qt::Unchecked:
        break;
    }
    return 0;
}

} // namespace

QString frmMain::settingsPath() const {
    return settingsFilePath(m_config.programFolder, m_config.portable);
}

void frmMain::LoadSettings() {
    const QString path = settingsPath();
    IniInit();
    IniReadSection(path, kSection);
    for (int i = 0; i < IniGetCount(); ++i) {
        const QString key = IniGetKey(QString::number(i));
        bool isNumber = false;
        const int value = IniGetValue(QString::number(i)).toShort(&isNumber);
        // Keys that name no control and values that are no numbers are
        // passed over, so a damaged file never stops the start.
        if (!isNumber) {
            continue;
        }
        if (key.startsWith(QStringLiteral("chk"))) {
            if (key == u"chkAuto" && value >= 0 && value <= 2) {
                m_ui->chkAuto->setCheckState(checkStateFromFile(value));
            }
        } else if (key.startsWith(QStringLiteral("cmb"))) {
            if (key == u"cmbSize" && value >= 0 && value < m_ui->cmbSize->count()) {
                m_ui->cmbSize->setCurrentIndex(value);
            }
        }
    }
}

void frmMain::SaveSettings() {
    const QString path = settingsPath();
    // The window's options are rewritten from scratch; the server addresses
    // are the user's own and survive that.
    const QStringList serverLines =
        profile::readProfile(path).sectionLines(kServerSection, profile::kMaxSectionChars);
    QList<IniEntry> entries{
        {kSection, QStringLiteral("chkAuto"),
         QString::number(checkStateToFile(m_ui->chkAuto->checkState()))},
        {kSection, QStringLiteral("cmbSize"), QString::number(m_ui->cmbSize->currentIndex())}};
    for (const QString& line : serverLines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0) {
            entries.append({kServerSection, line.left(equals), line.mid(equals + 1)});
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole in one replacement: a crash leaves the old options or the new ones.
    const bool saved = IniWriteFile(path, entries);
    // The window is closing, so a box would come too late; the options of
    // the next start would quietly be the defaults otherwise.
    if (!saved) {
        std::fprintf(stderr, "orvanta-usb-tool: Einstellungen nicht gespeichert: %s\n",
                     qPrintable(QDir::toNativeSeparators(path)));
    }
}

void frmMain::chkAuto_Click() {
    m_autoDetect = m_ui->chkAuto->checkState() != Qt::Unchecked;
}

void frmMain::cmbSize_Click() {
    const QString root = m_drive->p_GetDriveLetters(QStringLiteral("0"));
    if (root.isEmpty()) {
        if (m_firstSearchDone) {
            cmdSearch_Click();
        } else {
            startUpSearch();
        }
    } else {
        // The figures at once in the new unit; fresh ones follow (0 bytes where
        // the volume left its root), unless the start-up look has just taken them.
        m_drive->showDriveCapacity();
        if (m_firstSearchDone) {
            lookAtStickAgain(false);
        }
    }
    SetLabelCap();
}
