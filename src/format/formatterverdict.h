#pragma once

#include <QString>

#include <cstdint>

// What the wizard tells the user about the formatter's answers, in German.

// Why a disk of this size cannot take a valid FAT32 with clusters of this
// many 512-byte sectors; empty when it can or the size is unknown (0).
QString fat32SizeProblem(std::uint64_t bytes, int sectorsPerCluster);

// True when FAT32 cannot address all of a disk of this size: the rest of it
// stays unused.
bool beyondFat32Sectors(std::uint64_t bytes);

// The reason behind a refusal the formatter ended with, for the disk shown
// as drive; empty for any other ending.
QString formatterRefusal(int exitCode, const QString& drive);
