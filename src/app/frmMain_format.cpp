// "USB-HDD Format Assistent" of the main window.

#include "app/frmMain.h"
#include "format/Form1.h"
#include "format/formatterroute.h"

// Opens the format wizard and reuses its window while that exists; m_wizard turns null once the
// wizard is deleted, so the next click builds another.
void frmMain::cmdtest_Click() {
    if (!m_wizard) {
        const QString& helpers =
            m_config.helperFolder.isEmpty() ? m_config.programFolder : m_config.helperFolder;
        m_wizard = new Form1(this, helpers, *m_volumes, {}, pkexecRoute(m_config.policyFile));
    }
    m_wizard->show();
    m_wizard->raise();
}
