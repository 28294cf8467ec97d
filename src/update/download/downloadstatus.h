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

    // Counts the next block; true when its text differs from the previous block's.
    // A firmware file has tens of thousands of blocks, so texts are not rebuilt
    // and compared for each of them.
    bool advance();
    const PanelText& current() const { return m_current; }

private:
    DownType m_type;
    QString m_prefix;
    int m_blocksPerDot = 0;
    int m_blocks = 0;
    PanelText m_current;
    bool m_stale = true;
};

} // namespace net
