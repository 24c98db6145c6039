#pragma once
// The disk cache of AI DI renders: one rendered segment per 64-digit hexadecimal key, stored as
// "<key>.wav" (the server's bytes as they came) and "<key>.json" (its CacheMeta record), the WAV
// written first so that a record only ever stands beside a whole WAV. Each file is written under
// a temporary name of its own and renamed into place, so renders sharing the folder never meet
// half-written files. And "versions.json", the last version the server gave for each bundle.
//
//   const std::string key = render_cache_key(bundle, version, profile, seed, notes, wav);
//   if (auto hit = read_cached_render(folder, key)) use(hit->wav, hit->meta.render_id);

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/aidi/notes.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::aidi {

// The record beside a cached WAV.
struct CacheMeta {
    std::string render_id;               // "" when the server sent none
    std::string bundle;
    std::string bundle_version;
    std::optional<std::string> profile;  // missing or null: none
    bool ai = true;                      // the audio is the AI DI server's
    friend bool operator==(const CacheMeta&, const CacheMeta&) = default;
};

inline auto describe_json(json::Tag<CacheMeta>) {
    return json::record<CacheMeta>("CacheMeta", json::field("render_id", &CacheMeta::render_id),
                                   json::field("bundle", &CacheMeta::bundle),
                                   json::field("bundle_version", &CacheMeta::bundle_version),
                                   json::field("profile", &CacheMeta::profile), json::field("ai", &CacheMeta::ai));
}

// A record file's bytes read strictly (a repeated key is an error, only white space may follow,
// the five values as an array are read too); the reader's sentence.
base::Result<CacheMeta> read_cache_meta(std::string_view bytes);
// The record as it is stored: pretty-printed, two-space indent, no line break at the end.
std::string cache_meta_text(const CacheMeta& meta);

// The key of one segment request: sha256_hex of six lines joined by "\n" — the bundle's name, its
// version, the profile ("" for none), the seed in decimal, notes_json of the segment's notes
// (sorted, so the order handed in does not matter) and sha256_hex of the conditioning WAV. The
// bundle's name is part of it so that two bundles (or any bundles while versions are unknown)
// never share audio.
std::string render_cache_key(std::string_view bundle, std::string_view bundle_version,
                             const std::optional<std::string>& profile, std::uint64_t seed,
                             const std::vector<AiDiNote>& notes, std::span<const std::uint8_t> wav);

// The same key from sha256_hex of the conditioning WAV, for a caller that digested it in pieces.
std::string render_cache_key_of_digest(std::string_view bundle, std::string_view bundle_version,
                                       const std::optional<std::string>& profile, std::uint64_t seed,
                                       const std::vector<AiDiNote>& notes, std::string_view wav_digest);

// 64 characters, each 0-9, a-f or A-F.
bool is_cache_key(std::string_view key);

// The most of a cached file that is read: a longer WAV or record is no entry of ours.
inline constexpr std::uintmax_t kCachedWavLimit = std::uintmax_t{64} << 20;
inline constexpr std::uintmax_t kCachedMetaLimit = std::uintmax_t{1} << 20;

struct CachedRender {
    std::string wav;  // not decoded here
    CacheMeta meta;
};

// The entry of the key, or none (a miss): a bad key, a missing, unreadable or oversized file, or
// a record that does not read.
std::optional<CachedRender> read_cached_render(const std::filesystem::path& folder, std::string_view key);

// Stores the entry, replacing one of the same key: the folder made with its parents ("Could not
// create {}: {}"), the WAV written, then the record. "bad cache key {}" for a bad key; a failed
// write gives the system's text and leaves no temporary file behind.
base::Result<void> store_cached_render(const std::filesystem::path& folder, std::string_view key,
                                       std::span<const std::uint8_t> wav, const CacheMeta& meta);

// Writes folder/name through a temporary file of its own name beside it, flushed and renamed over
// the target; a failure gives the system's text, removes the temporary file and leaves the target
// as it was.
base::Result<void> write_via_saving(const std::filesystem::path& folder, std::string_view name,
                                    std::span<const std::uint8_t> bytes);

// "versions.json": bundle name → version. Read leniently: anything but a JSON object whose every
// value is a string reads as empty.
using BundleVersions = std::map<std::string, std::string>;
inline constexpr std::string_view kVersionsFileName = "versions.json";
BundleVersions read_bundle_versions(std::string_view bytes);
// The object pretty-printed with a two-space indent.
std::string bundle_versions_text(const BundleVersions& versions);

}  // namespace ortle::aidi
