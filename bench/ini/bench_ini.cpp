// Reads hostile USB.ini files (up to the size limit) the way the stick panel reads one (every
// section in one go) beside a plain file of 10 sections, alternately, and
// prints min / median / max of the time ratio and the peak memory.
//   bench_ini [ROUNDS]

#include "support/basINI.h"
#include "support/profilefile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

namespace {

// Each section holds one key, so the files differ in section count and not in section size; a
// count of 0 gives an empty array.
QByteArray sections(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "[Section" + QByteArray::number(i) + "]\r\nKey=Value\r\n";
    }
    return bytes;
}

// A short write counts as failure too, so no timing runs on a truncated file. The file is closed
// when the QFile goes out of scope.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Times the whole sequence, from IniInit through the section list to the final entry count. The
// count is handed out so that the report shows how much was read.
double secondsToRead(const QString& path, int* entries) {
    const auto start = std::chrono::steady_clock::now();
    IniInit();
    const QStringList names = IniGetSections(path);
    // The last element of the list is not read. Writing s + 1 < size instead of subtracting also
    // keeps an empty list from entering the loop.
    for (qsizetype s = 0; s + 1 < names.size(); ++s) {
        IniReadSection(path, names[s]);
    }
    *entries = IniGetCount();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Case {
    const char* name = "";
    QString path;
    std::vector<double> ratios;
    std::vector<double> seconds;
    int entries = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QString reference = dir.filePath(QStringLiteral("ten.ini"));
    // A file over the size limit is refused unread and would measure nothing: the
    // largest hostile file is one byte under it.
    const QByteArray head = "[A]\r\nk=v\r\n";
    std::vector<Case> cases(2);
    cases[0].name = "8000 sections";
    cases[0].path = dir.filePath(QStringLiteral("many.ini"));
    cases[1].name = "blank lines to 1 MiB-1";
    cases[1].path = dir.filePath(QStringLiteral("limit.ini"));
    if (!dir.isValid() || !write(reference, sections(10)) ||
        !write(cases[0].path, sections(8000)) ||
        !write(cases[1].path,
               head + QByteArray(qsizetype(profile::kMaxFileSize) - head.size() - 1, '\n'))) {
        std::fprintf(stderr, "bench_ini: cannot write the files\n");
        return 2;
    }
    int referenceEntries = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            const double base = secondsToRead(reference, &referenceEntries);
            const double hostile = secondsToRead(c.path, &c.entries);
            c.ratios.push_back(hostile / std::max(base, 1e-9));
            c.seconds.push_back(hostile);
        }
    }
    std::printf("reference: 10 sections, %d entries\n", referenceEntries);
    for (Case& c : cases) {
        std::sort(c.ratios.begin(), c.ratios.end());
        std::sort(c.seconds.begin(), c.seconds.end());
        std::printf("%-22s entries=%d  time ratio to reference over %d rounds: "
                    "min %.1f  median %.1f  max %.1f  (median %.2f ms)\n",
                    c.name, c.entries, rounds, c.ratios.front(), c.ratios[c.ratios.size() / 2],
                    c.ratios.back(), 1000 * c.seconds[c.seconds.size() / 2]);
    }
    if (cases[0].entries != 8000 || cases[1].entries != 1) {
        std::fprintf(stderr, "bench_ini: a file was not read whole\n");
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
