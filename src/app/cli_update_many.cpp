/*
 * Finds and measures several sticks, runs one update onto them and condenses their results into
 * one exit status. findManySticks builds the list that the view, the run and the results table
 * share, and a stick's position in it is its identity throughout: progress and results refer to it
 * by index. Progress goes to standard error and the final table to standard output, so the table
 * can be redirected alone.
 */
#include "cli_update_many.h"

#include "app/rununtilended.h"
#include "app/terminal.h"
#include "stick/cDrive.h"

#include <QDir>
#include <QTextStream>

#include <set>

namespace {

// Fills up to the width and adds two spaces as the column gap; nothing is cut. "Name" in a column
// of width 9 gets 7 spaces.
QString padded(const QString& text, qsizetype width) {
    return text + QString(std::max<qsizetype>(0, width - text.size()) + 2, u' ');
}

void printTable(const QList<StickSlot>& sticks, const std::vector<StickResult>& results) {
    const QStringList head{"USB-Stick", "Name", "Ergebnis", "Grund"};
    std::vector<QStringList> rows;
    // Results are matched to sticks by index, so there must be one for each stick, in the same
    // order.
    for (qsizetype i = 0; i < sticks.size(); ++i) {
        const StickResult& result = results[std::size_t(i)];
        rows.push_back({terminalLine(sticks[i].root), terminalLine(sticks[i].label),
                        stickResultWord(result), terminalLine(stickResultReason(result))});
    }
    // Only three columns are measured: the reason stands last, and nothing has to line up behind
    // it.
    std::vector<qsizetype> widths(3);
    for (std::size_t column = 0; column < widths.size(); ++column) {
        widths[column] = head[qsizetype(column)].size();
        for (const QStringList& row : rows) {
            widths[column] = std::max(widths[column], row[qsizetype(column)].size());
        }
    }
    QTextStream out(stdout);
    const auto print = [&](const QStringList& row) {
        QString line;
        for (std::size_t column = 0; column < widths.size(); ++column) {
            line += padded(row[qsizetype(column)], widths[column]);
        }
        // A stick without a reason would otherwise leave the padding of the third column at the
        // end of its line.
        out << (line + row[3]).trimmed() << '\n';
    };
    print(head);
    for (const QStringList& row : rows) {
        print(row);
    }
}

class TerminalManyStickView : public ManyStickView {
public:
    // Starting at -1 lets a first report of 0 percent be printed.
    explicit TerminalManyStickView(const QList<StickSlot>& sticks)
        : m_sticks(sticks), m_percent(std::size_t(sticks.size()), -1) {}

    void setDownloadProgress(const QString& fileName, qint64 received, qint64 total) override {
        if (total <= 0) {
            return;
        }
        const int percent = int(received * 100 / total);
        if (fileName != m_file || percent != m_filePercent) {
            m_file = fileName;
            m_filePercent = percent;
            QTextStream(stderr) << terminalLine(fileName) << ": " << percent << " %\n";
        }
    }
    void downloadEnded() override { m_filePercent = -1; }
    void setStickProgress(int stick, int percent) override {
        // A reference into the vector, so the assignment below is what remembers the value for the
        // next call.
        int& shown = m_percent[std::size_t(stick)];
        if (percent == shown) {
            return;
        }
        shown = percent;
        QTextStream(stderr) << stickName(m_sticks[stick]) << ": " << percent << " %\n";
    }

    void showResults(const std::vector<StickResult>& results) override {
        printTable(m_sticks, results);
    }

    static QString stickName(const StickSlot& stick) {
        QString name = terminalLine(stick.root);
        if (!stick.label.isEmpty()) {
            name += " (" + terminalLine(stick.label) + ')';
        }
        return name;
    }

private:
    // Not a copy: the list has to outlive the view, which holds in runManyStickUpdate, where it
    // belongs to the caller.
    const QList<StickSlot>& m_sticks;
    std::vector<int> m_percent;
    QString m_file;
    int m_filePercent = -1;
};

StickSlot measured(cDrive& drive, const QString& root, StickTarget::Kind kind,
                   const QString& sysroot) {
    // The space is measured before TotalFreeSpace() is read, since that call names no root. Braced
    // initialisers run from left to right, so the label is fetched before the free space.
    drive.mp_GetDiskSpace(root);
    return StickSlot{root, drive.mp_GetDriveName(root), kind, sysroot, drive.TotalFreeSpace()};
}

// Distinct failure codes are collected in a set. Two sticks short of space give {6} and thus 6;
// one short of space and one write failure give {6, 7} and thus 7; any success beside a failure
// gives 9.
int exitStatus(const std::vector<StickResult>& results) {
    std::set<int> codes;
    bool anySucceeded = false;
    for (const StickResult& result : results) {
        if (result.kind == StickResult::Kind::Succeeded) {
            anySucceeded = true;
        } else {
            codes.insert(result.kind == StickResult::Kind::NotEnoughSpace ? 6 : 7);
        }
    }
    if (codes.empty()) {
        return 0;
    }
    if (anySucceeded) {
        return kSomeSticksFailed;
    }
    return codes.size() == 1 ? *codes.begin() : 7;
}

} // namespace

// exitCode is written only where the search fails, so the caller reads it only after an empty
// list.
QList<StickSlot> findManySticks(const AppConfig& config, cDrive& drive, int* exitCode) {
    QTextStream err(stderr);
    QList<StickSlot> sticks;
    QStringList seen;
    if (!config.allSticks) {
        for (const QString& given : config.sticks) {
            const QDir folder(given);
            // One missing folder rejects the whole request, including folders already measured;
            // nothing has been written at this point.
            if (!folder.exists()) {
                err << "--stick: no such folder: " << terminalLine(given) << '\n';
                *exitCode = 5;
                return {};
            }
            // The absolute form with its closing slash makes a relative and an absolute spelling
            // of one folder equal, so the check for duplicates catches both.
            const QString root = withTrailingSeparator(folder.absolutePath());
            // The same stick twice would be two writers on one file.
            if (seen.contains(root)) {
                continue;
            }
            seen << root;
            sticks << measured(drive, root, StickTarget::Kind::Folder, config.sysroot);
        }
        return sticks;
    }
    // The search fills the list that is counted and read by index below.
    drive.mp_GetDriveTyps();
    for (int i = 0; i < drive.p_GetDL_Count(); ++i) {
        sticks << measured(drive, drive.p_GetDriveLetters(QString::number(i)),
                           StickTarget::Kind::MountPoint, config.sysroot);
    }
    if (sticks.isEmpty()) {
        err << "Kein USB-Stick gefunden.\n";
        *exitCode = 5;
    }
    return sticks;
}

int runManyStickUpdate(const AppConfig& config, const Catalogue& catalogue, int model, int variant,
                       const QList<StickSlot>& sticks) {
    // The view is declared before the run that uses it and is therefore destroyed after it.
    TerminalManyStickView view(sticks);
    ManyStickUpdateRun run(view, catalogue, model, variant, config.servers, config.programFolder,
                           sticks);
    if (const int endedBy = runUntilEnded(run, ManyStickOutcome::Running); endedBy != 0) {
        return endedBy;
    }
    switch (run.outcome()) {
    case ManyStickOutcome::SticksWritten:
        // Having written is not yet success: here the results of the single sticks decide. The
        // other outcomes apply to the run as a whole.
        return exitStatus(run.results());
    case ManyStickOutcome::NoChoice:
        return 2;
    case ManyStickOutcome::NoConnection:
    case ManyStickOutcome::FetchFailed:
        return 3;
    case ManyStickOutcome::Cancelled:
        return 8;
    case ManyStickOutcome::LocalFailed:
    case ManyStickOutcome::Aborted:
    case ManyStickOutcome::Running:
        return 7;
    }
    return 7;
}
