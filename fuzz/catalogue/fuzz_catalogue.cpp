// The server's version file, news and catalogue on any bytes: what is
// offered is always a name the stick may take, and the first choice is one
// that is offered.

#include "support/ansi.h"
#include "update/catalogue.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkOfferedName(const QString& name) {
    check(isOfferableFileName(name) && isPlainFileName(name) && !isOwnFileName(name));
    check(!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
          !name.contains(QStringLiteral("..")) && !name.contains(u':'));
    for (const QChar ch : name) {
        check(ch.unicode() >= 0x20 && ch.unicode() != 0x7f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        ansi::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    const VersionVerdict verdict = judgeVersion(true, text);
    // Only the exact version is current; an empty file is no answer.
    check((verdict == VersionVerdict::Current) == (text == kProgramVersion));
    check((verdict == VersionVerdict::NoConnection) == text.isEmpty());
    check(judgeVersion(false, text) == VersionVerdict::NoConnection);

    const std::array<QString, 4> news = parseNews(text);
    for (const QString& line : news) {
        check(!line.contains(u';'));
    }

    const Catalogue catalogue = parseCatalogue(text);
    for (int i = 0; i < kModelCount; ++i) {
        const CatalogueModel& model = catalogue.models[std::size_t(i)];
        if (model.offered()) {
            checkOfferedName(model.FirmFile);
        }
        for (int k = 0; k < kVariantCount; ++k) {
            if (model.variantOffered(k)) {
                checkOfferedName(model.SettFile[std::size_t(k)]);
            }
        }
    }
    const int first = catalogue.firstModel();
    check(first >= -1 && first < kModelCount);
    if (first >= 0) {
        check(catalogue.models[std::size_t(first)].offered());
        for (int i = 0; i < first; ++i) {
            check(!catalogue.models[std::size_t(i)].offered());
        }
        const int variant = catalogue.firstVariant(first);
        check(variant >= -1 && variant < kVariantCount);
        if (variant >= 0) {
            check(catalogue.models[std::size_t(first)].variantOffered(variant));
        }
    }
    return 0;
}
