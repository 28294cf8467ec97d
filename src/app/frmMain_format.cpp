// "USB-HDD Format Assistent" of the main window.

#include "app/frmMain.h"
#include "format/Form1.h"

void frmMain::cmdtest_Click() {
    if (!m_wizard) {
        m_wizard = new Form1(this, m_config.programFolder, *m_volumes);
    }
    m_wizard->show();
    m_wizard->raise();
}
