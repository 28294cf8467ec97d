/*
 * Takes over the layout's helper, policy file and portable flag only while the configured program
 * folder still equals the layout's data folder.
 */
#include "app/applylayout.h"

void applyProgramLayout(AppConfig& config, const ProgramLayout& layout) {
    if (config.programFolder != layout.dataFolder) {
        return;
    }
    config.helperFolder = layout.helperFolder;
    config.policyFile = layout.policyFile;
    config.portable = !layout.installed;
}
