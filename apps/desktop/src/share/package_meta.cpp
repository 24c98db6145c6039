// meta.json: the description written as one flat object, and read in two passes over the same
// text — the package's own members first (with the required ones checked at the closing
// brace), then the sharer's four members kept beside them — so that a missing required member
// is reported before a damaged sharing detail, as the file's readers elsewhere do.

#include "share/package_meta.hpp"

#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop {

// The package's own members, read first; every other key is passed over.
inline auto describe_json(json::Tag<PackageMeta>) {
    return json::record<PackageMeta>(
        "PackageMeta", json::field("format", &PackageMeta::format), json::field("title", &PackageMeta::title),
        json::field("artist", &PackageMeta::artist), json::field("tempo", &PackageMeta::tempo),
        json::field("tracks", &PackageMeta::tracks), json::field("containsAi", &PackageMeta::contains_ai),
        json::field("aiTracks", &PackageMeta::ai_tracks), json::field("audio", &PackageMeta::audio),
        json::field("lessons", &PackageMeta::lessons).defaulted(), json::field("app", &PackageMeta::app),
        json::field("created", &PackageMeta::created));
}

PackageMetaFields package_meta_fields(const PackageMeta& m) {
    return PackageMetaFields{m.format,       m.title, m.artist, m.info.description, m.info.difficulty, m.info.tags,
                             m.info.original, m.tempo, m.tracks, m.contains_ai,      m.ai_tracks,       m.audio,
                             m.lessons,      m.app,   m.created};
}

base::Result<PackageMeta> read_package_meta(std::string_view text) {
    json::ReadFailure failure;
    json::TextReader reader(text, failure);
    PackageMeta meta{};
    // The description is an object only: its sharer's members stand beside the others, so it
    // has no positional form.
    reader.skip_ws();
    if (reader.peek() == '[') {
        reader.eat();
        reader.error("invalid type: sequence, expected struct PackageMeta");
        return base::fail(reader.message());
    }
    if (!json::Codec<PackageMeta>::read(reader, meta)) {
        reader.fix_position();
        return base::fail(reader.message());
    }
    // The sharer's part, from the same object; its failure stands at the closing brace.
    json::ReadFailure share_failure;
    json::TextReader share_reader(text, share_failure);
    if (!json::Codec<project::ShareInfo>::read(share_reader, meta.info)) {
        reader.error(share_failure.message);
        return base::fail(reader.message());
    }
    if (!reader.end()) {
        reader.fix_position();
        return base::fail(reader.message());
    }
    return meta;
}

std::string write_package_meta_json(const PackageMeta& meta) { return json::write_pretty(package_meta_fields(meta)); }

std::string serialize_package_meta(const PackageMeta& meta) { return json::write_compact(package_meta_fields(meta)); }

}  // namespace ortle::desktop
