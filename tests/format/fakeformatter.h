#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A program folder whose fat32format is a small script: it notes its
// arguments and its answer, may take a while, prints a given text and ends
// with a given status.
class FakeFormatter {
public:
    explicit FakeFormatter(const QByteArray& output, const QByteArray& delay = "0",
                           int exitStatus = 0) {
        QFile script(dir.filePath(QStringLiteral("fat32format")));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     "printf '%s\\n' \"$@\" >> \"$dir/calls.txt\"\n"
                     "IFS= read -r answer\n"
                     "printf '%s\\n' \"$answer\" >> \"$dir/answers.txt\"\n"
                     "sleep " +
                     delay + "\nprintf '%s' '" + output + "'\nexit " +
                     QByteArray::number(exitStatus) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString folder() const { return dir.path() + QLatin1Char('/'); }
    QStringList calls() const { return lines(QStringLiteral("calls.txt")); }
    QStringList answers() const { return lines(QStringLiteral("answers.txt")); }

private:
    QStringList lines(const QString& name) const {
        QFile file(dir.filePath(name));
        // No file means that the script has not run, which reads as an empty list.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
};
