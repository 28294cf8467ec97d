#include "formatterroute.h"

#include <QFileInfo>

bool FormatterRoute::available() const {
    if (pkexecProgram.isEmpty() || policyFile.isEmpty()) {
        return false;
    }
    const QFileInfo pkexec(pkexecProgram);
    return pkexec.isAbsolute() && pkexec.isFile() && pkexec.isExecutable() &&
           QFileInfo(policyFile).isFile();
}

FormatterRoute pkexecRoute(const QString& policyFile) {
    return {QStringLiteral(ORVANTA_PKEXEC), policyFile};
}

FormatterCommand formatterCommand(const QString& helper, const QStringList& arguments,
                                  const FormatterRoute* route) {
    if (route == nullptr) {
        return {helper, arguments};
    }
    // pkexec wants the program by absolute path, and that path is what the
    // policy names.
    return {route->pkexecProgram, QStringList{QFileInfo(helper).absoluteFilePath()} + arguments};
}

QString authorisationFailure(int exitCode, const QString& errorText) {
    // pkexec's own codes: 126 not authorised or the dialog dismissed, 127 it
    // could not authenticate or start the program.
    QString reason;
    if (exitCode == 126) {
        reason =
            QStringLiteral("Die Anmeldung als Administrator wurde abgelehnt oder abgebrochen.");
    } else if (exitCode == 127) {
        reason = QStringLiteral("Die Administrator-Rechte konnten nicht erlangt werden.");
    } else {
        return {};
    }
    const QString detail = errorText.trimmed();
    return detail.isEmpty() ? reason : reason + QStringLiteral(" (") + detail + u')';
}
