#pragma once

#include <QString>
#include <QStringList>

// How the formatter gets administrator rights that the program itself does
// not have: polkit's pkexec starts it, when pkexec and the formatter's
// installed policy are both there. pkexec finds the policy action by the
// helper's absolute path, so the desktop's dialog asks once.
struct FormatterRoute {
    QString pkexecProgram; // empty: none
    QString policyFile;    // empty: none

    bool available() const;
};

// pkexec from the build setting, with the installed policy of this program.
FormatterRoute pkexecRoute(const QString& policyFile);

struct FormatterCommand {
    QString program;
    QStringList arguments;
};

// The formatter started as it is, or through the route.
FormatterCommand formatterCommand(const QString& helper, const QStringList& arguments,
                                  const FormatterRoute* route);

// Why pkexec did not run the formatter, for the user; empty when it did.
QString authorisationFailure(int exitCode, const QString& errorText);
