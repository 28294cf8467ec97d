#pragma once

// A small system root in a temporary folder: a mount table, a sysfs tree with
// relative links as the kernel makes them, and udev database entries. The volume
// services read it as they read "/".

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

class SysrootFixture {
public:
    SysrootFixture();

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    std::string sysroot() const { return dir_.path().toStdString(); }
    // The fixture path of an absolute path inside it ("/media/x" -> "<root>/media/x").
    QString at(const QString& absolute) const { return dir_.path() + absolute; }
    // What the services call that mount point's drive root.
    std::string root(const QString& mountPoint) const;

    void writeFile(const QString& absolute, const QByteArray& content) const;

    // A disk below sys/devices, linked from sys/block, sys/class/block and
    // sys/dev/block. devno is "MAJ:MIN". sectors count 512 bytes.
    void addDisk(const QString& name, const QString& devno, bool removable, quint64 sectors,
                 const QString& model = {}) const;
    void addPartition(const QString& disk, const QString& name, const QString& devno,
                      quint64 sectors) const;

    // One mountinfo line; the mount point is written with the kernel's octal
    // escapes and created as a folder.
    void addMount(const QString& devno, const QString& mountPoint, const QString& fsType,
                  const QString& source);
    // "E:" records of run/udev/data/bMAJ:MIN, e.g. "ID_FS_TYPE=vfat".
    void addUdevData(const QString& devno, const QStringList& properties) const;

private:
    void link(const QString& absolute, const QString& target) const;
    QString diskDir(const QString& disk) const {
        return "/sys/devices/platform/host0/block/" + disk;
    }

    QTemporaryDir dir_;
    QByteArray mountinfo_;
    int nextMountId_ = 20;
};

// A removable disk "number" (sdb = 1, sdc = 2, ...) with one FAT32 partition
// mounted at mountPoint and its udev entry; returns the drive root the
// services report for it.
QString addStick(SysrootFixture& root, const QString& disk, int number, const QString& mountPoint,
                 const QString& labelEnc);
