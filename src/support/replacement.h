#pragma once

#include "support/osfile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Files at names that outside parties may control (the stick's files, the
// program folder's Settings.ini and pictures): a link there is never followed
// and a FIFO or device never opened, so neither can block us or redirect a
// write. A file is replaced only by writing beside it, syncing, renaming over
// it and syncing the folder, so it is always the old content or the new one.
namespace osfile {

enum class ReadResult { Ok, Missing, NotRegular, TooLarge, Failed };

// Reads the regular file at path, at most `limit` bytes; a longer file is
// TooLarge and content stays empty.
ReadResult readRegular(const QString& path, qint64 limit, QByteArray& content);

// The names of the files written beside a target until they replace it.
QString partName(const QString& targetName);
// For a target whose name leaves no room for the decoration.
QString shortPartName();
QString tempName(const QString& targetName);
// Whether the name is one of those, made by this tool.
bool isBesideName(const QString& name);

// Removes the part and temporary files of this tool in the folder that no
// live run holds: what a killed run left behind.
void removeLeftovers(const Folder& folder);

// A new, locked file in the folder with a fresh name from makeName; the
// leftovers there are removed first. 0 or the error number.
int createBeside(const std::shared_ptr<const Folder>& folder,
                 const std::function<QString()>& makeName, int permissions, File& file,
                 QString* name);

// Writes content whole to a new file beside path, syncs it, renames it over
// the name and syncs the folder. Whatever stood at the name (a link, a FIFO)
// is replaced; a folder there makes it fail. The old file stays whole on any
// failure or crash.
bool replace(const QString& path, const QByteArray& content);

// Tests only: called after each step of a replacement, to stop a process
// between them.
enum class Step { Written, Synced, Renamed };
void setStepHookForTesting(std::function<void(Step)> hook);
void passStep(Step step);

} // namespace osfile
