#pragma once

#include <QString>

// The folder of the running binary, links resolved. Asked before any
// QCoreApplication exists, so applicationDirPath() cannot tell it.
QString runningProgramFolder(const char* argv0);
