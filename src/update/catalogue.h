#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The update server's three catalogue files and the fixed texts of the
// receiver and channel-list choice.

inline constexpr int kModelCount = 9;
inline constexpr int kVariantCount = 5;
inline const QString kProgramVersion = QStringLiteral("1.5");

// Captions of Firm_Option(0..8) and Sett_Option(0..4).
const std::array<QString, kModelCount>& modelCaptions();
const std::array<QString, kVariantCount>& variantCaptions();
// SettName(0..5): index 0 is "no variant chosen".
const std::array<QString, kVariantCount + 1>& settNames();
// SettOrder(0..4): five preview lines joined by CR LF.
const std::array<QString, kVariantCount>& settOrders();

// Piece Index of Text split at every CR LF; "" for a piece that is not there.
QString GetLine(const QString& text, int index);

// A catalogue name may become a file on the stick and part of a URL only when
// it is a plain name: no separators, no "..", no drive prefix, no controls.
bool isPlainFileName(const QString& name);
// The files the tool writes on the stick itself (USB.ini, autorun.inf, the
// icon), compared as a FAT stick compares names.
bool isOwnFileName(const QString& name);
// What the catalogue may name: a plain name a FAT stick can hold that is none
// of the tool's own.
bool isOfferableFileName(const QString& name);

struct CatalogueModel {
    QString FirmName;
    QString FirmPicture;
    QString FirmFile;
    QString FirmStand;
    QString FirmChange;
    std::array<QString, kVariantCount> SettFile;
    std::array<QString, kVariantCount> SettStand;

    // Offered only with a firmware file whose name may be offered; a channel
    // list only when it is another file than the firmware on a FAT stick.
    bool offered() const;
    bool variantOffered(int k) const;
};

struct Catalogue {
    std::array<CatalogueModel, kModelCount> models;

    // The start-up choice: first offered model, its first offered variant.
    int firstModel() const;
    int firstVariant(int model) const;
};

// Missing lines and fields read as empty.
Catalogue parseCatalogue(const QString& listText);
std::array<QString, 4> parseNews(const QString& newsText);

enum class VersionVerdict { NoConnection, Current, OtherVersion };
VersionVerdict judgeVersion(bool fetched, const QString& body);
