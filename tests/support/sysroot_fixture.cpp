/*
 * Builds the files that a volume lookup reads on Linux below a temporary folder. The add functions
 * turn their arguments into file contents and links and write them through writeFile() and link(),
 * which create parent folders and throw on failure. The mount table is the one part also kept in
 * memory: it grows with each addMount() and is written out whole.
 */
#include "support/sysroot_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

namespace {

// Mountinfo separates fields by spaces, so a space inside a path must not appear as such. A space
// is 32, octal 40, padded to three digits: "MY STICK" becomes "MY\040STICK".
QByteArray kernelEscaped(const QString& path) {
    QByteArray escaped;
    for (const char c : path.toUtf8()) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            escaped +=
                '\\' + QByteArray::number(static_cast<unsigned char>(c), 8).rightJustified(3, '0');
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

SysrootFixture::SysrootFixture() {
    // An empty table from the start lets readers open the file before the first addMount().
    writeFile("/proc/self/mountinfo", {});
}

std::string SysrootFixture::root(const QString& mountPoint) const {
    QString root = at(mountPoint);
    if (!root.endsWith('/'))
        root += '/';
    return root.toStdString();
}

// Replaces the whole content. A short write throws as well, so a test does not go on with half a
// file.
void SysrootFixture::writeFile(const QString& absolute, const QByteArray& content) const {
    const QString file = at(absolute);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(content) != content.size())
        throw std::runtime_error("cannot write fixture file " + file.toStdString());
}

void SysrootFixture::link(const QString& absolute, const QString& target) const {
    const QString file = at(absolute);
    QDir().mkpath(QFileInfo(file).path());
    if (!QFile::link(target, file))
        throw std::runtime_error("cannot link fixture file " + file.toStdString());
}

void SysrootFixture::addDisk(const QString& name, const QString& devno, bool removable,
                             quint64 sectors, const QString& model) const {
    const QString dir = diskDir(name);
    writeFile(dir + "/dev", devno.toUtf8() + '\n');
    writeFile(dir + "/removable", removable ? "1\n" : "0\n");
    writeFile(dir + "/size", QByteArray::number(sectors) + '\n');
    if (!model.isEmpty())
        writeFile(dir + "/device/model", model.toUtf8() + '\n');
    QDir().mkpath(at(dir + "/queue")); // a directory that is no partition
    // The links are relative, so their depth matters: /sys/block lies one level below /sys and
    // needs one "..", while /sys/class/block and /sys/dev/block need two.
    link("/sys/block/" + name, "../devices/platform/host0/block/" + name);
    link("/sys/class/block/" + name, "../../devices/platform/host0/block/" + name);
    link("/sys/dev/block/" + devno, "../../devices/platform/host0/block/" + name);
}

void SysrootFixture::addPartition(const QString& disk, const QString& name, const QString& devno,
                                  quint64 sectors) const {
    const QString dir = diskDir(disk) + '/' + name;
    writeFile(dir + "/dev", devno.toUtf8() + '\n');
    // The partition number is the run of digits at the end of the name: "sdb1" gives 1. A name
    // without one would write an empty line.
    const QRegularExpressionMatch number = QRegularExpression("(\\d+)$").match(name);
    writeFile(dir + "/partition", number.captured(1).toUtf8() + '\n');
    writeFile(dir + "/size", QByteArray::number(sectors) + '\n');
    link("/sys/class/block/" + name, "../../devices/platform/host0/block/" + disk + '/' + name);
    link("/sys/dev/block/" + devno, "../../devices/platform/host0/block/" + disk + '/' + name);
}

// The first mount gets id 20 and parent 1; later ones get 21, 22 and so on with parent 20. A table
// written directly through writeFile() is replaced here by the remembered lines plus the new one.
void SysrootFixture::addMount(const QString& devno, const QString& mountPoint,
                              const QString& fsType, const QString& source) {
    const int id = nextMountId_++;
    mountinfo_ += QByteArray::number(id) + ' ' + QByteArray::number(id == 20 ? 1 : 20) + ' ' +
                  devno.toUtf8() + " / " + kernelEscaped(mountPoint) + " rw,relatime shared:1 - " +
                  fsType.toUtf8() + ' ' + kernelEscaped(source) + " rw\n";
    writeFile("/proc/self/mountinfo", mountinfo_);
    QDir().mkpath(at(mountPoint));
}

void SysrootFixture::addUdevData(const QString& devno, const QStringList& properties) const {
    QByteArray data = "S:disk/by-id/fixture\nW:1\nI:1234\n";
    for (const QString& property : properties)
        data += "E:" + property.toUtf8() + '\n';
    data += "G:systemd\n";
    writeFile("/run/udev/data/b" + devno, data);
}

// Sixteen minor numbers per disk: number 1 gives disk 8:16 and partition 8:17, number 2 gives 8:32
// and 8:33. The disk has 2048 * 64 sectors of 512 bytes, 64 MiB, and the partition 1 MiB less.
QString addStick(SysrootFixture& root, const QString& disk, int number, const QString& mountPoint,
                 const QString& labelEnc) {
    const QString partNo = QStringLiteral("8:%1").arg(number * 16 + 1);
    root.addDisk(disk, QStringLiteral("8:%1").arg(number * 16), true, 2048 * 64);
    root.addPartition(disk, disk + u'1', partNo, 2048 * 63);
    root.addMount(partNo, mountPoint, QStringLiteral("vfat"),
                  QStringLiteral("/dev/") + disk + u'1');
    root.addUdevData(partNo,
                     {QStringLiteral("ID_FS_TYPE=vfat"), QStringLiteral("ID_FS_VERSION=FAT32"),
                      QStringLiteral("ID_FS_LABEL_ENC=") + labelEnc});
    return root.at(mountPoint) + u'/';
}
