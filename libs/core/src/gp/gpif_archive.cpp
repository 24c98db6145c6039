// The .gp file of Guitar Pro 7: a zip archive whose entry "Content/score.gpif" is the score.

#include <string>
#include <string_view>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/archive/zip_reader.hpp"
#include "ortle/core/gp/gpif.hpp"

namespace ortle::core {
namespace {

// Opens the zip, unpacks the score entry within a size limit and passes its text to read_gpif,
// turning a failure at each step into a message.
constexpr std::string_view kScoreEntry = "Content/score.gpif";

}  // namespace

base::Result<GuitarProScore> read_gp_archive(std::span<const std::uint8_t> bytes) {
    auto zip = ZipReader::open(bytes);
    if (!zip) return base::fail(base::fill("Could not open the .gp file: {}", zip.error()));
    auto entry = zip->read(kScoreEntry, kGpifMaxScoreBytes);
    if (!entry) {
        // Only an Unread error carries its own text into the message; the other kinds are reported
        // as a missing score.
        if (entry.error().kind != ZipReadError::Kind::Unread) return base::fail("This .gp file has no score in it.");
        return base::fail(base::fill("Could not read the score: {}", entry.error().text));
    }
    // The view borrows the bytes held by entry, which must stay alive until read_gpif returns.
    const std::string_view text(reinterpret_cast<const char*>(entry->data()), entry->size());
    if (!base::is_valid_utf8(text)) return base::fail("Could not read the score: it isn't UTF-8 text.");
    return read_gpif(text);
}

}  // namespace ortle::core
