#pragma once
// Writes zip archives whose entries are made as they are written, for tests of files far larger
// than the test should hold: an entry of hundreds of megabytes takes no more memory than the
// archive writer's own buffers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ortle::project::testing {

// An entry's name and content: `head`, then `piece` `count` times, then `tail`; deflated at the
// fastest level unless `stored`.
struct RepeatedEntry {
    std::string name;
    std::string head;
    std::string piece;
    std::uint64_t count = 0;
    std::string tail;
    bool stored = false;
};

// An entry of exactly these bytes.
RepeatedEntry plain_entry(std::string name, std::string content);

// Writes the archive of the entries, in order, to `path`; false when the archive writer fails.
bool write_repeated_zip(const std::filesystem::path& path, const std::vector<RepeatedEntry>& entries);

}  // namespace ortle::project::testing
