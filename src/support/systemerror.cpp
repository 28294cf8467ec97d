#include "support/systemerror.h"

#include <cerrno>
#include <cstring>

namespace syserr {

QString errnoText(int errorNumber) {
    switch (errorNumber) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei.");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert: Es fehlt die Berechtigung.");
    case ENODEV:
    case ENXIO:
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Die Datei oder das Laufwerk ist nicht (mehr) vorhanden.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname ist zu lang.");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler: Der Datenträger hat den Zugriff nicht "
                              "ausgeführt.");
    case EBUSY:
        return QStringLiteral("Der Datenträger wird gerade benutzt.");
    case EFBIG:
        return QStringLiteral("Die Datei ist für das Dateisystem zu groß.");
    case EPIPE:
        return QStringLiteral("Der Empfänger der Ausgabe ist beendet.");
    default:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

} // namespace syserr
