/*
 * Turns a provenance record into JSON text and back, and reads the one stored in a take's folder.
 * The folder reader gives nullopt for a missing, oversized, unreadable or malformed file alike, so
 * a caller can't tell these apart.
 */
#include "ortle/project/training/provenance.hpp"

#include <fstream>

namespace ortle::project {

namespace {

// Far above any real record; a larger file is not a provenance file.
constexpr std::uintmax_t kMaxProvenanceBytes = std::uintmax_t{1} << 20;

}  // namespace

std::string provenance_file_text(const Provenance& provenance) { return json::write_pretty(provenance); }

base::Result<Provenance> parse_provenance(std::string_view bytes) { return json::read_text<Provenance>(bytes); }

std::optional<Provenance> read_take_provenance(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / kProvenanceFile;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxProvenanceBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The size was taken before the file was opened. A file that has shrunk since gives a short
    // count, and one that has grown still has a byte to get.
    if (in.gcount() != static_cast<std::streamsize>(text.size()) || in.get() != std::ifstream::traits_type::eof())
        return std::nullopt;
    auto record = parse_provenance(text);
    if (!record) return std::nullopt;
    return std::move(*record);
}

}  // namespace ortle::project
