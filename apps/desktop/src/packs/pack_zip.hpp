#pragma once
// A zip read where it lies, entry by entry, never whole: plug-in packs run to gigabytes, and a
// sound pack's sizes are only what the zip claims. Entries are found by their exact names and
// streamed in pieces through one buffer the caller owns.
//
//   auto zip = StreamedZip::open(path);            // ZipOpenError on failure
//   auto entry = zip->find("pack.json");           // none when absent
//   zip->stream(*entry, buffer, [&](std::string_view piece) { ...; return true; });

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::desktop {

inline constexpr std::size_t kPackChunk = 1048576;

struct ZipOpenError {
    bool not_a_zip = false;  // the file opened but holds no zip archive
    std::string text;        // the system's sentence when the file could not be opened
};

class StreamedZip {
public:
    ~StreamedZip();
    StreamedZip(StreamedZip&&) noexcept;
    StreamedZip& operator=(StreamedZip&&) noexcept;

    static base::Expected<StreamedZip, ZipOpenError> open(const std::filesystem::path& path);

    // The index of the entry named exactly `name`; none when there is none.
    std::optional<std::uint64_t> find(std::string_view name) const;
    // The uncompressed size the archive declares for the entry.
    std::optional<std::uint64_t> declared_size(std::uint64_t entry) const;

    enum class StreamEnd : std::uint8_t { Finished, Stopped };
    struct StreamError {
        bool cannot_open = false;  // the entry could not be opened for reading
        std::string text;          // why reading failed (damaged data, a checksum, too many bytes)
    };
    // Reads the entry's data in pieces of at most buffer.size() bytes and hands each over;
    // `take` answers false to stop. More bytes than the entry declares are refused as damage.
    base::Expected<StreamEnd, StreamError> stream(std::uint64_t entry, std::vector<char>& buffer,
                                                  const std::function<bool(std::string_view)>& take) const;

    // The whole entry when it declares and yields at most `limit` bytes.
    base::Expected<std::string, StreamError> read_small(std::uint64_t entry, std::uint64_t limit) const;

private:
    struct Handle;
    explicit StreamedZip(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

inline constexpr std::string_view kEntryTooLongText = "the entry holds more bytes than it declares";

}  // namespace ortle::desktop
