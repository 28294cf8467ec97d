#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

// A picture from the program folder, read like any file outside parties may
// put there: a FIFO, a device, a link or a file over the limit gives no
// picture, never a hang or an endless read.
QPixmap readProgramPicture(const QString& path);

// The picture in content. PNG and BMP, which Qt reads itself, go straight to
// its own reader: asked to find the format by content, Qt first loads every
// image plug-in of the system to ask each of them.
QPixmap pictureFromData(const QByteArray& content);
