#pragma once
// The passes a stopped take recording left in "Recording/incoming": written there by the stop,
// which moves them into the media folder, they stay when the stop fails after they were written
// (no song open, a placement that failed). A small manifest beside them, "{spool id}.passes",
// keeps what the files alone do not say: where each pass began on the song timeline. The list
// of unfinished takes offers such passes under the spool's id; pass files without a manifest
// are offered too, with no start known.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// One pass: one mono file per input channel, each a bare file name in the folder.
struct ManifestPass {
    double start = 0.0;  // seconds on the song timeline
    std::uint64_t frames = 0;
    std::uint32_t sample_rate = 0;
    std::vector<std::uint16_t> channels;  // 0-based
    std::vector<std::string> files;       // one per channel, in the same order
    friend bool operator==(const ManifestPass&, const ManifestPass&) = default;
};

struct PassManifest {
    std::string id;            // the spool id
    std::uint64_t started = 0;  // Unix seconds when the capture started
    std::vector<ManifestPass> passes;
    friend bool operator==(const PassManifest&, const PassManifest&) = default;
};

inline auto describe_json(json::Tag<ManifestPass>) {
    using P = ManifestPass;
    return json::record<P>("ManifestPass", json::field("start", &P::start), json::field("frames", &P::frames),
                           json::field("sampleRate", &P::sample_rate), json::field("channels", &P::channels),
                           json::field("files", &P::files));
}
inline auto describe_json(json::Tag<PassManifest>) {
    using M = PassManifest;
    return json::record<M>("PassManifest", json::field("id", &M::id), json::field("started", &M::started),
                           json::field("passes", &M::passes));
}

// The capture's start in Unix seconds from a spool id "take-{nanoseconds}"; 0 for another id.
std::uint64_t spool_started_seconds(std::string_view id);

// The extension of a manifest file.
inline constexpr std::string_view kPassManifestExtension = ".passes";

// "{folder}/{id}.passes".
std::filesystem::path pass_manifest_path(const std::filesystem::path& folder, std::string_view id);

// The manifest in `bytes`: every key present, each once, nothing but white space after it, an
// id that is a bare file name, and per pass one bare ".wav" name per channel; none otherwise.
std::optional<PassManifest> read_pass_manifest(std::string_view bytes);

// Writes the manifest into `folder` through the safe writer; the system's text on a failure.
base::Result<void> write_pass_manifest(const std::filesystem::path& folder, const PassManifest& manifest);

// One file of a set of left passes.
struct LeftPassFile {
    std::filesystem::path path;
    std::uint16_t channel = 0;  // 0-based
    std::optional<double> start;  // seconds on the song timeline; none without a manifest
};

// The passes of one spool id left in the folder.
struct LeftPasses {
    std::string id;
    std::uint64_t started = 0;  // the manifest's; else from the id "take-{ns}"; else 0
    double seconds = 0.0;       // the passes' lengths added up
    std::vector<std::uint16_t> channels;  // every channel that has a file, in first-seen order
    std::vector<LeftPassFile> files;      // pass by pass, channel by channel
    std::optional<std::filesystem::path> manifest;
};

// The sets of left passes in `folder`, oldest first (then by id): each readable manifest whose
// name is its id, with the files of it that are still there (a manifest without any is passed
// over), and the pass files "{id} pass {n} input {c}.wav" no manifest names, grouped by id with
// their lengths read from the files. Empty when the folder cannot be read.
std::vector<LeftPasses> list_left_passes(const std::filesystem::path& folder);

// The set of `id`, if any.
std::optional<LeftPasses> find_left_passes(const std::filesystem::path& folder, std::string_view id);

// Deletes the set's files and its manifest; failures are ignored.
void remove_left_passes(const LeftPasses& set);

}  // namespace ortle::desktop
