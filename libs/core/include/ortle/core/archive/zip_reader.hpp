#pragma once
// Reading entries of a zip archive held in memory (the compressed MusicXML and Guitar Pro 7
// files): the entry names in archive order and the bytes of one entry, never more than a cap.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::core {

// The most entries an archive may list.
inline constexpr std::size_t kZipMaxEntries = 65536;

class ZipReader {
public:
    // Opens the archive in `bytes` (copied; the reader keeps its own). Refuses bytes that are
    // no zip archive or whose directory is damaged, and archives of more than kZipMaxEntries.
    static base::Result<ZipReader> open(std::span<const std::uint8_t> bytes);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    // The entry names in archive order (folders included, as the archive lists them).
    const std::vector<std::string>& entry_names() const { return names_; }

    // Whether an entry of exactly this name exists.
    bool contains(std::string_view name) const;

    // The whole content of the first entry of exactly this name (one thread at a time). Refuses a missing entry, an
    // entry whose content is longer than `max_bytes`, and encrypted or damaged entries; no more
    // than `max_bytes` + 1 bytes are ever decompressed, whatever the archive declares.
    base::Result<std::vector<std::uint8_t>> read(std::string_view name, std::size_t max_bytes) const;

private:
    struct Archive;
    ZipReader() = default;

    std::unique_ptr<Archive> archive_;
    std::vector<std::string> names_;
};

}  // namespace ortle::core
