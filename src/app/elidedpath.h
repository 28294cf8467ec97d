#pragma once

#include <QString>

class QFontMetrics;

// A path cut to width for one line: its last name (a stick's folder, with the
// separator after it) stays whole and the cut goes into the middle of what
// leads to it, so the name is what shows. A name too wide on its own is cut in
// the middle of the whole path.
QString elidedPath(const QFontMetrics& metrics, const QString& path, int width);
