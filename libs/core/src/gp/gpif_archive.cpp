// The .gp file of Guitar Pro 7: a zip archive whose entry "Content/score.gpif" is the score.

#include <string>
#include <string_view>
#include <utility>

#include "ortle/base/utf8.hpp"
#include "ortle/core/archive/zip_reader.hpp"
#include "ortle/core/gp/gpif.hpp"

namespace ortle::core {
namespace {

constexpr std::string_view kScoreEntry = "Content/score.gpif";

}  // namespace

base::Result<GuitarProScore> read_gp_archive(std::span<const std::uint8_t> bytes) {
    auto zip = ZipReader::open(bytes);
    if (!zip) return base::fail("This .gp file isn't a readable zip archive.");
    if (!zip->contains(kScoreEntry)) return base::fail("This .gp file has no score in it.");
    auto entry = zip->read(kScoreEntry, kGpifMaxScoreBytes);
    if (!entry) return base::fail(std::move(entry).error());

    std::string_view text(reinterpret_cast<const char*>(entry->data()), entry->size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!base::is_valid_utf8(text)) return base::fail("The score in this .gp file isn't text.");
    return read_gpif(text);
}

}  // namespace ortle::core
