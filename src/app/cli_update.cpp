/*
 * Carries out the update in stages: arguments, sticks, catalogue, offer, writing. A stage that
 * fails returns its own exit status before the next one starts, so wrong arguments never cost a
 * download. A single stick is kept at index 0 of the drive object, where TerminalUpdateView picks
 * it up for StickUpdateRun. Several sticks are handed to runManyStickUpdate instead, after the
 * same catalogue checks.
 */
#include "cli_update.h"

#include "app/cataloguereport.h"
#include "app/cli_update_many.h"
#include "app/rununtilended.h"
#include "app/terminal.h"
#include "stick/cDrive.h"
#include "stick/recordingpanel.h"
#include "support/ospath.h"
#include "support/volumes.h"
#include "update/stickupdate.h"

#include <QDir>
#include <QTextStream>

namespace {

// Index or caption; -1 when it names nothing.
template <typename Captions> int pick(const QString& wanted, const Captions& captions) {
    // Text that reads as a number is taken as an index and never compared with the captions. With
    // five captions, "4" gives 4, while "5" and "-1" give -1.
    bool isIndex = false;
    const int index = wanted.toInt(&isIndex);
    if (isIndex) {
        return index >= 0 && index < int(captions.size()) ? index : -1;
    }
    for (int i = 0; i < int(captions.size()); ++i) {
        if (captions[std::size_t(i)].compare(wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

class TerminalUpdateView : public StickUpdateView {
public:
    // A folder named with --stick need not be a mount point of its own.
    TerminalUpdateView(cDrive& drive, QString sysroot, StickTarget::Kind kind)
        : m_drive(drive), m_sysroot(std::move(sysroot)), m_kind(kind) {}

    double measureStickFree() override {
        // The capacity is measured anew first; TotalFreeSpace() then reads the result of that
        // measurement.
        m_drive.GetDriveCapacity();
        return m_drive.TotalFreeSpace();
    }
    std::optional<StickTarget> captureStick() const override {
        // Index 0 is the chosen stick here: runUpdateMode gets this far only with one named folder
        // or exactly one drive found.
        return StickTarget::capture(m_drive.p_GetDriveLetters(QStringLiteral("0")), m_sysroot,
                                    m_kind);
    }
    void setUpdateStatus(const QString&, const QString&) override {}
    void setDownloadProgress(const QString& fileName, qint64 received, qint64 total) override {
        // Without a known total there is no percentage, and the division below would be by zero.
        if (total <= 0) {
            return;
        }
        const int percent = int(received * 100 / total);
        // Progress may be reported far more often than the whole percentage moves; 50 and 51 of
        // 200 bytes both give 25 and print one line.
        if (fileName != m_file || percent != m_percent) {
            m_file = fileName;
            m_percent = percent;
            QTextStream(stderr) << fileName << ": " << percent << " %\n";
        }
    }
    // No real percentage equals -1, so the next download prints its first line even under the same
    // file name.
    void downloadEnded() override { m_percent = -1; }

private:
    cDrive& m_drive;
    QString m_sysroot;
    StickTarget::Kind m_kind;
    QString m_file;
    int m_percent = -1;
};

int exitStatus(StickUpdateOutcome outcome) {
    switch (outcome) {
    case StickUpdateOutcome::Succeeded:
        return 0;
    case StickUpdateOutcome::NoChoice:
        return 2;
    case StickUpdateOutcome::NoConnection:
    case StickUpdateOutcome::FetchFailed:
        return 3;
    case StickUpdateOutcome::NotEnoughSpace:
        return 6;
    case StickUpdateOutcome::WriteFailed:
    case StickUpdateOutcome::Aborted:
    // A run that has not ended when its outcome is read counts as a failure, not as a success.
    case StickUpdateOutcome::Running:
        return 7;
    case StickUpdateOutcome::Cancelled:
        return 8;
    }
    return 7;
}

} // namespace

int runUpdateMode(const AppConfig& config) {
    QTextStream err(stderr);
    const int model = pick(config.model, modelCaptions());
    if (model < 0) {
        err << "--model: no such receiver: " << config.model << '\n';
        return 2;
    }
    // -1 stands for no channel list asked for; a name that matches nothing ends the run below, so
    // it cannot be mistaken for this.
    int variant = -1;
    if (!config.settings.isEmpty()) {
        variant = pick(config.settings, variantCaptions());
        if (variant < 0) {
            err << "--settings: no such channel list: " << config.settings << '\n';
            return 2;
        }
    }

    const auto volumes = volumes::makePlatformVolumes(ospath::toNative(config.sysroot));
    RecordingPanel panel(config.programFolder, 0);
    cDrive drive(*volumes, panel);
    // --all-sticks takes the path for several sticks even when only one is found, while a single
    // --stick takes the plain one.
    const bool manySticks = config.allSticks || config.sticks.size() > 1;
    QList<StickSlot> sticks;
    if (manySticks) {
        int code = 0;
        sticks = findManySticks(config, drive, &code);
        if (sticks.isEmpty()) {
            return code;
        }
    } else if (!config.sticks.isEmpty()) {
        const QDir folder(config.sticks.first());
        if (!folder.exists()) {
            err << "--stick: no such folder: " << config.sticks.first() << '\n';
            return 5;
        }
        // The folder is entered at index 0 without any drive search, so a folder that is no
        // removable drive can be used too.
        drive.p_GetDriveLetters(QStringLiteral("0"), folder.absolutePath());
    } else {
        drive.mp_GetDriveTyps();
        if (drive.p_GetDL_Count() == 0) {
            err << "Kein USB-Stick gefunden.\n";
            return 5;
        }
        // With several drives the run does not guess: it lists them and leaves the choice to
        // --stick.
        if (drive.p_GetDL_Count() > 1) {
            err << "Mehrere USB-Sticks gefunden; wählen Sie einen mit --stick:\n";
            for (int i = 0; i < drive.p_GetDL_Count(); ++i) {
                err << "  " << terminalLine(drive.p_GetDriveLetters(QString::number(i))) << '\n';
            }
            return 5;
        }
    }

    CatalogueReport report;
    bool partialFailure = false;
    switch (runCheckUpdates(report, config.servers, &partialFailure)) {
    case CheckUpdatesOutcome::NoConnection:
        return 3;
    case CheckUpdatesOutcome::OtherVersion:
        return 4;
    case CheckUpdatesOutcome::Loaded:
    case CheckUpdatesOutcome::Running:
        break;
    }
    const CatalogueModel& chosen = report.catalogue.models[std::size_t(model)];
    if (!chosen.offered()) {
        err << "Für " << modelCaptions()[std::size_t(model)] << " wird keine Firmware angeboten.\n";
        // After a partly failed check the model may be absent only because its data did not
        // arrive, so that counts as a download failure (3) and not as a wrong argument (2).
        return partialFailure ? 3 : 2;
    }
    if (variant >= 0 && !chosen.variantOffered(variant)) {
        err << "Die Senderliste " << variantCaptions()[std::size_t(variant)]
            << " wird für dieses Modell nicht angeboten.\n";
        return 2;
    }

    if (manySticks) {
        return runManyStickUpdate(config, report.catalogue, model, variant, sticks);
    }
    // The kind records how the stick was found: by the search as a mount point, or by name as a
    // folder.
    TerminalUpdateView view(drive, config.sysroot,
                            config.sticks.isEmpty() ? StickTarget::Kind::MountPoint
                                                    : StickTarget::Kind::Folder);
    StickUpdateRun run(view, report.catalogue, model, variant, config.servers,
                       config.programFolder);
    // A non-zero value means that something other than the run's own outcome ended it, and it
    // becomes the exit status as it is.
    if (const int endedBy = runUntilEnded(run, StickUpdateOutcome::Running); endedBy != 0) {
        return endedBy;
    }
    return exitStatus(run.outcome());
}
