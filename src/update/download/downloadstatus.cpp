#include "downloadstatus.h"

namespace net {

DownloadStatus::DownloadStatus(DownType type) : m_type(type) {
    switch (type) {
    case DownType::Catalogue:
        break;
    case DownType::Firmware:
        m_prefix = QStringLiteral("Firmware-Update ");
        m_current.toolTip = QStringLiteral("Firmwareupdate läuft...");
        m_blocksPerDot = 20;
        break;
    case DownType::Settings:
        m_prefix = QStringLiteral("Settings-Update ");
        m_current.toolTip = QStringLiteral("Settingsupdate läuft...");
        m_blocksPerDot = 2;
        break;
    }
}

std::optional<PanelText> DownloadStatus::nextBlock() {
    advance();
    if (m_type == DownType::Catalogue) {
        return std::nullopt;
    }
    return m_current;
}

bool DownloadStatus::advance() {
    ++m_blocks;
    if (m_type == DownType::Catalogue) {
        return false;
    }
    const bool changed = m_stale;
    if (m_stale) {
        // Grown by its dot alone: a firmware of gigabytes ends with a hundred
        // thousand of them, and the text shown shares this one.
        if (m_current.text.isEmpty()) {
            m_current.text = m_prefix;
        }
        m_current.text += QLatin1Char('.');
        m_stale = false;
    }
    // The text is taken before the dot grows, so the first blocks show one dot.
    if (m_blocks == m_blocksPerDot) {
        m_blocks = 0;
        m_stale = true;
    }
    return changed;
}

} // namespace net
