// The score text of a MusicXML file: plain text, or the score inside a compressed archive.

#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/utf8.hpp"
#include "ortle/core/archive/zip_reader.hpp"
#include "ortle/core/musicxml/reader.hpp"
#include "ortle/core/xml/tokenizer.hpp"

namespace ortle::core {
namespace {

constexpr std::string_view kContainerPath = "META-INF/container.xml";
// container.xml names one file; anything this large is not one.
constexpr std::size_t kContainerMaxBytes = std::size_t{1} << 20;

std::string decoded_text(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return base::decode_utf8_lossy(bytes);
}

std::string_view as_chars(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The score path the archive's container names, when it names one the archive holds.
std::optional<std::string> container_score_path(const ZipReader& zip) {
    if (!zip.contains(kContainerPath)) return std::nullopt;
    const auto container = zip.read(kContainerPath, kContainerMaxBytes);
    if (!container) return std::nullopt;
    const auto root = tokenize_xml(decoded_text(as_chars(*container)));
    if (!root) return std::nullopt;
    const XmlElement* rootfile = xml_path(*root, "rootfiles/rootfile");
    if (!rootfile) return std::nullopt;
    const auto path = xml_attribute(*rootfile, "full-path");
    if (!path || !zip.contains(*path)) return std::nullopt;
    return std::string(*path);
}

// The first entry that looks like a score, outside META-INF.
std::optional<std::string> first_score_entry(const ZipReader& zip) {
    for (const std::string& name : zip.entry_names()) {
        const std::string_view n(name);
        if (n.starts_with("META-INF")) continue;
        if (n.ends_with(".musicxml") || n.ends_with(".xml")) return name;
    }
    return std::nullopt;
}

}  // namespace

base::Result<std::string> musicxml_file_text(std::span<const std::uint8_t> bytes) {
    const std::string_view chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!chars.starts_with("PK")) return decoded_text(chars);

    auto zip = ZipReader::open(bytes);
    if (!zip) return base::fail("This compressed MusicXML file (.mxl) isn't a readable zip archive.");
    std::optional<std::string> path = container_score_path(*zip);
    if (!path) path = first_score_entry(*zip);
    if (!path) return base::fail("This compressed MusicXML file (.mxl) holds no score.");
    const auto score = zip->read(*path, kXmlMaxTextBytes);
    if (!score) return base::fail(score.error());
    return decoded_text(as_chars(*score));
}

base::Result<MusicXmlScore> read_musicxml_file(std::span<const std::uint8_t> bytes) {
    auto text = musicxml_file_text(bytes);
    if (!text) return base::fail(std::move(text).error());
    return read_musicxml_score(*text);
}

}  // namespace ortle::core
