#pragma once

#include <QString>

// File names as the stick's FAT file system sees them: the receiver reads a
// FAT stick, whatever system the tool runs on.
namespace fatnames {

// Two names are one file on FAT when their keys are equal: case does not
// count, and trailing dots and blanks are dropped.
QString comparisonKey(const QString& name);

// FAT can hold the name as a file of its own: no * ? " < > |, no device name
// (NUL, CON, PRN, AUX, COM1-COM9, LPT1-LPT9, with any extension), at most 255
// UTF-16 units, not empty once trailing dots and blanks are dropped.
bool canHold(const QString& name);

} // namespace fatnames
