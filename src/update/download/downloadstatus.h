#pragma once

#include "update/download/downtype.h"

#include <QString>

#include <optional>

namespace net {

struct PanelText {
    QString text;
    QString toolTip;

    bool operator==(const PanelText&) const = default;
};

// Status panel texts of a download, counted per 2048-byte block.
class DownloadStatus {
public:
    static constexpr int kBlockSize = 2048;

    explicit DownloadStatus(DownType type);

    // The text to show for the next received block; none for catalogue files.
    std::optional<PanelText> nextBlock();

private:
    DownType m_type;
    int m_blocks = 0;
    QString m_dots = QStringLiteral(".");
};

} // namespace net
