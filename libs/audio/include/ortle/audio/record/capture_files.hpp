#pragma once
// A take spool's small files: the little-endian records of its "blocks" and "clock" sidecars
// and its "json" sidecar, the `SpoolMeta`, which the list of unfinished takes reads back.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/record/buffered_file.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::audio {

// The "json" sidecar: one compact object with exactly these keys in this order.
struct SpoolMeta {
    std::vector<std::uint16_t> channels;  // recorded input channels, 0-based, ascending, no repeats
    std::uint32_t sample_rate = 0;
    std::uint64_t started = 0;            // Unix time in whole seconds
    friend bool operator==(const SpoolMeta&, const SpoolMeta&) = default;
};

inline auto describe_json(json::Tag<SpoolMeta>) {
    return json::record<SpoolMeta>("SpoolMeta", json::field("channels", &SpoolMeta::channels),
                                   json::field("sample_rate", &SpoolMeta::sample_rate),
                                   json::field("started", &SpoolMeta::started));
}

// A spool as the list of unfinished takes knows it: its files are the stem with the
// extensions "f32", "blocks", "clock" and "json" in the folder.
struct SpoolEntry {
    std::filesystem::path folder;
    std::string stem;  // the file name without its extension, as text (invalid bytes replaced)
    std::vector<std::uint16_t> channels;
    std::uint64_t started = 0;
    std::uint32_t sample_rate = 0;
};

// Appends a 16-byte "blocks" record (first frame, time) to the sidecar's writer; the sentence
// is the system's error text.
base::Result<void> write_block_mark(BufferedFile& blocks, const BlockMark& mark);

// Appends a 24-byte "clock" record (output frame, time, song seconds as f64 bits).
base::Result<void> write_clock_mark(BufferedFile& clock, const ClockMark& mark);

// The `SpoolMeta` of a sidecar's bytes: all three keys, each once, and nothing but white
// space after the object; none otherwise.
std::optional<SpoolMeta> read_spool_meta(std::string_view bytes);

// The spool described by a folder entry: none unless its extension is exactly "json", it can be
// read whole (sidecars larger than 1 MiB are not spools) and holds a `SpoolMeta`.
std::optional<SpoolEntry> read_spool_entry(const std::filesystem::path& folder, const std::filesystem::path& entry);

}  // namespace ortle::audio
