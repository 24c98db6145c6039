#pragma once
// Writing a zip archive to a file, one entry at a time, in the one form every archive of ours
// takes: raw DEFLATE at level 6, every entry a ZIP64 entry (version needed 45, the local sizes
// 0xFFFFFFFF with the real ones in the ZIP64 extra), the date 1980-01-01 00:00:00, the UTF-8 flag
// only on names with a non-ASCII character, no folder entries and no attributes.
//
// An entry's data is streamed: the local header is written first with its CRC and sizes left
// open and patched in place once the data is through, so no data descriptor is needed and
// memory stays bounded by the compression buffers, whatever the size of the entry. The archive
// goes to a temporary file of its own beside the target and takes the target's place only when
// `finish` succeeds; a writer dropped or failed before that removes it.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::core {

class ZipWriter {
public:
    // Starts an archive that will replace `target`; the system's error text when its temporary
    // file cannot be created.
    static base::Result<ZipWriter> create(const std::filesystem::path& target);

    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    // Starts an entry (ending the one before). Refuses an empty name, one ending in "/", one
    // longer than 65535 bytes and a name already in the archive.
    base::Result<void> begin_entry(std::string_view name);
    // Appends bytes to the entry begun last.
    base::Result<void> write(std::span<const std::uint8_t> bytes);
    // An entry with these bytes.
    base::Result<void> add(std::string_view name, std::span<const std::uint8_t> bytes);
    // An entry with the content of `source`, read in pieces; the system's error text when it
    // cannot be read.
    base::Result<void> add_file(std::string_view name, const std::filesystem::path& source);
    // An entry with what is left of `in`, read in pieces; "Could not read {source_label}." when
    // reading fails part-way (the archive is then given up).
    base::Result<void> add_stream(std::string_view name, std::istream& in, std::string_view source_label);

    // Ends the last entry, writes the central directory and the end records, and puts the file
    // in place of the target. Nothing more is written after it.
    base::Result<void> finish();

    // Where the archive is being written until `finish` (for tests).
    const std::filesystem::path& temporary_path() const;

private:
    struct State;
    explicit ZipWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace ortle::core
