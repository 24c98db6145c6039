// The score text of a MusicXML file: plain text, or the score inside a compressed archive.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/archive/zip_reader.hpp"
#include "ortle/core/musicxml/reader.hpp"
#include "ortle/core/xml/tokenizer.hpp"
#include "musicxml/score_counts.hpp"

namespace ortle::core {
namespace {

constexpr std::string_view kContainerPath = "META-INF/container.xml";
// container.xml names one file; anything this large is not one.
constexpr std::size_t kContainerMaxBytes = std::size_t{1} << 20;
// A score entry is taken in pieces this large, each counted as it comes.
constexpr std::size_t kScorePiece = 256 * 1024;
// The most a UTF-8 score entry holds: the longest text the XML reader takes, with its
// byte-order mark; a UTF-16 one may be twice that (kMusicXmlMaxFileBytes).
constexpr std::size_t kUtf8ScoreMaxBytes = kXmlMaxTextBytes + 3;

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Score bytes as UTF-8 text: UTF-16 behind its byte-order mark (either order) is decoded and the
// mark dropped; anything else must be UTF-8, its mark dropped unless `keep_utf8_mark`. Nothing
// for ill-formed text.
std::optional<std::string> score_text(std::string_view bytes, bool keep_utf8_mark) {
    if (bytes.starts_with("\xFE\xFF")) return base::decode_utf16(bytes.substr(2), true);
    if (bytes.starts_with("\xFF\xFE")) return base::decode_utf16(bytes.substr(2), false);
    if (!keep_utf8_mark && bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (!base::is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
}

// The score path the archive's container names: the root's first "rootfiles" child, its first
// "rootfile" child and that one's "full-path", as written.
std::optional<std::string> container_score_path(const ZipReader& zip) {
    const auto container = read_zip_text_entry(zip, kContainerPath, kContainerMaxBytes);
    if (!container) return std::nullopt;
    const auto root = tokenize_xml(*container);
    if (!root) return std::nullopt;
    const XmlElement* rootfiles = xml_child(*root, "rootfiles");
    const XmlElement* rootfile = rootfiles ? xml_child(*rootfiles, "rootfile") : nullptr;
    if (!rootfile) return std::nullopt;
    const auto path = xml_attribute(*rootfile, "full-path");
    if (!path) return std::nullopt;
    return std::string(*path);
}

// The first entry, in directory order, outside "META-INF" whose name ends in ".musicxml" or
// ".xml", compared byte for byte.
std::optional<std::string> first_score_entry(const ZipReader& zip) {
    for (const std::string& name : zip.entry_names()) {
        const std::string_view n(name);
        if (n.size() < 4 || n.starts_with("META-INF")) continue;
        if (n.ends_with(".musicxml") || n.ends_with(".xml")) return name;
    }
    return std::nullopt;
}

// The bytes of the score entry, checked as they inflate: a UTF-8 entry no longer than the XML
// reader takes and within a song's notes and bars (so that a small archive cannot inflate into
// more than a song holds), a UTF-16 one within kMusicXmlMaxFileBytes.
base::Result<std::string> score_entry(const ZipReader& zip, const std::string& path) {
    const std::string unread = base::fill("Could not read {} in the .mxl file.", path);
    const auto& names = zip.entry_names();
    const auto found = std::find(names.begin(), names.end(), path);
    if (found == names.end()) return base::fail(unread);
    const auto index = static_cast<std::size_t>(found - names.begin());
    // An entry that declares more than any score entry holds is refused unread; what is read is
    // bounded by itself, whatever the entry declares.
    if (const auto declared = zip.declared_size(index); declared && *declared > kMusicXmlMaxFileBytes)
        return base::fail(unread);

    std::string bytes;
    musicxml_detail::ScoreTagCounter tags;
    std::optional<std::string> refusal;  // a sentence of its own, rather than "could not read"
    const auto sink = [&](std::span<const std::uint8_t> piece) -> base::Result<void> {
        bytes.append(as_chars(piece));
        const std::string_view so_far(bytes);
        const bool utf16 = so_far.starts_with("\xFE\xFF") || so_far.starts_with("\xFF\xFE");
        if (utf16) return {};
        if (bytes.size() > kUtf8ScoreMaxBytes) return base::fail(unread);
        tags.scan(so_far, false);
        if (auto within = tags.check(); !within) {
            refusal = std::move(within).error();
            return base::fail(*refusal);
        }
        return {};
    };
    const auto copied = zip.copy(index, kMusicXmlMaxFileBytes, sink, kScorePiece);
    if (refusal) return base::fail(std::move(*refusal));
    if (!copied) return base::fail(unread);
    return bytes;
}

base::Result<std::string> archive_score_text(std::span<const std::uint8_t> bytes) {
    auto zip = ZipReader::open(bytes);
    if (!zip) return base::fail(base::fill("Could not open the .mxl file: {}", zip.error()));
    // A container that names an entry decides, even when the archive lacks it.
    std::optional<std::string> path = container_score_path(*zip);
    if (!path) path = first_score_entry(*zip);
    if (!path) return base::fail("This .mxl file has no score in it.");
    ORTLE_TAKE(entry, score_entry(*zip, *path));
    std::optional<std::string> text = score_text(entry, true);
    if (!text) return base::fail(base::fill("Could not read {} in the .mxl file.", *path));
    return std::move(*text);
}

}  // namespace

base::Result<std::string> musicxml_file_text(std::span<const std::uint8_t> bytes) {
    const std::string_view chars = as_chars(bytes);
    if (chars.starts_with("PK")) return archive_score_text(bytes);
    auto text = score_text(chars, false);
    if (!text) return base::fail("This MusicXML file isn't UTF-8 text.");
    return std::move(*text);
}

base::Result<MusicXmlScore> read_musicxml_file(std::span<const std::uint8_t> bytes) {
    ORTLE_TAKE(text, musicxml_file_text(bytes));
    return read_musicxml_score(text);
}

}  // namespace ortle::core
