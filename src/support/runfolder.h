#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// Folders of one run's own on the PC. Each is held by its run until the run
// removes it or ends, however it ends (the system lets go of the hold when the
// process goes), so a later run can tell what a killed run left behind from
// the folder of one still running. One implementation per system.
namespace osfile {

class RunFolder {
public:
    // A new folder in parent named runFolderName-like (prefix and six letters
    // or digits), for its owner alone, held until the object goes. Nothing,
    // with *error set, when none can be made.
    static std::unique_ptr<RunFolder> create(const QString& parent, const QString& prefix,
                                             int* error);
    // Removes the folder with everything in it, never following a link.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Ends with a separator.
    const QString& path() const { return m_path; }

private:
    RunFolder(QString parent, QString name, qintptr parentHandle, qintptr handle);

    QString m_parent;
    QString m_name;
    QString m_path;
    qintptr m_parentHandle;
    qintptr m_handle;
};

// Removes, with everything in them, the folders in parent that carry a run
// folder's name, belong to this user and are held by no live run. Links and
// anything else of that name stay; nothing is followed out of the folders.
void removeEndedRunFolders(const QString& parent, const QString& prefix);

// prefix and six letters or digits.
bool isRunFolderName(const QString& name, const QString& prefix);
QString newRunFolderName(const QString& prefix);

} // namespace osfile
