#pragma once
// Reading entries of a zip archive held in memory (the compressed MusicXML and Guitar Pro 7
// files): the entry names in archive order and the bytes of one entry, never more than a cap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::core {

// The most entries an archive may list.
inline constexpr std::size_t kZipMaxEntries = 65536;

// Why an entry gave no content, and the sentence that says so.
struct ZipReadError {
    enum class Kind {
        Missing,   // no entry of that name
        Unopened,  // the entry could not be opened: encrypted, or a method the reader lacks
        Unread,    // its data is damaged, or longer than the cap
    };
    Kind kind = Kind::Missing;
    std::string text;
};

class ZipReader {
public:
    // Opens the archive in `bytes` (copied; the reader keeps its own). Refuses bytes that are
    // no zip archive or whose directory is damaged, and archives of more than kZipMaxEntries.
    static base::Result<ZipReader> open(std::span<const std::uint8_t> bytes);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    // The entry names in the order of the central directory (folders included), as their bytes
    // stand in the archive.
    const std::vector<std::string>& entry_names() const { return names_; }

    // Whether an entry of exactly this name exists.
    bool contains(std::string_view name) const;

    // The whole content of the first entry of exactly this name (one thread at a time). Refuses a
    // missing entry, an entry that cannot be opened, one whose declared or actual content is
    // longer than `max_bytes`, and damaged entries; no more than `max_bytes` + 1 bytes are ever
    // decompressed, whatever the archive declares.
    base::Expected<std::vector<std::uint8_t>, ZipReadError> read(std::string_view name, std::size_t max_bytes) const;

private:
    struct Archive;
    ZipReader() = default;

    std::unique_ptr<Archive> archive_;
    std::vector<std::string> names_;
};

// The entry of exactly this name, read whole (at most `max_bytes`) when it is well-formed UTF-8
// text; nothing for every failure, whatever its reason.
std::optional<std::string> read_zip_text_entry(const ZipReader& zip, std::string_view name, std::size_t max_bytes);

}  // namespace ortle::core
