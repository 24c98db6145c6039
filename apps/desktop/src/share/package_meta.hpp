#pragma once
// The description a song package carries as its last entry, "meta.json": what the song is, the
// sharer's details (ShareInfo), one TrackMeta per tab track, the AI-made material, the chosen
// audio, the lessons, the writing program and the time of sharing. Written indented for the
// file and compact for command replies; read with the exact refusal sentences, each ending
// " at line L column C".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/record/schema.hpp"
#include "ortle/project/arrangement/annotations.hpp"
#include "ortle/project/sharing/share_info.hpp"

namespace ortle::desktop {

// One tab track of the song.
struct TrackMeta {
    std::string name;
    std::string instrument;  // "drums", "guitar", "bass" or "other" as written; any text read
    std::uint8_t strings = 0;
    std::vector<std::string> tuning;  // the open pitch of each string, empty for drums

    bool operator==(const TrackMeta&) const = default;
};

inline auto describe_json(json::Tag<TrackMeta>) {
    return json::record<TrackMeta>("TrackMeta", json::field("name", &TrackMeta::name),
                                   json::field("instrument", &TrackMeta::instrument),
                                   json::field("strings", &TrackMeta::strings), json::field("tuning", &TrackMeta::tuning));
}

inline constexpr std::string_view kPackageFormat = "ortle-package/1";
inline constexpr std::string_view kPackageFormatPrefix = "ortle-package/";

struct PackageMeta {
    std::string format;
    std::string title;
    std::string artist;
    project::ShareInfo info;  // in JSON four plain members between `artist` and `tempo`
    std::uint16_t tempo = 0;
    std::vector<TrackMeta> tracks;
    bool contains_ai = false;
    std::vector<std::string> ai_tracks;
    std::vector<std::string> audio;  // entry names "audio/<name>", in the order chosen
    std::vector<project::Lesson> lessons;
    std::string app;
    std::string created;  // UTC, 2026-03-07T09:05:00Z

    bool operator==(const PackageMeta&) const = default;
};

// The fifteen members as they stand in the file and in the command replies: the sharer's four
// between `artist` and `tempo`.
struct PackageMetaFields {
    std::string format;
    std::string title;
    std::string artist;
    std::string description;
    std::optional<std::uint8_t> difficulty;
    std::vector<std::string> tags;
    bool original = false;
    std::uint16_t tempo = 0;
    std::vector<TrackMeta> tracks;
    bool contains_ai = false;
    std::vector<std::string> ai_tracks;
    std::vector<std::string> audio;
    std::vector<project::Lesson> lessons;
    std::string app;
    std::string created;
};

inline auto describe_json(json::Tag<PackageMetaFields>) {
    using F = PackageMetaFields;
    return json::record<F>("PackageMeta", json::field("format", &F::format), json::field("title", &F::title),
                           json::field("artist", &F::artist), json::field("description", &F::description),
                           json::field("difficulty", &F::difficulty), json::field("tags", &F::tags),
                           json::field("original", &F::original), json::field("tempo", &F::tempo),
                           json::field("tracks", &F::tracks), json::field("containsAi", &F::contains_ai),
                           json::field("aiTracks", &F::ai_tracks), json::field("audio", &F::audio),
                           json::field("lessons", &F::lessons), json::field("app", &F::app),
                           json::field("created", &F::created));
}

PackageMetaFields package_meta_fields(const PackageMeta& meta);

// A description written as its fifteen members (the codec of a member holding one).
struct PackageMetaAsFields {
    template <class W>
    static void write(W& w, const PackageMeta& meta) {
        json::write(w, package_meta_fields(meta));
    }
    static json::SchemaNode schema(json::SchemaWriter& s) { return json::schema_of<PackageMetaFields>(s); }
};

// Reads the text of "meta.json". The sentence of a failure ends with " at line L column C".
base::Result<PackageMeta> read_package_meta(std::string_view text);

// The text of "meta.json": all fifteen members, two spaces per level, no final line break.
std::string write_package_meta_json(const PackageMeta& meta);

// The same members in the same order as compact JSON (the command replies).
std::string serialize_package_meta(const PackageMeta& meta);

}  // namespace ortle::desktop
