#pragma once

#include <QPixmap>
#include <QString>

// A picture from the program folder, read like any file outside parties may
// put there: a FIFO, a device, a link or a file over the limit gives no
// picture, never a hang or an endless read.
QPixmap readProgramPicture(const QString& path);
