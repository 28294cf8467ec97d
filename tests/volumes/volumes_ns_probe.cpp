// Runs inside a private mount namespace (unshare -m): mounts something real,
// asks the volume services about it on the machine's own root and prints the
// answers as key=value lines. Exit code 77: the mount was not possible here.

#include "support/volumes.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/mount.h>

namespace {

// Mounts a tmpfs or a loop image, queries the volume service about it and prints what it says for
// the calling test to compare. Standard output carries the key=value answers, so error messages go
// to standard error, where the caller picks up its reason for a skip or failure. The exit code
// below must equal the constant of the same name in the calling test, or a refused mount would
// count as a failure.
constexpr int kCannotMount = 77;

// The root is compared as an exact string, so callers pass it with its trailing slash.
void printDrive(volumes::VolumeService& service, const std::string& root) {
    const std::vector<std::string> roots = service.driveRoots();
    std::cout << "listed=" << (std::find(roots.begin(), roots.end(), root) != roots.end()) << '\n'
              << "type=" << static_cast<int>(service.driveType(root)) << '\n';
}

int probeTmpfs(const std::string& dir) {
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8m") != 0) {
        std::cerr << "cannot mount a tmpfs: " << std::strerror(errno) << '\n';
        return kCannotMount;
    }
    const auto service = volumes::makePlatformVolumes();
    const std::string root = dir + "/";
    // Measured before any file exists, so free still equals the total of 8 MiB.
    const volumes::DiskSpace empty = service->diskSpace(root);
    std::cout << "total=" << empty.total << '\n' << "free=" << empty.free << '\n';

    QFile data(QString::fromStdString(dir + "/data"));
    if (!data.open(QIODevice::WriteOnly) || data.write(QByteArray(1024 * 1024, 'x')) != 1024 * 1024)
        return 1;
    // Closing flushes what QFile may still buffer; free should then drop from 8 to 7 MiB.
    data.close();
    std::cout << "freeAfter=" << service->diskSpace(root).free << '\n';
    printDrive(*service, root);
    umount2(dir.c_str(), 0);
    return 0;
}

int probeLoop(const std::string& image, const std::string& dir) {
    QProcess mounter;
    mounter.setProcessChannelMode(QProcess::ForwardedChannels);
    // The mount program sets up the loop device for "-o loop"; the mount() call alone does not.
    mounter.start("/usr/bin/mount",
                  {"-o", "loop", QString::fromStdString(image), QString::fromStdString(dir)});
    if (!mounter.waitForFinished() || mounter.exitStatus() != QProcess::NormalExit ||
        mounter.exitCode() != 0) {
        std::cerr << "cannot mount the image through a loop device\n";
        return kCannotMount;
    }
    const auto service = volumes::makePlatformVolumes("/");
    const std::string root = dir + "/";
    printDrive(*service, root);
    const volumes::VolumeInformation before = service->volumeInformation(root);
    std::cout << "label=" << before.label << '\n' << "fileSystem=" << before.fileSystem << '\n';
    // Prints 1 or 0; the label is then read afresh, so the caller can check the claim against it.
    std::cout << "relabelled=" << service->setVolumeLabel(root, "Anders") << '\n';
    std::cout << "labelAfter=" << service->volumeInformation(root).label << '\n';
    umount2(dir.c_str(), 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Printed and flushed before anything can fail: without this line the caller concludes that
    // the namespace was refused.
    std::cout << "probe=started" << std::endl;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "tmpfs" && argc == 3)
        return probeTmpfs(argv[2]);
    if (mode == "loop" && argc == 4)
        return probeLoop(argv[2], argv[3]);
    std::cerr << "usage: volumes_ns_probe tmpfs DIR | loop IMAGE DIR\n";
    return 2;
}
