/*
 * Keeps a notification record and a Qt tray icon in step. Set and Modify fill the record first and
 * then copy its tip to the screen, so the record is kept up even where no tray exists. m_added
 * tells whether an entry was shown, and Modify and Delete leave the screen alone without it.
 * Pictures are looked up by integer handle.
 */
#include "cTray.h"

#include "support/ansi.h"

#include <QSystemTrayIcon>

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint32_t kRecordSize = 88;
constexpr std::uint32_t kIconId = 1;
constexpr std::uint32_t kMessageIconTip = 7;
constexpr std::uint32_t kMouseMove = 0x200;
} // namespace

// Stops at the first NUL, or takes all 64 bytes if there is none.
QString NotifyIconRecord::tip() const {
    const auto end = std::find(szTip.begin(), szTip.end(), '\0');
    return ansi::decode(QByteArray(szTip.data(), end - szTip.begin()));
}

cTray::cTray() : m_trayIcon(std::make_unique<QSystemTrayIcon>()) {}

cTray::~cTray() {
    TrayIcon_Delete();
}

// Handle 0 stores the picture without registering it. The record takes the new handle only at the
// next TrayIcon_Set.
void cTray::TrayIcon_Icon(const QIcon& lNew, qint32 handle) {
    m_icon = lNew;
    m_iconHandle = handle;
    if (handle != 0) {
        registerIcon(handle, lNew);
    }
}

void cTray::registerIcon(qint32 handle, const QIcon& icon) {
    m_icons.insert(handle, icon);
}

void cTray::TrayIcon_Set(qint32 lhWnd, const QString& sCaption) {
    m_record.cbSize = kRecordSize;
    m_hWnd = lhWnd;
    m_record.hWnd = lhWnd;
    m_record.uID = kIconId;
    m_record.uFlags = kMessageIconTip;
    m_record.uCallbackMessage = kMouseMove;
    m_record.hIcon = m_iconHandle;
    setTip(sCaption);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    m_trayIcon->setIcon(m_icon);
    m_trayIcon->setToolTip(m_record.tip());
    m_trayIcon->show();
    m_added = true;
}

void cTray::TrayIcon_Modify(const QString& sCaption, std::optional<qint32> lIcon) {
    m_record.hWnd = m_hWnd;
    m_record.cbSize = kRecordSize;
    // Without lIcon the handle from the last Set or Modify stays, even if TrayIcon_Icon has stored
    // another since.
    if (lIcon) {
        m_record.hIcon = *lIcon;
    }
    setTip(sCaption);
    // Changing an entry that was never added has no effect.
    if (!m_added) {
        return;
    }
    m_trayIcon->setIcon(iconFor(m_record.hIcon));
    m_trayIcon->setToolTip(m_record.tip());
}

void cTray::TrayIcon_Delete() {
    if (m_added) {
        m_trayIcon->hide();
        m_added = false;
    }
}

bool cTray::isShown() const {
    return m_added && m_trayIcon->isVisible();
}

void cTray::setTip(const QString& caption) {
    // At most 63 characters, so the NUL always fits.
    const QByteArray bytes = ansi::encode(caption);
    // A caption of 70 bytes is cut to 63. Clearing the whole array first removes the rest of a
    // longer earlier tip.
    const qsizetype length =
        std::min<qsizetype>(bytes.size(), qsizetype(m_record.szTip.size()) - 1);
    m_record.szTip.fill('\0');
    std::memcpy(m_record.szTip.data(), bytes.constData(), std::size_t(length));
}

// A handle nobody registered shows the stored picture.
QIcon cTray::iconFor(qint32 handle) const {
    return m_icons.value(handle, m_icon);
}
