#include "downloadstatus.h"

namespace net {

DownloadStatus::DownloadStatus(DownType type) : m_type(type) {}

std::optional<PanelText> DownloadStatus::nextBlock() {
    ++m_blocks;
    QString prefix;
    QString toolTip;
    int blocksPerDot = 0;
    switch (m_type) {
    case DownType::Catalogue:
        return std::nullopt;
    case DownType::Firmware:
        prefix = QStringLiteral("Firmware-Update ");
        toolTip = QStringLiteral("Firmwareupdate läuft...");
        blocksPerDot = 20;
        break;
    case DownType::Settings:
        prefix = QStringLiteral("Settings-Update ");
        toolTip = QStringLiteral("Settingsupdate läuft...");
        blocksPerDot = 2;
        break;
    }
    // The text is taken before the dot grows, so the first blocks show one dot.
    PanelText shown{prefix + m_dots, toolTip};
    if (m_blocks == blocksPerDot) {
        m_dots += QLatin1Char('.');
        m_blocks = 0;
    }
    return shown;
}

} // namespace net
