#pragma once
// Reading entries of a zip archive held in memory (the compressed MusicXML and Guitar Pro 7
// files) or read from its file as needed (song packages): the entry names in archive order and
// the bytes of one entry, never more than a cap, whole or streamed in pieces.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// Why an archive file could not be opened.
struct ZipOpenError {
    enum class Kind {
        Io,        // the file could not be opened: `text` is the system's error text
        NotAZip,   // no zip archive, or its directory is damaged
        TooMany,   // more than kZipMaxEntries entries
    };
    Kind kind = Kind::NotAZip;
    std::string text;
};

// Why a streamed entry stopped.
struct ZipCopyError {
    enum class Kind {
        Unopened,  // the entry could not be opened (encrypted, or a method the reader lacks)
        Damaged,   // its data is damaged (a bad CRC, a cut-off stream)
        TooLong,   // it gave more than the cap
        Sink,      // the sink refused a piece: `text` is its sentence
    };
    Kind kind = Kind::Damaged;
    std::string text;  // the zip library's text, or the sink's sentence
};

class ZipReader {
public:
    // Opens the archive in `bytes` (copied; the reader keeps its own). Refuses bytes that are
    // no zip archive or whose directory is damaged, and archives of more than kZipMaxEntries.
    static base::Result<ZipReader> open(std::span<const std::uint8_t> bytes);

    // Opens the archive in the file at `path`; entries are read from the file when asked for,
    // so only the directory is held in memory. Refuses as `open` does.
    static base::Expected<ZipReader, ZipOpenError> open_file(const std::filesystem::path& path);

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
    // longer than `max_bytes`, and damaged entries (one that gives more than it declares among
    // them, refused once it passes its declared size); no more than `max_bytes` + 1 bytes are
    // ever decompressed, whatever the archive declares.
    base::Expected<std::vector<std::uint8_t>, ZipReadError> read(std::string_view name, std::size_t max_bytes) const;

    // The name of entry `index` as text: as it stands when it is UTF-8 (or flagged so), else read
    // as IBM code page 437.
    std::string decoded_name(std::size_t index) const;

    // The uncompressed size entry `index` declares in the central directory; none when it
    // declares none.
    std::optional<std::uint64_t> declared_size(std::size_t index) const;

    // Opens and closes entry `index` without reading it: the zip library's text when it cannot
    // be opened (encrypted, or a method the reader lacks).
    base::Result<void> check_opens(std::size_t index) const;

    // Streams the content of entry `index` to `sink` in pieces of at most `piece` bytes, and
    // gives the number of bytes. Stops with TooLong as soon as more than `max_bytes` come
    // (the first `max_bytes` having reached the sink), whatever the archive declares, and with
    // Damaged when the data or its CRC is bad.
    base::Expected<std::uint64_t, ZipCopyError> copy(
        std::size_t index, std::uint64_t max_bytes,
        const std::function<base::Result<void>(std::span<const std::uint8_t>)>& sink, std::size_t piece) const;

private:
    struct Archive;
    ZipReader() = default;
    // The reader of an opened archive: its entry names listed, at most kZipMaxEntries.
    static base::Expected<ZipReader, ZipOpenError> adopt(std::unique_ptr<Archive> archive);

    std::unique_ptr<Archive> archive_;
    std::vector<std::string> names_;
};

// The entry of exactly this name, read whole (at most `max_bytes`) when it is well-formed UTF-8
// text; nothing for every failure, whatever its reason.
std::optional<std::string> read_zip_text_entry(const ZipReader& zip, std::string_view name, std::size_t max_bytes);

}  // namespace ortle::core
