#pragma once

#include <QFontMetrics>

// The room one line of text needs: the font's line spacing, or more where
// capital accents ("Ö", "Å") reach above the font's ascent.
struct TextRoom {
    int lineHeight; // height of one line
    int baseline;   // from the top of the line
};

TextRoom textRoom(const QFontMetrics& metrics);
// The same for a widget's font, measured once per font: layouts ask for it on
// every size hint, and measuring the accents shapes text each time.
TextRoom textRoom(const QFont& font);

class QLabel;
class QString;

// The whole text of a cut label as tool tip; a server text of megabytes is
// cut to what a tool tip can show.
QString wholeTextToolTip(const QString& text);

// Room at the top of a plain label for accents above the ascent: Qt centres
// the font's height, which leaves "Ö" cut at its top.
void makeRoomForAccents(QLabel& label);
