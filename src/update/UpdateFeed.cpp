/*
 * Parses an RSS update feed into UpdateItems with a streaming XML reader, and chooses the item to
 * offer. parse walks the rss element, each channel, and each item, handing every item to readItem.
 * readItem requires version, build and the single enclosure, each once and in the right form, and
 * skips elements it does not know. Any malformation throws UpdateError feedInvalid through
 * invalid. newestAfter then filters the parsed items by build and architecture and picks the
 * highest build.
 */
#include "update/UpdateFeed.h"

#include "update/UpdateError.h"

#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

namespace brimlow::UpdateFeed {

namespace {

// Ed25519 signatures are 64 bytes; an edSignature that decodes to any other size is refused.
constexpr qsizetype signatureBytes = 64;

[[noreturn]] void invalid(const QString& why) {
    throw UpdateError(UpdateError::Failure::feedInvalid, why);
}

// Feed-specific elements must be in the feed's namespace, and plain RSS elements in none. A bare
// version element, for example, is skipped as unknown.
bool isOwn(const QXmlStreamReader& xml, const char* name) {
    return xml.namespaceUri() == QLatin1String(xmlNamespace) && xml.name() == QLatin1String(name);
}

bool isPlain(const QXmlStreamReader& xml, const char* name) {
    return xml.namespaceUri().isEmpty() && xml.name() == QLatin1String(name);
}

std::optional<std::uint64_t> number(const QString& text) {
    // At most 18 digits keeps the value below 10^18, well inside uint64, so toULongLong cannot
    // overflow. Signs, spaces and an empty string fail the match.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(text).hasMatch()) {
        return std::nullopt;
    }
    return text.toULongLong();
}

void readEnclosure(QXmlStreamReader& xml, UpdateItem& item) {
    const QXmlStreamAttributes attributes = xml.attributes();
    item.downloadURL = attributes.value(QLatin1String("url")).toString();
    const auto length = number(attributes.value(QLatin1String("length")).toString());
    // AbortOnBase64DecodingErrors makes malformed base64 fail the result instead of yielding
    // partial bytes.
    const auto signature = QByteArray::fromBase64Encoding(
        attributes.value(QLatin1String(xmlNamespace), QLatin1String("edSignature")).toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    // A zero length is refused like a missing one.
    if (item.downloadURL.isEmpty() || !length || *length == 0 || !signature ||
        signature.decoded.size() != signatureBytes) {
        invalid(QStringLiteral("enclosure without url, length or signature"));
    }
    // The 18-digit cap keeps the length below INT64_MAX, so the cast to signed cannot wrap.
    item.length = static_cast<std::int64_t>(*length);
    item.signature = signature.decoded;
    // Only the presence of deltaFrom marks a delta; its value is not read here.
    item.isDeltaUpdate = attributes.hasAttribute(QLatin1String(xmlNamespace), QLatin1String("deltaFrom"));
    // Skips any children so the reader stands at the enclosure's end before readItem goes on.
    xml.skipCurrentElement();
}

const QRegularExpression& architectureForm() {
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_]+$"));
    return form;
}

// The architecture word of an artifact named "...-linux-<architecture>.tar.gz", as make-release names
// them.
std::optional<QString> architectureOfName(const QString& downloadURL) {
    static const QRegularExpression name(QStringLiteral("-linux-([A-Za-z0-9_]+)\\.tar\\.gz$"));
    // Only the URL's path is matched, so a query string cannot hide the suffix. For example, a
    // path ending in "-linux-aarch64.tar.gz" gives "aarch64".
    const QRegularExpressionMatch match = name.match(QUrl(downloadURL).path());
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

// Counts only plain enclosure children of deltas and skips the rest; three enclosures and one
// other element give 3.
qsizetype countDeltas(QXmlStreamReader& xml) {
    qsizetype count = 0;
    while (xml.readNextStartElement()) {
        count += isPlain(xml, "enclosure") ? 1 : 0;
        xml.skipCurrentElement();
    }
    return count;
}

UpdateItem readItem(QXmlStreamReader& xml) {
    static const QRegularExpression versionForm(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    UpdateItem item;
    bool hasVersion = false;
    bool hasBuild = false;
    bool hasEnclosure = false;
    bool hasArchitecture = false;
    // Each of these elements may appear once in an item; a second version element, for instance,
    // throws "repeated version".
    auto once = [](bool& seen, const char* what) {
        if (seen) {
            invalid(QStringLiteral("repeated %1").arg(QLatin1String(what)));
        }
        seen = true;
    };
    while (xml.readNextStartElement()) {
        if (isOwn(xml, "version")) {
            once(hasVersion, "version");
            item.version = xml.readElementText();
            if (!versionForm.match(item.version).hasMatch()) {
                invalid(QStringLiteral("version is not numbers joined by dots"));
            }
        } else if (isOwn(xml, "build")) {
            once(hasBuild, "build");
            const auto build = number(xml.readElementText());
            if (!build) {
                invalid(QStringLiteral("build is not a number"));
            }
            item.build = *build;
        } else if (isOwn(xml, "architecture")) {
            once(hasArchitecture, "architecture");
            item.architecture = xml.readElementText();
            if (!architectureForm().match(*item.architecture).hasMatch()) {
                invalid(QStringLiteral("architecture is not a word"));
            }
        } else if (isPlain(xml, "enclosure")) {
            once(hasEnclosure, "enclosure");
            readEnclosure(xml, item);
        } else if (isPlain(xml, "link")) {
            item.informationURL = xml.readElementText();
        } else if (isOwn(xml, "releaseNotesLink")) {
            item.releaseNotesURL = xml.readElementText();
        } else if (isOwn(xml, "fullReleaseNotesLink")) {
            item.fullReleaseNotesURL = xml.readElementText();
        } else if (isOwn(xml, "deltas")) {
            item.deltaUpdateCount += countDeltas(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
    // When the reader has hit an XML error, this message is skipped. The outer loops in parse then
    // end, and parse reports the XML error itself.
    if (!xml.hasError() && (!hasVersion || !hasBuild || !hasEnclosure)) {
        invalid(QStringLiteral("item without version, build or enclosure"));
    }
    // Without an architecture element, the artifact's name decides. If the name does not match the
    // pattern either, the item has no architecture and newestAfter offers it to every
    // architecture.
    if (!hasArchitecture) {
        item.architecture = architectureOfName(item.downloadURL);
    }
    return item;
}

} // namespace

std::vector<UpdateItem> parse(const QByteArray& document) {
    QXmlStreamReader xml(document);
    std::vector<UpdateItem> items;
    // The first element must be an rss element with no namespace; anything else, including an
    // empty document, is feedInvalid.
    if (!xml.readNextStartElement() || !isPlain(xml, "rss")) {
        invalid(QStringLiteral("not an rss document"));
    }
    while (xml.readNextStartElement()) {
        if (!isPlain(xml, "channel")) {
            xml.skipCurrentElement();
            continue;
        }
        // Inside a channel only item elements are read; title and any other element are skipped.
        while (xml.readNextStartElement()) {
            if (isPlain(xml, "item")) {
                items.push_back(readItem(xml));
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // Whatever follows the root element must be well-formed too.
    while (!xml.atEnd()) {
        xml.readNext();
    }
    if (xml.hasError()) {
        invalid(xml.errorString());
    }
    return items;
}

std::optional<UpdateItem> newestAfter(const std::vector<UpdateItem>& items, std::uint64_t build,
                                      const QString& architecture) {
    const UpdateItem* newest = nullptr;
    for (const UpdateItem& item : items) {
        // An item that names no architecture counts for every machine.
        const bool forUs = !item.architecture || *item.architecture == architecture;
        // The strict comparisons leave out the running build and keep the first of equal builds.
        // For example, builds 58, 60 and 60 over a current 57 pick the first 60.
        if (forUs && item.build > build && (!newest || item.build > newest->build)) {
            newest = &item;
        }
    }
    return newest ? std::optional(*newest) : std::nullopt;
}

} // namespace brimlow::UpdateFeed
