#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QSystemTrayIcon;

// The notification record in its 88-byte form; handles are 32-bit numbers.
struct NotifyIconRecord {
    std::uint32_t cbSize = 0;
    std::int32_t hWnd = 0;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    std::int32_t hIcon = 0;
    std::array<char, 64> szTip{}; // Windows-1252, NUL-terminated

    QString tip() const;
};
static_assert(sizeof(NotifyIconRecord) == 88);

// The program's icon in the notification area. Icons are known by integer
// handles (the program's icon resources use their resource numbers).
class cTray {
public:
    cTray();
    ~cTray();
    cTray(const cTray&) = delete;
    cTray& operator=(const cTray&) = delete;

    QIcon TrayIcon_Icon() const { return m_icon; }
    qint32 TrayIcon_IconHandle() const { return m_iconHandle; }
    // Stores the picture only; the entry on the screen is not changed.
    void TrayIcon_Icon(const QIcon& lNew, qint32 handle = 0);

    void registerIcon(qint32 handle, const QIcon& icon);

    // Adds the entry, where the desktop has a notification area.
    void TrayIcon_Set(qint32 lhWnd, const QString& sCaption);
    // Changes tip and icon; without lIcon the record keeps its icon handle.
    void TrayIcon_Modify(const QString& sCaption, std::optional<qint32> lIcon = std::nullopt);
    void TrayIcon_Delete();

    const NotifyIconRecord& record() const { return m_record; }
    // For the popup menu; the icon is only visible after TrayIcon_Set.
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }
    bool isShown() const;

private:
    void setTip(const QString& caption);
    QIcon iconFor(qint32 handle) const;

    QIcon m_icon;
    qint32 m_iconHandle = 0;
    QHash<qint32, QIcon> m_icons;
    NotifyIconRecord m_record;
    qint32 m_hWnd = 0;
    bool m_added = false;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
};
