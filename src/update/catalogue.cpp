#include "catalogue.h"

#include "support/msgbox.h"
#include "update/fatnames.h"

const std::array<QString, kModelCount>& modelCaptions() {
    // The position is the model's index and also its line in the catalogue, so the order must
    // match the server's list.
    static const std::array<QString, kModelCount> captions = {
        QStringLiteral("Orvanta Breeze Plus"),
        QStringLiteral("Orvanta Drift Plus"),
        QStringLiteral("Orvanta Cinder Plus"),
        QStringLiteral("Orvanta Solace Plus"),
        QStringLiteral("Orvanta Aurora HD"),
        QStringLiteral("Orvanta Aurora HD Combo"),
        QStringLiteral("Orvanta Aurora HD Combo Plus"),
        QStringLiteral("Orvanta Zenith PVR Linux"),
        QStringLiteral("Orvanta Meridian PVR Linux"),
    };
    return captions;
}

const std::array<QString, kVariantCount>& variantCaptions() {
    static const std::array<QString, kVariantCount> captions = {
        QStringLiteral("Österreich"), QStringLiteral("Deutschland"), QStringLiteral("Italia"),
        QStringLiteral("France"), QStringLiteral("Spain")};
    return captions;
}

const std::array<QString, kVariantCount + 1>& settNames() {
    // Variant k has its name at k + 1: Italia is 2 in variantCaptions and 3 here. A choice of -1
    // thus lands on entry 0.
    static const std::array<QString, kVariantCount + 1> names = {
        QStringLiteral("Auswahl nicht verfügbar"),
        QStringLiteral("Österreich - Programmierung"),
        QStringLiteral("Deutschland - Programmierung"),
        QStringLiteral("Italy - List"),
        QStringLiteral("France - List"),
        QStringLiteral("Spain - List")};
    return names;
}

const std::array<QString, kVariantCount>& settOrders() {
    // Blanks pad the left column so that the right one lines up in a fixed-width font; "10."
    // starts one place earlier for its extra digit.
    static const std::array<QString, kVariantCount> orders = {
        QStringList{"1. ORF 1    6. ZDF", "2. ORF 2    7. BR 3", "3. ATV+     8. SAT 1",
                    "4. TW 1     9. PRO 7", "5. ARD     10. ..."}
            .join(vbCrLf),
        QStringList{"1. ARD      6. SAT 1", "2. ZDF      7. PRO 7", "3. 3 Sat    8. Kabel 1",
                    "4. RTL      9. VOX", "5. RTL 2   10. ..."}
            .join(vbCrLf),
        QStringList{"1. RAI 1    6. Italia1", "2. RAI 2    7. LA 7", "3. RAI 3    8. TSI 1",
                    "4. Rete 4   9. TSI 2", "5. Canale5 10. ..."}
            .join(vbCrLf),
        QStringList{"1. FR1      6. ...", "2. FR2      7. ...", "3. FR3      8. ...",
                    "4. ...      9. ...", "5. ...     10. ..."}
            .join(vbCrLf),
        QStringList{"1. TVE1     6. ...", "2. TVE2     7. ...", "3. TVE3     8. ...",
                    "4. ...      9. ...", "5. ...     10. ..."}
            .join(vbCrLf),
    };
    return orders;
}

QString GetLine(const QString& text, int index) {
    // Empty pieces are kept because the index is the line number: in "a", CR LF, CR LF, "b" the
    // "b" is piece 2. A lone LF does not split.
    const QStringList pieces = text.split(vbCrLf, Qt::KeepEmptyParts, Qt::CaseSensitive);
    return index >= 0 && index < pieces.size() ? pieces[index] : QString();
}

bool isPlainFileName(const QString& name) {
    // ".." is refused anywhere, so "a..b" fails while "a.bin" passes.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u"..")) {
        return false;
    }
    for (QChar c : name) {
        // The colon would name a drive or a stream. The control ranges are 0x00 to 0x1F and 0x7F
        // to 0x9F; blanks and umlauts pass.
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F ||
            (c.unicode() >= 0x80 && c.unicode() < 0xA0)) {
            return false;
        }
    }
    return true;
}

bool isOwnFileName(const QString& name) {
    const QString key = fatnames::comparisonKey(name);
    for (const char* own : {"USB.ini", "autorun.inf", "orvantastick.ico"}) {
        if (key == fatnames::comparisonKey(QLatin1String(own))) {
            return true;
        }
    }
    return false;
}

bool isOfferableFileName(const QString& name) {
    return isPlainFileName(name) && fatnames::canHold(name) && !isOwnFileName(name);
}

bool CatalogueModel::offered() const {
    return isOfferableFileName(FirmFile);
}

bool CatalogueModel::variantOffered(int k) const {
    if (k < 0 || k >= kVariantCount || !isOfferableFileName(SettFile[std::size_t(k)])) {
        return false;
    }
    // On the stick a channel list of the firmware's name would be written over it.
    return fatnames::comparisonKey(SettFile[std::size_t(k)]) != fatnames::comparisonKey(FirmFile);
}

int Catalogue::firstModel() const {
    for (int i = 0; i < kModelCount; ++i) {
        if (models[std::size_t(i)].offered()) {
            return i;
        }
    }
    return -1;
}

// Takes the -1 of firstModel as well and gives -1 again, so the two can be chained.
int Catalogue::firstVariant(int model) const {
    if (model < 0 || model >= kModelCount) {
        return -1;
    }
    for (int k = 0; k < kVariantCount; ++k) {
        if (models[std::size_t(model)].variantOffered(k)) {
            return k;
        }
    }
    return -1;
}

Catalogue parseCatalogue(const QString& listText) {
    Catalogue catalogue;
    for (int i = 0; i < kModelCount; ++i) {
        // Each semicolon separates; quotes have no special meaning. Five model fields are followed
        // by five pairs, 15 fields in all, and further ones are ignored.
        const QStringList fields = GetLine(listText, i).split(u';');
        const auto field = [&fields](int n) {
            return n < fields.size() ? fields[n] : QString();
        };
        CatalogueModel& model = catalogue.models[std::size_t(i)];
        model.FirmName = field(0);
        model.FirmPicture = field(1);
        model.FirmFile = field(2);
        model.FirmStand = field(3);
        model.FirmChange = field(4);
        for (int k = 0; k < kVariantCount; ++k) {
            // Pairs start at field 5: k = 0 reads 5 and 6, k = 4 reads 13 and 14.
            model.SettFile[std::size_t(k)] = field(5 + 2 * k);
            model.SettStand[std::size_t(k)] = field(6 + 2 * k);
        }
    }
    return catalogue;
}

std::array<QString, 4> parseNews(const QString& newsText) {
    // Only the first line counts, and of it the first four fields.
    const QStringList fields = GetLine(newsText, 0).split(u';');
    std::array<QString, 4> news;
    for (int n = 0; n < 4; ++n) {
        news[std::size_t(n)] = n < fields.size() ? fields[n] : QString();
    }
    return news;
}

VersionVerdict judgeVersion(bool fetched, const QString& body) {
    // An empty answer counts as no connection even when the fetch succeeded.
    if (!fetched || body.isEmpty()) {
        return VersionVerdict::NoConnection;
    }
    // The whole body is compared: "1.5" is Current, while "1.4", "1.6" or "1.5" with a line end is
    // OtherVersion.
    return body == kProgramVersion ? VersionVerdict::Current : VersionVerdict::OtherVersion;
}
