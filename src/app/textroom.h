#pragma once

#include <QFontMetrics>

// The room one line of text needs: the font's line spacing, or more where
// capital accents ("Ö", "Å") reach above the font's ascent.
struct TextRoom {
    int lineHeight; // height of one line
    int baseline;   // from the top of the line
};

TextRoom textRoom(const QFontMetrics& metrics);
