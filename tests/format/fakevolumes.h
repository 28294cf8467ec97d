/*
 * A drive service held in memory: tests edit its two public members directly, and the next query
 * returns the new state. Queries about anything but fixed drives get empty or failing answers.
 */
#pragma once

#include "support/volumes.h"

#include <map>
#include <string>
#include <vector>

// Stands in for the machine's drives: the test plugs fixed drives in and out.
class FakeVolumes : public volumes::VolumeService {
public:
    // Returned in exactly this order, which matters when several drives are new.
    std::vector<std::string> fixed;
    std::map<std::string, volumes::FixedDriveDetails> details;

    std::vector<std::string> driveRoots() override { return {}; }
    volumes::DriveType driveType(const std::string&) override {
        return volumes::DriveType::NoRootDir;
    }
    volumes::DiskSpace diskSpace(const std::string&) override { return {}; }
    volumes::VolumeInformation volumeInformation(const std::string&) override { return {}; }
    bool setVolumeLabel(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> fixedDrives() override { return fixed; }
    volumes::FixedDriveDetails fixedDriveDetails(const std::string& drive) override {
        // find() leaves the map alone, where operator[] would add an entry for an unknown drive.
        // Such a drive gets default details.
        const auto it = details.find(drive);
        return it == details.end() ? volumes::FixedDriveDetails{} : it->second;
    }
};
